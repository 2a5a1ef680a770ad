#pragma once

// Flips the look for the whole process: sets Style's switch and repaints every window (widgets keep Ink
// names, so a repaint recolours them; sizes that depend on the look are asked for again).
namespace LookSwitch {
void apply(bool calm);
}

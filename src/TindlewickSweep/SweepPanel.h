#pragma once
#include <QRect>
#include <QRegion>

#include <functional>

// The floating window of one opening. The delegate shows it, asks where it takes clicks, and hides it,
// with or without a fade. A panel that is fading keeps itself alive until it is gone.
class SweepPanel {
public:
    virtual ~SweepPanel() = default;

    // Shows the panel at `frame` (screen coordinates) in front of everything and gives it the keyboard.
    virtual void present() = 0;
    // Where the panel takes clicks, in screen coordinates (its input mask, else its rectangle).
    virtual QRegion inputRegion() const = 0;
    // Lets go of the keyboard (before a click elsewhere closes it).
    virtual void resignKey() = 0;
    // Fades to transparent over `milliseconds`, then hides and drops its content.
    virtual void fadeOut(int milliseconds) = 0;
    // Hides at once and drops its content.
    virtual void hideNow() = 0;

    // Called when the panel asks to be closed (Escape, losing the keyboard, being hidden).
    std::function<void()> onClose;
};

#pragma once

// Whether a compositing manager runs on the X display (it owns the _NET_WM_CM_S<screen> selection), so a
// window's opacity shows. Outside X (Wayland composites always) true.
bool compositorRunning();

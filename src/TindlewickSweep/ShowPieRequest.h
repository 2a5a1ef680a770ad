#pragma once
#include <optional>

// `tindlewick-sweep --show-pie` with a helper running: one ShowPie call over the session bus from a plain
// core application, so the caller loads and sets up nothing of the desktop (no display, no fonts, no
// windows). Needs no QCoreApplication of its own caller: it makes one for the call.
class ShowPieRequest {
public:
    // The exit status once the running helper was reached (0) or the bus failed (1); nothing when no
    // helper answers to the bus name, and the caller then starts as the helper itself.
    static std::optional<int> send(int argc, char** argv);
};

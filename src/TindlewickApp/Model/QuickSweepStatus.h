#pragma once
#include <optional>

// Whether the Quick Sweep shortcut works, told from what the two programs know: the shared settings (on or
// off, and whether the helper could hold the shortcut), the helper's login item, and whether the helper
// runs (its name on the session bus has an owner). The settings' switch shows on exactly while the
// shortcut works or the helper was just asked to start; every other state has its line beside it.
class QuickSweepStatus {
public:
    enum class State {
        off,          // turned off, or on without a login item and without a helper
        starting,     // turned on, the helper asked to start a moment ago and not on the bus yet
        working,      // the helper runs and holds the shortcut
        unavailable,  // the helper runs but cannot hold the shortcut (another program has it, or no X11)
        stopped,      // turned on with a login item, yet no helper runs
    };

    struct Facts {
        bool enabled = false;              // the shared `enabled`
        bool loginItemEnabled = false;     // the autostart entry exists and is not hidden
        std::optional<bool> helperRunning; // none until the bus has answered
        bool shortcutUnavailable = false;  // the shared `shortcutUnavailable`, as the helper last wrote it
        bool startAwaited = false;         // the helper was asked to start a moment ago
    };

    static State of(const Facts& facts);
    // What the switch shows.
    static bool switchOn(State state) { return state == State::working || state == State::starting; }
};

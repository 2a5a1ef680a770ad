#include "Model/QuickSweepStatus.h"

QuickSweepStatus::State QuickSweepStatus::of(const Facts& facts) {
    if (!facts.enabled) return State::off;
    // A helper that runs is asked first: the program starts it while Quick Sweep is on even without a
    // login item, and then the shortcut works (or not) whatever the entry says. The flag it wrote is read
    // only while it runs: one that ended may have left it either way.
    if (facts.helperRunning.value_or(false))
        return facts.shortcutUnavailable ? State::unavailable : State::working;
    if (facts.startAwaited) return State::starting;
    return facts.loginItemEnabled ? State::stopped : State::off;
}

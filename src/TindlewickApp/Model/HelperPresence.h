#pragma once
#include "sweep/QuickSweepSignal.h"

#include <functional>
#include <string>

// Follows whether the Quick Sweep helper runs: whether its name on the session bus has an owner. The
// handler hears the answer once, soon after watch() (asked without waiting), and again at every change,
// on the calling thread's event loop, for as long as the token is kept. Without a session bus it hears
// nothing.
class HelperPresence {
public:
    HelperPresence() = delete;
    static QuickSweepSignal::Token watch(const std::string& busName, std::function<void(bool running)> handler);
};

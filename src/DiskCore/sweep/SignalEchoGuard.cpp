/*
 * Compares a time with the last own post: after a post at 10 with window 2, 12 is dropped and 12.5
 * handled.
 */
#include "sweep/SignalEchoGuard.h"

#include <chrono>

bool SignalEchoGuard::shouldHandle(double time) const {
    if (!lastPost_) return true;
    return time - *lastPost_ > window_;
}

double SignalEchoGuard::monotonicNow() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

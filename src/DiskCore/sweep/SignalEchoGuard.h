#pragma once
#include <optional>

// Lets a program that both posts and observes the data-changed signal ignore the echo of its own post:
// a notification arriving no more than `window` seconds after the most recent own post is dropped.
//
// Times are seconds on one clock chosen by the owner. Use monotonicNow() in the programs, so that a wall
// clock set back cannot silence notifications until it catches up; tests pass their own times.
// A plain value without locking: its owner uses it from one thread.
class SignalEchoGuard {
public:
    explicit SignalEchoGuard(double window) : window_(window) {}

    // Records an own post at `time`.
    void notePosted(double time) { lastPost_ = time; }
    void notePosted() { notePosted(monotonicNow()); }

    // True when no own post is recorded, or when `time` is strictly more than `window` after it. A time
    // earlier than the post is not handled.
    bool shouldHandle(double time) const;
    bool shouldHandle() const { return shouldHandle(monotonicNow()); }

    double window() const { return window_; }
    std::optional<double> lastPost() const { return lastPost_; }

    // Seconds on a clock that never goes back (it does not follow changes of the wall clock).
    static double monotonicNow();

private:
    double window_;
    std::optional<double> lastPost_;
};

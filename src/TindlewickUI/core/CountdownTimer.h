#pragma once
#include <chrono>
#include <functional>

// A single-shot countdown on the GUI thread: start() arms it (again from the full delay when it runs),
// cancel() disarms it, and `fire` runs once when the delay has passed without either. The owner releases
// it on the GUI thread; a released countdown never fires.
class CountdownTimer {
public:
    virtual ~CountdownTimer() = default;

    virtual void start(std::chrono::milliseconds delay, std::function<void()> fire) = 0;
    virtual void cancel() = 0;
    virtual bool isRunning() const = 0;
};

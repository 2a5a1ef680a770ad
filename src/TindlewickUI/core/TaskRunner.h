#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <utility>

// How urgent a background job is: user-initiated work (a search, the suggestions) goes before work the user
// did not ask for (history, biggest files, the volume numbers).
enum class TaskPriority { userInitiated, normal, utility };

// A repeating job started by TaskRunner::every; it stops when stop() is called or the handle is released.
class RepeatingTask {
public:
    virtual ~RepeatingTask() = default;
    virtual void stop() = 0;
};

// Where the programs' work runs. Long work (scans, planning, searches, analyses, sweeps) runs off the GUI
// thread; its result comes back to the GUI thread through toMain. Jobs must not capture objects that the GUI
// thread may delete meanwhile: they carry copies of what they need and hand back a result.
class TaskRunner {
public:
    using Job = std::function<void()>;
    virtual ~TaskRunner() = default;

    // A job on a pool thread.
    virtual void background(TaskPriority priority, Job job) = 0;
    // A job that may run for minutes (a scan) on a thread of its own, so it never holds a pool thread.
    virtual void longRunning(Job job) = 0;
    // Runs `fn` on the GUI thread, after what was posted before it; may be called from any thread.
    virtual void toMain(Job fn) = 0;
    // Like toMain, but behind the repaints already asked for too: the screens show what the GUI thread just
    // changed before `fn` runs. Only from the GUI thread.
    virtual void toMainAfterRepaints(Job fn) { toMain(std::move(fn)); }
    // Runs `fn` on the GUI thread once `delay` has passed.
    virtual void afterDelay(std::chrono::milliseconds delay, Job fn) = 0;
    // Runs `fn` on the GUI thread every `interval` until the handle is stopped or released.
    virtual std::unique_ptr<RepeatingTask> every(std::chrono::milliseconds interval, Job fn) = 0;
};

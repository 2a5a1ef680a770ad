#pragma once
#include "core/TaskRunner.h"

#include <deque>
#include <mutex>
#include <vector>

// A task runner for tests: nothing runs until the test says so. Background and long-running jobs, posts to
// the GUI thread and timers wait in queues; the test runs them one kind at a time, in order, on its own
// thread, and moves a clock of its own for the timers.
class ManualTaskRunner : public TaskRunner {
public:
    void background(TaskPriority priority, Job job) override;
    void longRunning(Job job) override;
    void toMain(Job fn) override;            // may be called from any thread
    void afterDelay(std::chrono::milliseconds delay, Job fn) override;
    std::unique_ptr<RepeatingTask> every(std::chrono::milliseconds interval, Job fn) override;

    // Runs the oldest waiting background or long-running job; false when none waits.
    bool runNextJob();
    // Runs waiting background and long-running jobs, including those they start, until none waits.
    // Returns how many ran.
    int runJobs();
    // Runs the waiting posts to the GUI thread, including those they post, until none waits.
    int runPosts();
    // Runs jobs and posts alternately until nothing waits (timers aside).
    int runAll();
    // Moves the clock forward, firing due timers in the order of their due times (and the posts and jobs
    // they cause are left waiting).
    void advance(std::chrono::milliseconds by);

    size_t pendingJobs() const;
    size_t pendingPosts() const;
    size_t pendingTimers() const;
    // The priorities of the background jobs started so far, in order.
    std::vector<TaskPriority> priorities() const;
    std::chrono::milliseconds now() const { return now_; }

private:
    struct Timer {
        std::chrono::milliseconds due;
        std::chrono::milliseconds interval; // 0: once
        Job fn;
        std::shared_ptr<bool> alive;
        uint64_t order;
    };
    class ManualRepeating;

    mutable std::mutex mutex_;
    std::deque<Job> jobs_;
    std::deque<Job> posts_;
    std::vector<Timer> timers_;
    std::vector<TaskPriority> priorities_;
    std::chrono::milliseconds now_{0};
    uint64_t timerOrder_ = 0;
};

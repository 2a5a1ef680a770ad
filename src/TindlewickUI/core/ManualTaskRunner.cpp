/*
 * Queues jobs, posts and timers under one mutex and runs them only when told to, on the calling
 * thread. Time is a counter that advance() moves, so a delay passes without waiting. Callbacks run
 * after the lock is released, so they can queue more work on the same runner without a deadlock.
 */
#include "core/ManualTaskRunner.h"

#include <algorithm>

// Shares a flag with its entry in timers_. stop() only clears the flag, and advance() removes the
// entry later. Destroying the handle stops the task, so the caller must keep it for as long as the
// task should run.
class ManualTaskRunner::ManualRepeating : public RepeatingTask {
public:
    explicit ManualRepeating(std::shared_ptr<bool> alive) : alive_(std::move(alive)) {}
    ~ManualRepeating() override { stop(); }
    void stop() override { *alive_ = false; }

private:
    std::shared_ptr<bool> alive_;
};

// The priority is recorded but does not affect the order: jobs run first in, first out, in one
// queue with the long-running ones.
void ManualTaskRunner::background(TaskPriority priority, Job job) {
    std::lock_guard lock(mutex_);
    priorities_.push_back(priority);
    jobs_.push_back(std::move(job));
}

void ManualTaskRunner::longRunning(Job job) {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
}

void ManualTaskRunner::toMain(Job fn) {
    std::lock_guard lock(mutex_);
    posts_.push_back(std::move(fn));
}

void ManualTaskRunner::afterDelay(std::chrono::milliseconds delay, Job fn) {
    std::lock_guard lock(mutex_);
    // Interval 0 marks a single-shot timer. No handle is given out, so its flag stays true.
    timers_.push_back({now_ + delay, std::chrono::milliseconds(0), std::move(fn),
                       std::make_shared<bool>(true), timerOrder_++});
}

// The interval must be above zero, since advance() treats zero as single-shot.
std::unique_ptr<RepeatingTask> ManualTaskRunner::every(std::chrono::milliseconds interval, Job fn) {
    std::lock_guard lock(mutex_);
    auto alive = std::make_shared<bool>(true);
    timers_.push_back({now_ + interval, interval, std::move(fn), alive, timerOrder_++});
    return std::make_unique<ManualRepeating>(alive);
}

bool ManualTaskRunner::runNextJob() {
    Job job;
    {
        std::lock_guard lock(mutex_);
        if (jobs_.empty()) return false;
        job = std::move(jobs_.front());
        jobs_.pop_front();
    }
    job();
    return true;
}

// Also runs and counts the jobs that the jobs themselves queue meanwhile.
int ManualTaskRunner::runJobs() {
    int ran = 0;
    while (runNextJob()) ++ran;
    return ran;
}

int ManualTaskRunner::runPosts() {
    int ran = 0;
    for (;;) {
        Job fn;
        {
            std::lock_guard lock(mutex_);
            if (posts_.empty()) return ran;
            fn = std::move(posts_.front());
            posts_.pop_front();
        }
        fn();
        ++ran;
    }
}

// A job may queue posts and a post may queue jobs, so it repeats until a whole round runs nothing.
// Timers are left alone.
int ManualTaskRunner::runAll() {
    int ran = 0;
    for (;;) {
        const int step = runJobs() + runPosts();
        if (step == 0) return ran;
        ran += step;
    }
}

// Steps the clock from one due time to the next, so a delay begun inside a callback counts from
// that callback's moment. With a task every 100 ms, advance(250) from 0 runs it at 100 and 200 and
// ends at 250, with the next run due at 300.
void ManualTaskRunner::advance(std::chrono::milliseconds by) {
    const auto target = now_ + by;
    for (;;) {
        Job fn;
        {
            std::lock_guard lock(mutex_);
            // Done again on every turn, so a task stopped by one callback no longer runs, even if
            // it was due at the same time.
            timers_.erase(std::remove_if(timers_.begin(), timers_.end(), [](const Timer& t) { return !*t.alive; }),
                          timers_.end());
            // Timers due at the same time run in the order they were added.
            auto due = std::min_element(timers_.begin(), timers_.end(), [](const Timer& a, const Timer& b) {
                return a.due != b.due ? a.due < b.due : a.order < b.order;
            });
            if (due == timers_.end() || due->due > target) break;
            now_ = due->due;
            // The callback is taken out under the lock, because a later change to timers_ may
            // invalidate the iterator. A repeating one is copied for its next run, a single-shot
            // one moved before its entry goes.
            if (due->interval.count() > 0) {
                fn = due->fn;
                due->due += due->interval;
            } else {
                fn = std::move(due->fn);
                timers_.erase(due);
            }
        }
        fn();
    }
    std::lock_guard lock(mutex_);
    now_ = target;
}

size_t ManualTaskRunner::pendingJobs() const {
    std::lock_guard lock(mutex_);
    return jobs_.size();
}

size_t ManualTaskRunner::pendingPosts() const {
    std::lock_guard lock(mutex_);
    return posts_.size();
}

// Skips stopped tasks, whose entries stay in the list until the next advance().
size_t ManualTaskRunner::pendingTimers() const {
    std::lock_guard lock(mutex_);
    return static_cast<size_t>(std::count_if(timers_.begin(), timers_.end(), [](const Timer& t) { return *t.alive; }));
}

std::vector<TaskPriority> ManualTaskRunner::priorities() const {
    std::lock_guard lock(mutex_);
    return priorities_;
}

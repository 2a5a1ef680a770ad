#pragma once
#include "core/TaskRunner.h"

class QObject;
class QThreadPool;

// The task runner of the running programs: a thread pool of its own for background jobs, a fresh detached
// thread for long-running ones, and the GUI thread's event loop for the rest. When the application object
// goes, it waits for the background jobs still running; the main program ends with quick_exit and so
// leaves them.
class QtTaskRunner : public TaskRunner {
public:
    QtTaskRunner();
    ~QtTaskRunner() override;

    void background(TaskPriority priority, Job job) override;
    void longRunning(Job job) override;
    void toMain(Job fn) override;
    void toMainAfterRepaints(Job fn) override;
    void afterDelay(std::chrono::milliseconds delay, Job fn) override;
    std::unique_ptr<RepeatingTask> every(std::chrono::milliseconds interval, Job fn) override;

    // Starts up to `count` of the pool's threads from the calling thread, where the pool would otherwise
    // start one in each of the first `count` background() calls (a new thread costs the caller a fraction
    // of a millisecond). Called on a thread of its own at a program's start, this takes that off the GUI
    // thread. The threads are started when this returns.
    void prepareThreads(int count);

private:
    QThreadPool* pool_;      // process-wide, never destroyed: destroying a pool waits for its jobs
    QObject* mainContext_;   // lives on the GUI thread; timers die with the runner
    QObject* lateJobs_;      // receives toMainAfterRepaints's jobs; lives on the GUI thread with the runner
};

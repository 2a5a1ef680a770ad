/*
 * Checks order, thread and lifetime rules of the task runners, first on one driven by hand, then
 * on the Qt one with real threads and an event loop. The manual runner holds jobs, posts and
 * timers until the test asks for them, so its results need no waiting. The Qt tests pump events on
 * the test's own thread until a flag or counter changes, with a time limit so that a lost callback
 * fails instead of hanging. The last pair runs this program again as a child process to watch how
 * it exits.
 */
#include "core/ManualTaskRunner.h"
#include "core/NewestRequest.h"
#include "core/QtTaskRunner.h"

#include "TempDir.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

using namespace std::chrono_literals;

namespace TaskRunnerTest {

TEST(ManualTaskRunner, RunsNothingUntilAskedThenJobsPostsAndTimersInOrder) {
    ManualTaskRunner runner;
    std::string log;
    runner.background(TaskPriority::utility, [&] {
        log += "j1 ";
        runner.toMain([&] { log += "p1 "; });
    });
    runner.longRunning([&] { log += "j2 "; });
    runner.afterDelay(500ms, [&] { log += "t500 "; });
    runner.afterDelay(200ms, [&] { log += "t200 "; });
    EXPECT_EQ(log, "");
    EXPECT_EQ(runner.pendingJobs(), 2u);

    // Running j1 only queues its post: p1 stays out of the log until runPosts().
    EXPECT_EQ(runner.runJobs(), 2);
    EXPECT_EQ(log, "j1 j2 ");
    EXPECT_EQ(runner.runPosts(), 1);
    runner.advance(199ms);
    EXPECT_EQ(log, "j1 j2 p1 ");
    // The clock now stands at 199 + 400 = 599 ms, past both timers, which fire by due time
    // although the 500 ms one was added first.
    runner.advance(400ms);
    EXPECT_EQ(log, "j1 j2 p1 t200 t500 ");
    EXPECT_EQ(runner.pendingTimers(), 0u);
    // The longRunning() job leaves no entry here.
    EXPECT_EQ(runner.priorities(), std::vector<TaskPriority>{TaskPriority::utility});
}

TEST(ManualTaskRunner, RepeatingTimerFiresEachIntervalUntilStoppedOrReleased) {
    ManualTaskRunner runner;
    int fired = 0;
    auto handle = runner.every(4000ms, [&] { ++fired; });
    // Firings fall at 4000, 8000 and 12000 ms, so one due exactly at the end of the step counts.
    runner.advance(12000ms);
    EXPECT_EQ(fired, 3);
    handle->stop();
    runner.advance(8000ms);
    EXPECT_EQ(fired, 3);

    auto second = runner.every(1000ms, [&] { ++fired; });
    runner.advance(1000ms);
    // Releasing the handle is enough to end the timer, without stop().
    second.reset();
    runner.advance(5000ms);
    EXPECT_EQ(fired, 4);
}

TEST(NewestRequest, OnlyTheNewestTicketWithAnUnchangedGenerationApplies) {
    NewestRequest requests;
    const uint64_t first = requests.begin();
    const uint64_t second = requests.begin();
    EXPECT_FALSE(requests.isNewest(first));
    EXPECT_TRUE(requests.shouldApply(second, 4, 4));
    // Still the newest ticket, but the generation went from 4 to 5, so the result is refused.
    EXPECT_FALSE(requests.shouldApply(second, 4, 5));
    requests.invalidate();
    EXPECT_FALSE(requests.isNewest(second));
}

TEST(QtTaskRunner, BackgroundResultComesBackToTheGuiThreadInPostingOrder) {
    QtTaskRunner runner;
    QThread* gui = QThread::currentThread();
    // Atomic because the worker writes it; the plain variables below are touched only by posts and
    // this thread.
    std::atomic<bool> ranElsewhere{false};
    std::vector<int> order;
    bool done = false;
    runner.background(TaskPriority::userInitiated, [&] {
        ranElsewhere = QThread::currentThread() != gui;
        for (int i = 0; i < 50; ++i) runner.toMain([&order, i] { order.push_back(i); });
        // Posted last, so once it is set the 50 numbers should be in. On a wrong thread it stays
        // false and the wait times out.
        runner.toMain([&] { done = QThread::currentThread() == gui; });
    });
    QElapsedTimer clock;
    clock.start();
    while (!done && clock.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(done);
    EXPECT_TRUE(ranElsewhere);
    ASSERT_EQ(order.size(), 50u);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(order[i], i);
}

TEST(QtTaskRunner, TimersRunOnTheGuiThreadAndDieWithTheRunner) {
    int once = 0, repeated = 0;
    {
        QtTaskRunner runner;
        runner.afterDelay(1ms, [&] { ++once; });
        auto handle = runner.every(1ms, [&] { ++repeated; });
        QElapsedTimer clock;
        clock.start();
        while ((once == 0 || repeated < 3) && clock.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        EXPECT_EQ(once, 1);
        EXPECT_GE(repeated, 3);
        // No events are processed before the runner goes, so a timer that outlived it would raise
        // the count to 2 below.
        runner.afterDelay(1ms, [&] { ++once; });
    }
    const int seen = repeated;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 50) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(once, 1);
    EXPECT_EQ(repeated, seen);
}

// A program that returns from main while a background job still runs: the job ends before the process's
// statics go (they were destroyed under it, and it crashed now and then at the end of a test program).
TEST(QtTaskRunner, AJobStillRunningWhenMainReturnsEndsBeforeTheProcess) {
    TempDir dir;
    const std::string marker = dir.path() + "/job-ended";
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TASK_RUNNER_CHILD_MARKER", QString::fromStdString(marker));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=QtTaskRunnerChild.DISABLED_ReturnsWhileAJobRuns", "--gtest_also_run_disabled_tests"});
    ASSERT_TRUE(child.waitForFinished(60000));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << child.readAllStandardError().toStdString();
    EXPECT_EQ(child.exitCode(), 0);
    std::ifstream in(marker);
    std::stringstream text;
    text << in.rdbuf();
    // A missing file reads as empty text, so a job cut off before writing fails here even if the
    // exit was normal.
    EXPECT_EQ(text.str(), "ended");
}

TEST(QtTaskRunnerChild, DISABLED_ReturnsWhileAJobRuns) {
    const char* marker = std::getenv("TASK_RUNNER_CHILD_MARKER");
    ASSERT_NE(marker, nullptr);
    auto runner = std::make_shared<QtTaskRunner>();
    // The path is copied into the job, which outlives this function's locals.
    runner->background(TaskPriority::utility, [path = std::string(marker)] {
        std::this_thread::sleep_for(300ms);
        std::ofstream(path) << "ended";
    });
}

}  // namespace TaskRunnerTest

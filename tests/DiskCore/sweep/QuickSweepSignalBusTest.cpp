// Signals over a real session bus. These tests run only in the CTest entries that start a private bus
// with dbus-run-session (TINDLEWICK_BUS_TEST=private) or point the process at no bus at all
// (TINDLEWICK_BUS_TEST=none); anywhere else they skip, so they never reach the user's own session.
#include "platform/ProcessRunner.h"
#include "sweep/QuickSweepSignal.h"
#include "sweep/QuickSweepSignalBus.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace QuickSweepSignalBusTest {

bool busTest(const char* mode) {
    const char* v = std::getenv("TINDLEWICK_BUS_TEST");
    return v && std::string(v) == mode;
}

#define REQUIRE_BUS_TEST(mode) \
    if (!busTest(mode)) GTEST_SKIP() << "runs only under its CTest entry (TINDLEWICK_BUS_TEST=" mode ")"

// Counts calls and remembers the thread of the last one.
struct Counter {
    std::atomic<int> calls{0};
    std::mutex lock;
    std::thread::id thread;
    std::function<void()> handler() {
        return [this] {
            {
                std::lock_guard<std::mutex> g(lock);
                thread = std::this_thread::get_id();
            }
            ++calls;
        };
    }
    std::thread::id lastThread() {
        std::lock_guard<std::mutex> g(lock);
        return thread;
    }
};

// Waits (processing Qt events when an application exists) until `done` holds or `seconds` pass.
template <typename Done>
bool waitFor(Done done, double seconds = 5) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Before counting "exactly once": a settingsChanged posted now (the marker) has reached an observer on each
// connection, so every delivery of what was posted before it has been handled: the bus keeps one sender's
// signals in order, and each connection's handlers run in arrival order. The marker itself reaches every
// observer of settingsChanged once.
void passMarker() {
    Counter first, second;
    auto firstToken = QuickSweepSignal::settingsChanged.observe(first.handler());
    auto secondToken = QuickSweepSignalBus::observeOn("second", QuickSweepSignal::settingsChanged, second.handler());
    QuickSweepSignal::settingsChanged.post();
    ASSERT_TRUE(waitFor([&] { return first.calls == 1 && second.calls == 1; })) << "the marker did not come";
}

// Without a bus nothing can arrive, so there is no event to wait for: a short while for a stray delivery.
void settleWithoutBus() { waitFor([] { return false; }, 0.3); }

// Without a Qt event loop on the observing thread, handlers run on the signal layer's own thread.
TEST(QuickSweepSignalBus, PostReachesEveryConnectionOnceEach) {
    REQUIRE_BUS_TEST("private");
    Counter own, other, settings;
    auto ownToken = QuickSweepSignal::dataChanged.observe(own.handler());
    auto otherToken = QuickSweepSignalBus::observeOn("second", QuickSweepSignal::dataChanged, other.handler());
    auto settingsToken = QuickSweepSignal::settingsChanged.observe(settings.handler());

    QuickSweepSignal::dataChanged.post();
    ASSERT_TRUE(waitFor([&] { return own.calls == 1 && other.calls == 1; }));
    passMarker();
    EXPECT_EQ(own.calls, 1);
    EXPECT_EQ(other.calls, 1);
    EXPECT_EQ(settings.calls, 1) << "the marker alone";
    EXPECT_NE(own.lastThread(), std::this_thread::get_id());

    // The other way round: a post from the second connection.
    QuickSweepSignalBus::postOn("second", QuickSweepSignal::dataChanged);
    ASSERT_TRUE(waitFor([&] { return own.calls == 2 && other.calls == 2; }));

    // And from another process.
    auto dbusSend = ProcessRunner::find("dbus-send", {"/usr/bin", "/bin"});
    ASSERT_TRUE(dbusSend.has_value());
    auto result = ProcessRunner::run({*dbusSend, "--session", "--type=signal", "/com/tindlewick/sweep",
                                      "com.tindlewick.sweep.settingsChanged"},
                                     10);
    ASSERT_EQ(result.exitStatus, 0) << result.errorOutput;
    ASSERT_TRUE(waitFor([&] { return settings.calls == 2; }));
    passMarker();
    EXPECT_EQ(own.calls, 2);
    EXPECT_EQ(other.calls, 2);
    EXPECT_EQ(settings.calls, 3) << "the other process's signal and two markers";

    // A dropped token ends its observation; a handler may drop its own token.
    ownToken.reset();
    QuickSweepSignal::Token selfDropping;
    Counter once;
    selfDropping = QuickSweepSignal::settingsChanged.observe([&] {
        ++once.calls;
        selfDropping.reset();
    });
    QuickSweepSignal::dataChanged.post();
    QuickSweepSignal::settingsChanged.post();
    QuickSweepSignal::settingsChanged.post();
    ASSERT_TRUE(waitFor([&] { return other.calls == 3 && settings.calls == 5; }));
    passMarker();
    EXPECT_EQ(own.calls, 2);
    EXPECT_EQ(once.calls, 1);
}

// With a Qt application, an observer made on the GUI thread is called on that thread, from its event loop.
TEST(QuickSweepSignalBus, QtEventLoopThreadGetsItsHandlersCalledThere) {
    REQUIRE_BUS_TEST("private");
    int argc = 1;
    char name[] = "DiskCoreTests";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);

    Counter onLoop, other;
    auto token = QuickSweepSignal::dataChanged.observe(onLoop.handler());
    auto otherToken = QuickSweepSignalBus::observeOn("second", QuickSweepSignal::dataChanged, other.handler());

    QuickSweepSignalBus::postOn("second", QuickSweepSignal::dataChanged);
    // Both observers live on this thread: nothing is called while its loop does not run. The signal's
    // coming cannot be awaited without running that loop, so a short while for it to come.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(onLoop.calls, 0);
    EXPECT_EQ(other.calls, 0);
    ASSERT_TRUE(waitFor([&] { return onLoop.calls == 1 && other.calls == 1; }));
    EXPECT_EQ(onLoop.lastThread(), std::this_thread::get_id());
    EXPECT_EQ(other.lastThread(), std::this_thread::get_id());

    // A post from a plain worker thread reaches the loop's observer too.
    std::thread([] { QuickSweepSignal::dataChanged.post(); }).join();
    ASSERT_TRUE(waitFor([&] { return onLoop.calls == 2 && other.calls == 2; }));
    passMarker();
    EXPECT_EQ(onLoop.calls, 2);
    EXPECT_EQ(other.calls, 2);

    // A handler on the loop may end its own observation.
    QuickSweepSignal::Token selfDropping;
    int once = 0;
    selfDropping = QuickSweepSignal::settingsChanged.observe([&] {
        ++once;
        selfDropping.reset();
    });
    QuickSweepSignal::settingsChanged.post();
    QuickSweepSignal::settingsChanged.post();
    QuickSweepSignal::dataChanged.post();
    ASSERT_TRUE(waitFor([&] { return onLoop.calls == 3; }));
    passMarker();
    EXPECT_EQ(once, 1);
    token.reset();
    otherToken.reset();
    QCoreApplication::processEvents();
}

TEST(QuickSweepSignalNoBus, PostingAndObservingDoNothing) {
    REQUIRE_BUS_TEST("none");
    Counter counter;
    auto token = QuickSweepSignal::dataChanged.observe(counter.handler());
    QuickSweepSignal::dataChanged.post();
    QuickSweepSignal::settingsChanged.post();
    settleWithoutBus();
    EXPECT_EQ(counter.calls, 0);
    token.reset();
}

}  // namespace QuickSweepSignalBusTest

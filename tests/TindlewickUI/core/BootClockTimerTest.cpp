#include "core/BootClockTimer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <memory>

using namespace std::chrono_literals;

namespace BootClockTimerTest {

void spin(std::chrono::milliseconds forHowLong) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < forHowLong.count()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

TEST(BootClockTimer, FiresOnceAfterTheDelayFromTheLastStartUnlessCancelled) {
    BootClockTimer timer;
    int fired = 0;
    QElapsedTimer clock;
    clock.start();
    timer.start(60ms, [&] { ++fired; });
    spin(20ms);
    timer.start(60ms, [&] { ++fired; }); // restarted: the full delay again
    EXPECT_TRUE(timer.isRunning());
    while (fired == 0 && clock.elapsed() < 5000) spin(1ms);
    EXPECT_EQ(fired, 1);
    EXPECT_GE(clock.elapsed(), 75);
    EXPECT_FALSE(timer.isRunning());
    spin(100ms);
    EXPECT_EQ(fired, 1);

    timer.start(20ms, [&] { ++fired; });
    timer.cancel();
    EXPECT_FALSE(timer.isRunning());
    spin(80ms);
    EXPECT_EQ(fired, 1);

    // An expiry that the event loop has not yet seen is taken back by a restart and a cancel.
    timer.start(0ms, [&] { ++fired; });
    timer.start(1ms, [&] { ++fired; });
    timer.cancel();
    spin(40ms);
    EXPECT_EQ(fired, 1);
}

TEST(BootClockTimer, ReleasedWhileArmedOrFromItsOwnFiringIsSafe) {
    int fired = 0;
    {
        BootClockTimer timer;
        timer.start(10ms, [&] { ++fired; });
    }
    spin(60ms);
    EXPECT_EQ(fired, 0);

    auto timer = std::make_unique<BootClockTimer>();
    timer->start(5ms, [&] {
        ++fired;
        timer.reset(); // the owner closes (and releases the countdown) from inside
    });
    QElapsedTimer clock;
    clock.start();
    while (timer && clock.elapsed() < 5000) spin(1ms);
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(timer);
}

}  // namespace BootClockTimerTest

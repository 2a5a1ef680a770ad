// The runner's jobs for after the repaints: a widget changed on the GUI thread is painted before them.
#include "core/QtTaskRunner.h"

#include <QCoreApplication>
#include <QPaintEvent>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <string>

namespace TaskRunnerRepaintTest {

class Logged : public QWidget {
public:
    explicit Logged(std::string& log) : log_(log) { resize(120, 80); }

protected:
    void paintEvent(QPaintEvent*) override { log_ += "paint "; }

private:
    std::string& log_;
};

TEST(QtTaskRunnerRepaints, AJobForAfterTheRepaintsRunsAfterTheRepaintAskedBeforeIt) {
    std::string log;
    Logged widget(log);
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.find("paint") != std::string::npos; }, 5000));
    QtTaskRunner runner;
    for (int round = 0; round < 3; ++round) {
        log.clear();
        bool ran = false;
        widget.update();
        runner.toMainAfterRepaints([&] {
            log += "late ";
            ran = true;
        });
        runner.toMain([&] { log += "post "; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return ran; }, 5000));
        // A plain post still goes first: only what waits for the screens waits.
        EXPECT_EQ(log, "post paint late ") << "round " << round;
    }
}

TEST(QtTaskRunnerRepaints, AJobLeftWhenTheRunnerGoesNeverRuns) {
    bool ran = false;
    {
        QtTaskRunner runner;
        runner.toMainAfterRepaints([&] { ran = true; });
    }
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);
}

}  // namespace TaskRunnerRepaintTest

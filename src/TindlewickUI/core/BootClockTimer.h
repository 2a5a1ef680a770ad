#pragma once
#include "core/CountdownTimer.h"
#include "util/UniqueFd.h"

#include <memory>

class QSocketNotifier;
class QTimer;

// The countdown of the running programs. It measures CLOCK_BOOTTIME through a timerfd watched by the GUI
// thread's event loop, so time the machine spends asleep counts towards the delay: a pie left open before a
// suspend closes on wake-up once its delay has passed. Without a timerfd it falls back to a Qt timer.
class BootClockTimer : public CountdownTimer {
public:
    BootClockTimer();
    ~BootClockTimer() override;
    BootClockTimer(const BootClockTimer&) = delete;
    BootClockTimer& operator=(const BootClockTimer&) = delete;

    void start(std::chrono::milliseconds delay, std::function<void()> fire) override;
    void cancel() override;
    bool isRunning() const override { return running_; }

private:
    void expired();

    UniqueFd fd_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::unique_ptr<QTimer> fallback_;
    std::function<void()> fire_;
    bool running_ = false;
};

/*
 * Calls a function once after a delay on CLOCK_BOOTTIME, which keeps counting while the machine is
 * suspended. When no timerfd can be had, a precise QTimer takes over. Either way the expiry
 * arrives through the event loop in expired(), and start() cancels the earlier wait, so at most
 * one is pending.
 */
#include "core/BootClockTimer.h"

#include <QSocketNotifier>
#include <QTimer>

#include <sys/timerfd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

BootClockTimer::BootClockTimer() : fd_(::timerfd_create(CLOCK_BOOTTIME, TFD_CLOEXEC | TFD_NONBLOCK)) {
    if (fd_) {
        notifier_ = std::make_unique<QSocketNotifier>(fd_.get(), QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { expired(); });
    } else {
        fallback_ = std::make_unique<QTimer>();
        fallback_->setSingleShot(true);
        fallback_->setTimerType(Qt::PreciseTimer);
        QObject::connect(fallback_.get(), &QTimer::timeout, fallback_.get(), [this] { expired(); });
    }
}

BootClockTimer::~BootClockTimer() = default;

void BootClockTimer::start(std::chrono::milliseconds delay, std::function<void()> fire) {
    cancel();
    fire_ = std::move(fire);
    running_ = true;
    if (fallback_) {
        fallback_->start(delay);
        return;
    }
    // An all-zero value would disarm the timer, so a zero delay becomes one nanosecond.
    const auto ns = std::max<int64_t>(std::chrono::nanoseconds(delay).count(), 1);
    // The interval stays zero, so the timer expires once. A delay of 1500 ms becomes 1 s and
    // 500,000,000 ns.
    itimerspec spec{};
    spec.it_value.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
    spec.it_value.tv_nsec = static_cast<long>(ns % 1'000'000'000);
    ::timerfd_settime(fd_.get(), 0, &spec, nullptr);
}

void BootClockTimer::cancel() {
    running_ = false;
    fire_ = {};
    if (fallback_) {
        fallback_->stop();
        return;
    }
    const itimerspec off{};
    ::timerfd_settime(fd_.get(), 0, &off, nullptr);
    uint64_t ticks = 0;
    // The descriptor is non-blocking: with no expiry pending the read fails with EAGAIN and the
    // loop ends. Only an interrupted read is repeated.
    while (::read(fd_.get(), &ticks, sizeof ticks) < 0 && errno == EINTR) {
    }
}

void BootClockTimer::expired() {
    if (!fallback_) {
        // Nothing to read: the expiry was taken back by a cancel or a restart since it was seen.
        uint64_t ticks = 0;
        ssize_t got;
        while ((got = ::read(fd_.get(), &ticks, sizeof ticks)) < 0 && errno == EINTR) {
        }
        if (got != static_cast<ssize_t>(sizeof ticks)) return;
    }
    if (!running_) return;
    running_ = false;
    // The state is cleared before the call, so the callback may call start() again without its new
    // function being wiped afterwards.
    auto fire = std::move(fire_);
    fire_ = {};
    if (fire) fire();
}

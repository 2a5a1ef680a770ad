/*
 * Shows a byte count running up to its final value. valueAt() derives the number from the elapsed
 * time alone, so the timer only asks for repaints and a late tick does not slow the count. The
 * first showEvent() restarts the clock, and tick() stops the timer at the end.
 */
#include "Cleanup/CountUp.h"

#include "Cleanup/MonotonicSeconds.h"

#include "core/FormatBytes.h"
#include "widgets/Motion.h"
#include "widgets/Painting.h"
#include "widgets/TabularDigits.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>


CountUp::CountUp(uint64_t bytes, double duration, QWidget* parent, Clock clock)
    : QWidget(parent), bytes_(bytes), duration_(duration), clock_(clock ? std::move(clock) : Clock(monotonicSeconds)),
      start_(clock_()) {
    // 34 ms: the division gives 33, and the added one keeps the rate below 30 a second.
    timer_.setInterval(1000 / 30 + 1);
    connect(&timer_, &QTimer::timeout, this, &CountUp::tick);
}

uint64_t CountUp::valueAt(uint64_t bytes, double elapsed, double duration, bool reduceMotion) {
    double t = 1;
    if (!reduceMotion) {
        const double f = elapsed / duration;
        t = f >= 0 ? std::min(f, 1.0) : 0;  // NaN compares false: 0
    }
    if (t >= 1) return bytes;
    // Fast at first, then slowing: at half the duration this is 1 - 0.125 = 0.875, so 1000 bytes
    // show as 875.
    const double eased = 1 - std::pow(1 - t, 3);
    const double value = double(bytes) * eased;
    if (!(value > 0)) return 0;
    // This is 2 to the power 64, which double(bytes) can round up to; converting it to uint64_t
    // would be undefined.
    if (value >= 18446744073709551616.0) return bytes;
    return std::min(uint64_t(value), bytes);
}

uint64_t CountUp::shown() const { return valueAt(bytes_, clock_() - start_, duration_, Motion::reduced()); }

QString CountUp::text() const { return formatBytes(shown()); }

QSize CountUp::sizeHint() const {
    const QFontMetricsF m(font());
    const TabularDigits figures(m);
    // Wide enough for the final text and for any count on the way.
    const double width = std::max(figures.width(formatBytes(bytes_)), figures.width(QStringLiteral("888.88 MB")));
    return QSize(int(std::ceil(width)) + 4, int(std::ceil(m.height())));
}

void CountUp::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (shownOnce_) return;
    shownOnce_ = true;
    start_ = clock_();
    tick();
}

void CountUp::tick() {
    const bool over = Motion::reduced() || clock_() - start_ >= duration_ || !(duration_ > 0);
    if (over) timer_.stop();
    else if (!timer_.isActive()) timer_.start();
    // Also runs after the timer has stopped, so that the final value gets painted.
    update();
}

void CountUp::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(Painting::color(Ink::black()));
    // Digits of equal width: the count keeps its width as it runs.
    TabularDigits(QFontMetricsF(font())).drawIn(p, rect(), Qt::AlignRight | Qt::AlignVCenter, text());
}

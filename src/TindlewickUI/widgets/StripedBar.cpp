/*
 * Draws one frame of stripes from the current clock time, and keeps a shared ticker informed of
 * which bars need repainting. Showing, hiding and a change in the motion setting all lead to
 * updateTimer(), which compares the wanted state with animating_ and registers or unregisters the
 * bar. The ticker starts with its first bar and stops with its last; a tick only calls update(),
 * and the phase is worked out in paintEvent().
 */
#include "widgets/StripedBar.h"

#include "core/Ink.h"
#include "core/StripeGeometry.h"
#include "core/Style.h"
#include "widgets/Motion.h"
#include "widgets/Painting.h"

#include <QDateTime>
#include <QPainter>
#include <QSet>
#include <QTimer>

namespace {

// The one 33 ms timer of every animating bar; it runs only while at least one bar is registered.
class StripeTicker {
public:
    static StripeTicker& instance() {
        static StripeTicker ticker;
        return ticker;
    }
    void add(StripedBar* bar) {
        bars_.insert(bar);
        if (!timer_.isActive()) timer_.start();
    }
    void remove(StripedBar* bar) {
        bars_.remove(bar);
        if (bars_.isEmpty()) timer_.stop();
    }

private:
    StripeTicker() {
        timer_.setInterval(33);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            for (StripedBar* bar : std::as_const(bars_)) bar->update();
        });
    }
    QTimer timer_;
    QSet<StripedBar*> bars_;
};

} // namespace

StripedBar::StripedBar(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // paintFrame() fills the whole rectangle before anything else, so Qt need not erase the
    // background on each tick.
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(Motion::instance(), &Motion::changed, this, [this] {
        updateTimer();
        update();
    });
}

StripedBar::~StripedBar() {
    // The hideEvent() override can no longer run once this destructor is done, and a pointer left
    // in the set would be used on the next tick.
    if (animating_) StripeTicker::instance().remove(this);
}

void StripedBar::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    updateTimer();
}

void StripedBar::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    updateTimer();
}

void StripedBar::updateTimer() {
    const bool run = isVisible() && !Motion::reduced();
    // animating_ mirrors membership in the ticker, so repeated show events or motion changes do
    // not register the bar again.
    if (run == animating_) return;
    animating_ = run;
    if (run)
        StripeTicker::instance().add(this);
    else
        StripeTicker::instance().remove(this);
}

void StripedBar::paintFrame(QPainter& p, double offset) const {
    const double w = width(), h = height();
    p.fillRect(rect(), Painting::color(Ink::pink()));
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(Painting::color(Ink::canvas()));
    for (const auto& quad : StripeGeometry::stripeQuads(w, h, offset)) p.drawConvexPolygon(quad.data(), 4);
    Painting::strokeInside(p, QRectF(rect()), 0, Style::borderWidth(2.5), Painting::color(Ink::black()));
}

void StripedBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const double now = QDateTime::currentMSecsSinceEpoch() / 1000.0;
    paintFrame(p, StripeGeometry::stripePhase(now, Motion::reduced()));
}

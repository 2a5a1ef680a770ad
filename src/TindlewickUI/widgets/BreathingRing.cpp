/*
 * Paints a ring gauge and moves its arc towards a target value. The last value set is kept in
 * progress_, while shown_ is the value drawn now: animateTo() runs the animation from shown_ to
 * the target, and each step stores shown_ and asks for a repaint. Values set before the first show
 * are only stored; the first showEvent() then sweeps to the latest one. paintEvent() takes the
 * arc's length from shown_ but its tint and word from progress_, so those two switch at once.
 */
#include "widgets/BreathingRing.h"

#include "core/RingLook.h"
#include "core/Style.h"
#include "widgets/Motion.h"
#include "widgets/Painting.h"
#include "widgets/TabularDigits.h"
#include "widgets/Typeface.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>

namespace {

// Draws `text` centred in `box` on one line, digits in cells as wide as the widest digit so figures do not
// jiggle as they change; shrinks down to half the font size to fit, then cuts off at the box's edges.
void drawFigures(QPainter& p, const QString& text, const QRectF& box, double size) {
    QFont font = Typeface::display(size);
    QFontMetricsF fm(font);
    double width = TabularDigits(fm).width(text);
    // Steps down by 1 and lands exactly on half: 17 tries 16, 15 and so on to 9, then 8.5, where s
    // > size / 2 ends the loop even if the text is still too wide.
    for (double s = size; width > box.width() && s > size / 2;) {
        s = std::max(size / 2, s - 1);
        font = Typeface::display(s);
        fm = QFontMetricsF(font);
        width = TabularDigits(fm).width(text);
    }
    p.save();
    p.setClipRect(box);
    p.setFont(font);
    const double baseline = box.center().y() + (fm.ascent() - fm.descent()) / 2;
    // Text that is still too wide starts left of the box, so the clip cuts both ends equally.
    TabularDigits(fm).draw(p, text, QPointF(box.center().x() - width / 2, baseline));
    p.restore();
}

} // namespace

BreathingRing::BreathingRing(double progress, const QString& free, QWidget* parent)
    : QWidget(parent), progress_(progress), free_(free), animation_(new QVariantAnimation(this)) {
    setToolTip(QStringLiteral("Free space as a share of a healthy 20% of your disk"));
    animation_->setEasingCurve(QEasingCurve::OutCubic);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        shown_ = v.toDouble();
        update();
    });
}

void BreathingRing::animateTo(double target, int ms) {
    // Stopping first keeps a running animation from overwriting the value set under reduced
    // motion.
    animation_->stop();
    if (Motion::reduced()) {
        shown_ = target;
        update();
        return;
    }
    // Starting at the drawn value, not at the old target, avoids a jump when a change arrives
    // mid-sweep.
    animation_->setStartValue(shown_);
    animation_->setEndValue(target);
    animation_->setDuration(ms);
    animation_->start();
}

void BreathingRing::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (everShown_) return;
    everShown_ = true;
    animateTo(progress_, 900);
}

void BreathingRing::setProgress(double progress) {
    if (progress == progress_) return;
    progress_ = progress;
    if (everShown_)
        animateTo(progress, 600);
    else
        update();
}

void BreathingRing::setFree(const QString& free) {
    free_ = free;
    update();
}

void BreathingRing::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    const double side = std::min(width(), height());
    const QRectF outer((width() - side) / 2, (height() - side) / 2, side, side);
    // A pen straddles its path, so an inset of half the band keeps the stroke inside the outer
    // square.
    const QRectF mid = outer.adjusted(band / 2, band / 2, -band / 2, -band / 2);
    const QColor black = Painting::color(Ink::black());

    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Painting::color(Ink::grey()), band, Qt::SolidLine, Qt::FlatCap));
    p.drawEllipse(mid);

    // Qt measures arcs counter-clockwise from three o'clock in 1/16 degree: start at twelve, run clockwise.
    const double end = ringArcEnd(shown_);
    p.setPen(QPen(Painting::color(Ink::of(ringTint(progress_))), band, Qt::SolidLine, Qt::FlatCap));
    // A negative span runs clockwise: an end of 0.25 gives -1440, a quarter turn.
    p.drawArc(mid, 90 * 16, -int(std::lround(end * 360 * 16)));

    const double edge = Style::borderWidth(2.5);
    auto ring = [&](const QRectF& r) {
        p.setPen(QPen(black, edge));
        p.drawEllipse(r.adjusted(edge / 2, edge / 2, -edge / 2, -edge / 2));
    };
    ring(outer);
    ring(outer.adjusted(band, band, -band, -band));

    // On a side of 150 the padding is 16 at each end, which leaves 118 for the figures.
    const double pad = band + 6;
    const QRectF inner = outer.adjusted(pad, 0, -pad, 0);
    const QFontMetricsF wordMetrics(Typeface::heavy(10));
    const QFontMetricsF figureMetrics(Typeface::display(17));
    const double stack = figureMetrics.height() + wordMetrics.height();
    const double top = outer.center().y() - stack / 2;
    p.setPen(palette().color(QPalette::WindowText));
    drawFigures(p, free_, QRectF(inner.left(), top, inner.width(), figureMetrics.height()), 17);
    p.setFont(Typeface::heavy(10));
    p.drawText(QRectF(inner.left(), top + figureMetrics.height(), inner.width(), wordMetrics.height()),
               Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, ringWord(progress_));
}

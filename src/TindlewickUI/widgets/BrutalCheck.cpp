/*
 * Draws a check box that springs between two sizes. setOn() stores the state and gives the spring
 * a new target, whose changes repaint the widget; paintEvent() sets up the scaling and leaves the
 * drawing to the static paintBox().
 */
#include "widgets/BrutalCheck.h"

#include "core/Ink.h"
#include "core/Style.h"
#include "widgets/Painting.h"
#include "widgets/SpringValue.h"
#include "widgets/Symbols.h"

#include <QPainter>

BrutalCheck::BrutalCheck(bool on, QWidget* parent)
    : QWidget(parent), on_(on), scale_(new SpringValue(on ? 1.1 : 1.0, 0.25, 0.35, this)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(scale_, &SpringValue::changed, this, qOverload<>(&QWidget::update));
}

void BrutalCheck::setOn(bool on) {
    if (on == on_) return;
    on_ = on;
    scale_->setTarget(on ? 1.1 : 1.0);
    update();
}

double BrutalCheck::scale() const { return scale_->value(); }

void BrutalCheck::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    // The 20 × 20 box sits centred, less its 2-point shadow, and scales about its own centre.
    const QRectF box(0, 0, 20, 20);
    const QPointF centre((width() - 2) / 2.0, (height() - 2) / 2.0);
    // Transforms apply last first: the box's centre goes to the origin, is scaled there, then
    // moves into place. In a 26 × 26 widget the centre is (12, 12); at 1.1 the box spans 1 to 23
    // and its shadow ends at 25.2, still inside.
    p.translate(centre);
    p.scale(scale(), scale());
    p.translate(-box.center());
    paintBox(p, box, on_);
}

void BrutalCheck::paintBox(QPainter& p, const QRectF& box, bool on) {
    // The painter may belong to a caller, so its pen, brush and hints are put back afterwards.
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    const QColor black = Painting::color(Ink::black());
    p.setPen(Qt::NoPen);
    p.setBrush(black);
    p.drawRoundedRect(box.translated(2, 2), 4, 4);
    p.setBrush(on ? Painting::color(Ink::pink()) : QColor(Qt::white));
    p.drawRoundedRect(box, 4, 4);
    Painting::strokeInside(p, box, 4, Style::borderWidth(2.5), black);
    if (on) Symbols::paint(p, QStringLiteral("checkmark"), box.adjusted(5, 5, -5, -5), Qt::black, QFont::Black);
    p.restore();
}

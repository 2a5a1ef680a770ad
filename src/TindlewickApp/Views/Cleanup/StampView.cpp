/*
 * Draws one line of text on a card whose tilt, scale and opacity all follow a single spring value.
 * stamp() sets the spring's target to 1, its changes ask for repaints, and paintEvent() reads the
 * current values each time. The size hint is that of the card at rest, so the drop does not
 * disturb the layout.
 */
#include "Cleanup/StampView.h"

#include "core/Style.h"
#include "widgets/Painting.h"
#include "widgets/SpringValue.h"
#include "widgets/Typeface.h"

#include <QPainter>

#include <algorithm>

namespace {

constexpr double hpad = 22;
constexpr double stampVpad = 2;
constexpr double topRoom = 34;
constexpr double bottomRoom = 8;
constexpr double stampShadow = 8;

} // namespace

StampView::StampView(const QString& text, InkRef fill, bool stamped, QWidget* parent)
    : QWidget(parent), text_(text), fill_(fill), drop_(new SpringValue(stamped ? 1 : 0, 0.35, 0.45, this)) {
    drop_->setFollowsReducedMotion(false);
    connect(drop_, &SpringValue::changed, this, qOverload<>(&QWidget::update));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void StampView::stamp() { drop_->setTarget(1); }

double StampView::progress() const { return drop_->value(); }
// Halfway through, the angle is -16 before Style::tilt(); an overshoot to 1.1 gives -4, and a
// scale of 0.86 below.
double StampView::shownAngle() const { return Style::tilt(-26 + 20 * progress()); }
double StampView::shownScale() const { return 2.4 - 1.4 * progress(); }
// Clamped because the spring can overshoot 1, while an opacity can't.
double StampView::shownOpacity() const { return std::clamp(progress(), 0.0, 1.0); }

QSizeF StampView::cardSize() const {
    // Must be the font paintEvent() draws with, or the text would not fit its card.
    const QFontMetricsF m(Typeface::display(64));
    return QSizeF(m.horizontalAdvance(text_) + 2 * hpad, m.height() + 2 * stampVpad);
}

QSize StampView::sizeHint() const {
    const QSizeF card = cardSize();
    return QSize(int(card.width() + stampShadow) + 2, int(topRoom + card.height() + stampShadow + bottomRoom));
}

void StampView::paintEvent(QPaintEvent*) {
    const double opacity = shownOpacity();
    if (opacity <= 0) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setOpacity(opacity);
    const QSizeF card = cardSize();
    const QPointF centre(width() / 2.0, topRoom + card.height() / 2);
    // Moves the origin to the card's centre, so that turning and scaling happen around it.
    p.translate(centre);
    p.rotate(shownAngle());
    p.scale(shownScale(), shownScale());
    const QRectF face(-card.width() / 2, -card.height() / 2, card.width(), card.height());
    paintBrutalCard(p, face, fill_, 6, 5, stampShadow);
    p.setPen(Painting::color(Ink::black()));
    p.setFont(Typeface::display(64));
    p.drawText(face, Qt::AlignCenter, text_);
}

/*
 * Sizes and paints a two-line card turned about the widget's centre. One measurement, cardSize(),
 * feeds both the size hint and the painting, so the card drawn fits the room asked for. A changed
 * text first asks the layout for a new size and then schedules a repaint.
 */
#include "Lists/StatSticker.h"

#include "core/Style.h"
#include "widgets/Painting.h"
#include "widgets/Typeface.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace {
constexpr double kPadH = 10;
constexpr double kPadV = 3;
constexpr double kStickerShadow = 4;
// Room around the card for its shadow and its tilt.
constexpr int kStickerMargin = 8;
} // namespace

StatSticker::StatSticker(QString value, QString label, InkRef color, double tilt, QWidget* parent)
    : QWidget(parent), value_(std::move(value)), label_(std::move(label)), color_(color), tilt_(tilt) {
    // A fixed policy makes the layout give exactly sizeHint(), which is why the setters must call
    // updateGeometry() for a longer text to get its room.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void StatSticker::setValue(const QString& value) {
    if (value == value_) return;
    value_ = value;
    updateGeometry();
    update();
}

void StatSticker::setLabel(const QString& label) {
    if (label == label_) return;
    label_ = label;
    updateGeometry();
    update();
}

QSizeF StatSticker::cardSize() const {
    const QFontMetricsF big(Typeface::display(22));
    const QFontMetricsF small(Typeface::body(10));
    const double w = std::max(big.horizontalAdvance(value_), small.horizontalAdvance(label_));
    // Rounded up before the padding is added, so a widest text of 70.2 gives a card of 71 + 20 =
    // 91 and still fits between the paddings.
    return QSizeF(std::ceil(w) + 2 * kPadH, std::ceil(big.height() + small.height()) + 2 * kPadV);
}

QSize StatSticker::sizeHint() const {
    const QSizeF card = cardSize();
    return QSize(static_cast<int>(std::ceil(card.width())) + 2 * kStickerMargin,
                 static_cast<int>(std::ceil(card.height())) + 2 * kStickerMargin);
}

void StatSticker::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    const QSizeF card = cardSize();
    p.translate(width() / 2.0, height() / 2.0);
    p.rotate(Style::tilt(tilt_));
    // Coordinates now start at the widget's centre. The card sits 2 up and left, half the shadow's
    // 4, to leave the shadow its share of the room: a card 80 wide spans -42 to 38.
    const QRectF face(-card.width() / 2 - kStickerShadow / 2, -card.height() / 2 - kStickerShadow / 2, card.width(), card.height());
    paintBrutalCard(p, face, color_, 4, 3, kStickerShadow);
    const QRectF inner = face.adjusted(kPadH, kPadV, -kPadH, -kPadV);
    const QFont big = Typeface::display(22);
    const double bigHeight = QFontMetricsF(big).height();
    p.setPen(Qt::black);
    p.setFont(big);
    p.drawText(QRectF(inner.left(), inner.top(), inner.width(), bigHeight), Qt::AlignLeft | Qt::AlignVCenter, value_);
    p.setFont(Typeface::body(10));
    // The caption gets whatever the value's line leaves of the inner height, including the
    // fraction gained by rounding up.
    p.drawText(QRectF(inner.left(), inner.top() + bigHeight, inner.width(), inner.bottom() - inner.top() - bigHeight),
               Qt::AlignLeft | Qt::AlignVCenter, label_);
}

/*
 * Sizes and paints a capsule from one set of constants: the padding, then an optional icon with
 * its gap, then the text. sizeHint() and paintEvent() add these up in the same order, so a change
 * to one needs the same change in the other. Changing the content also tells the layout, while
 * changing the colour only repaints.
 */
#include "widgets/Tag.h"

#include "core/Style.h"
#include "widgets/Painting.h"
#include "widgets/Symbols.h"
#include "widgets/Typeface.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace {
constexpr double kPadH = 8;
constexpr double kPadV = 3;
constexpr double kGap = 4;
constexpr double kIcon = 10;
constexpr double kFont = 11;
} // namespace

Tag::Tag(const QString& text, InkRef color, const QString& icon, QWidget* parent)
    : QWidget(parent), text_(text), color_(color), icon_(icon) {
    // With both directions fixed the layout keeps to sizeHint(), which is why setContent() has to
    // call updateGeometry().
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setToolTip(QString());
}

void Tag::setContent(const QString& text, InkRef color, const QString& icon) {
    text_ = text;
    color_ = color;
    icon_ = icon;
    updateGeometry();
    update();
}

void Tag::setColor(InkRef color) {
    color_ = color;
    update();
}

QSize Tag::sizeHint() const {
    const QFontMetricsF fm(Typeface::heavy(kFont));
    // Text 30 wide gives 46 with its padding, or 60 with an icon and its gap.
    double w = std::ceil(fm.horizontalAdvance(text_)) + 2 * kPadH;
    if (!icon_.isEmpty()) w += kIcon + kGap;
    const double h = std::max(std::ceil(fm.height()), kIcon) + 2 * kPadV;
    return QSize(int(std::ceil(w)), int(std::ceil(h)));
}

void Tag::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QRectF r = rect();
    // Half the height as the radius turns both ends into half circles.
    const double radius = r.height() / 2;
    p.setPen(Qt::NoPen);
    p.setBrush(Painting::color(color_));
    p.drawRoundedRect(r, radius, radius);
    Painting::strokeInside(p, r, radius, Style::borderWidth(2), Painting::color(Ink::black()));

    double x = kPadH;
    if (!icon_.isEmpty()) {
        Symbols::paint(p, icon_, QRectF(x, (r.height() - kIcon) / 2, kIcon, kIcon), Qt::black, QFont::Black);
        x += kIcon + kGap;
    }
    p.setFont(Typeface::heavy(kFont));
    p.setPen(Qt::black);
    // The text's rectangle runs to the widget's right edge and not just to the padding, so small
    // rounding differences in the measured width do not matter.
    p.drawText(QRectF(x, 0, r.width() - x, r.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text_);
}

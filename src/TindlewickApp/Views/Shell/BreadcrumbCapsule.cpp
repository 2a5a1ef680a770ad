/*
 * Draws one crumb and works out how wide it wants to be. The width limit feeds nameRoom, which
 * bounds the elided text of shownName; sizeHint measures that text and paintEvent draws it. All
 * three must keep to the same font, chevron gap and padding, or the name no longer fits the size
 * that was asked for.
 */
#include "Shell/BreadcrumbCapsule.h"

#include "widgets/Symbols.h"

#include "core/Style.h"
#include "widgets/Painting.h"
#include "widgets/Typeface.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace {
constexpr double chevron = 8;
constexpr double capsuleGap = 5;
constexpr double padH = 10;
constexpr double padV = 5;
} // namespace

BreadcrumbCapsule::BreadcrumbCapsule(const QString& name, bool isLast, bool showChevron, std::function<void()> action,
                                     QWidget* parent)
    : QAbstractButton(parent), name_(name), isLast_(isLast), showChevron_(showChevron) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(name);
    // Calling an empty std::function would throw, so a crumb without an action ignores its click.
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action) action();
    });
}

namespace {
// Pixels left for the name beside chevron, gap and padding. With a chevron and a limit of 140, 8 +
// 5 + 20 = 33 leaves 107. The floor of 12 wins over a tiny limit, so the capsule can then end up
// wider than the limit.
double nameRoom(bool showChevron, int maxWidth) {
    const double around = (showChevron ? chevron + capsuleGap : 0) + 2 * padH;
    return std::max(std::min(BreadcrumbCapsule::maxNameWidth, double(maxWidth) - around), 12.0);
}
} // namespace

QString BreadcrumbCapsule::shownName() const {
    return QFontMetricsF(Typeface::heavy(11)).elidedText(name_, Qt::ElideMiddle, nameRoom(showChevron_, maxWidth_));
}

void BreadcrumbCapsule::setMaxWidth(int width) {
    if (width == maxWidth_) return;
    maxWidth_ = width;
    // The size hint depends on the limit, so the parent layout has to ask for it again; a repaint
    // alone would keep the old width.
    updateGeometry();
    update();
}

QSize BreadcrumbCapsule::sizeHint() const {
    const QFontMetricsF fm(Typeface::heavy(11));
    const double text = std::min(std::ceil(fm.horizontalAdvance(shownName())), nameRoom(showChevron_, maxWidth_));
    const double w = (showChevron_ ? chevron + capsuleGap : 0) + text + 2 * padH;
    return QSize(int(std::ceil(w)), int(std::ceil(fm.height() + 2 * padV)));
}

void BreadcrumbCapsule::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    double x = 0;
    if (showChevron_) {
        Symbols::paint(p, QStringLiteral("chevron.right"), QRectF(0, (height() - chevron) / 2, chevron, chevron),
                       Painting::color(Ink::black(), 0.45), QFont::Black);
        x = chevron + capsuleGap;
    }
    const QRectF capsule(x, 0, width() - x, height());
    const double r = capsule.height() / 2;
    p.setPen(Qt::NoPen);
    p.setBrush(Painting::color(isLast_ ? Ink::blue() : Ink::hover()));
    p.drawRoundedRect(capsule, r, r);
    Painting::strokeInside(p, capsule, r, Style::borderWidth(1.5), Painting::color(Ink::black()));
    p.setFont(Typeface::heavy(11));
    p.setPen(Qt::black);
    p.drawText(capsule.adjusted(padH, 0, -padH, 0), Qt::AlignCenter | Qt::TextSingleLine, shownName());
    if (hasFocus()) {
        const QRectF mark = capsule.adjusted(3.5, 3, -3.5, -3);
        Painting::focusMark(p, mark, mark.height() / 2);
    }
}

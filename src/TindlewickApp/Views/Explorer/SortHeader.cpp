/*
 * Draws one clickable column title and turns a click into a change of the sort order. The headers
 * hold a reference to a SortState rather than a copy, so a press on one can change which of them
 * is current. Painting reads that state afresh and derives both the colour and the arrow from it.
 */
#include "Explorer/SortHeader.h"

#include "widgets/ExplorerSymbols.h"
#include "core/Ink.h"
#include "widgets/Painting.h"
#include "widgets/Typeface.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace {
constexpr double kArrow = 9;
constexpr double kGap = 3;
} // namespace

// `state` is kept by reference and must outlive the header.
SortHeader::SortHeader(const QString& title, SortKey key, SortState& state, std::optional<int> width, QWidget* parent)
    : QAbstractButton(parent), key_(key), state_(state), width_(width) {
    setText(title);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    if (width_) setFixedWidth(*width_);
    setSizePolicy(width_ ? QSizePolicy::Fixed : QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The state changes before the signal goes out, so a slot already reads the new order.
    connect(this, &QAbstractButton::clicked, this, [this] {
        state_.press(key_);
        emit sortChanged();
    });
}

QString SortHeader::arrowName() const {
    if (!isCurrent()) return QString();
    return state_.ascending ? QStringLiteral("arrow.up") : QStringLiteral("arrow.down");
}

QSize SortHeader::sizeHint() const {
    const QFontMetricsF fm(Typeface::heavy(11));
    // Room for the arrow is counted even while none shows, so the hint stays the same when the
    // column becomes current.
    const int w = width_ ? *width_ : int(std::ceil(fm.horizontalAdvance(text()) + kGap + kArrow));
    return QSize(w, int(std::ceil(fm.height())));
}

void SortHeader::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QColor ink = isCurrent() ? Painting::color(Ink::mint()) : QColor(Qt::white);
    const QFont font = Typeface::heavy(11);
    const QFontMetricsF fm(font);
    const QString arrow = arrowName();
    // The arrow keeps its 12 pixels and the title gives way: at width 60, a title of 55 gets 48
    // while current and its full 55 otherwise.
    const double textWidth = std::min<double>(fm.horizontalAdvance(text()), width() - (arrow.isEmpty() ? 0 : kArrow + kGap));
    const double total = textWidth + (arrow.isEmpty() ? 0 : kGap + kArrow);
    const double x = width_ ? width() - total : 0;
    p.setFont(font);
    p.setPen(ink);
    // The extra half pixel keeps rounding from eliding a title that just fits.
    p.drawText(QRectF(x, 0, textWidth, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               fm.elidedText(text(), Qt::ElideRight, textWidth + 0.5));
    if (!arrow.isEmpty())
        ExplorerSymbols::paint(p, arrow, QRectF(x + textWidth + kGap, (height() - kArrow) / 2, kArrow, kArrow), ink,
                               QFont::Black);
}

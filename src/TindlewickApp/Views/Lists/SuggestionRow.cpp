/*
 * Lays out and paints one row from its rectangle and the state passed in, keeping nothing between
 * calls. The layout is a separate step without a painter, so hit testing can use the very
 * rectangles that painting uses.
 */
#include "Lists/SuggestionRow.h"

#include "Lists/CleanTexts.h"
#include "widgets/RowBackground.h"
#include "Common/RowLook.h"
#include "Common/TierDot.h"
#include "core/FormatBytes.h"
#include "widgets/BrutalCheck.h"
#include "widgets/Typeface.h"

#include <QFontMetricsF>
#include <QPainter>

namespace {
constexpr double kSpacing = 8;
constexpr double kFiguresWidth = 96;
constexpr double kCheckHit = 28;
} // namespace

SuggestionRow::Geometry SuggestionRow::geometry(const QRectF& row, bool selectable) {
    const QRectF c = RowBackground::content(row);
    const double cy = c.center().y();
    Geometry g;
    double x = c.left();
    if (selectable) {
        // The hit area reaches past the drawn box to make it easier to hit: with x at 10 it spans
        // 6 to 34 around a box from 10 to 30. The dot then starts at 40, clear of it.
        g.check = QRectF(x - 4, cy - kCheckHit / 2, kCheckHit, kCheckHit);
        g.box = QRectF(x, cy - 11, 20, 20);
        x += 22 + kSpacing;
    }
    g.dot = QRectF(x, cy - TierDot::size / 2, TierDot::size, TierDot::size);
    x = g.dot.right() + kSpacing;
    g.figures = QRectF(c.right() - kFiguresWidth, c.top(), kFiguresWidth, c.height());
    // The figures keep their fixed width and the texts take what is left, less a gap of 4: if the
    // content ends at 300, the figures start at 204 and the texts end at 200. On a very narrow row
    // the width stops at 0 instead of going negative.
    g.texts = QRectF(x, c.top(), std::max(0.0, g.figures.left() - 4 - x), c.height());
    return g;
}

void SuggestionRow::paint(QPainter& p, const QRectF& row, const Suggestion& s, bool selectable, bool checked,
                          bool selected, bool hover) {
    RowBackground::paint(p, row, selected, hover);
    const Geometry g = geometry(row, selectable);
    if (selectable) BrutalCheck::paintBox(p, g.box, checked);
    TierDot::paint(p, g.dot, s.classification.tier);

    // The painter belongs to the caller, so the pen and font set here are undone at the end.
    p.save();
    p.setPen(Qt::black);
    const double mid = g.texts.center().y();
    // The title sits at the bottom of the upper half and the path at the top of the lower one, so
    // the two lines meet around the middle whatever the font heights.
    const QRectF upper(g.texts.left(), g.texts.top(), g.texts.width(), mid - g.texts.top());
    const QRectF lower(g.texts.left(), mid + 1, g.texts.width(), g.texts.bottom() - mid - 1);
    const QFont heavy = Typeface::heavy(12);
    const QFont light = Typeface::light(10);
    p.setFont(heavy);
    p.drawText(upper, Qt::AlignLeft | Qt::AlignBottom | Qt::TextSingleLine,
               QFontMetricsF(heavy).elidedText(CleanTexts::title(s), Qt::ElideRight, upper.width()));
    p.setFont(light);
    p.drawText(lower, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
               QFontMetricsF(light).elidedText(RowLook::decoded(s.path), Qt::ElideLeft, lower.width()));

    const QRectF sizeRect(g.figures.left(), upper.top(), g.figures.width(), upper.height());
    const QRectF ageRect(g.figures.left(), lower.top(), g.figures.width(), lower.height());
    p.setFont(heavy);
    p.drawText(sizeRect, Qt::AlignRight | Qt::AlignBottom | Qt::TextSingleLine, formatBytes(s.bytes));
    p.setFont(light);
    p.drawText(ageRect, Qt::AlignRight | Qt::AlignTop | Qt::TextSingleLine, CleanTexts::ageLine(s));
    p.restore();
}

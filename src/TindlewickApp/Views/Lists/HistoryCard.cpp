/*
 * Measures and paints a history card without being a widget: the caller supplies the row's
 * rectangle and the state for each call. The same helpers for widths and wrapped heights serve
 * height, undoRect and paint, which keeps the reserved row, the button and the drawn text in step.
 * A caller first asks for the height at its row width, then paints into a row of that size with
 * the same batch, undoing flag and path lines.
 */
#include "Lists/HistoryCard.h"

#include "Lists/HistoryTexts.h"
#include "core/ButtonLook.h"
#include "core/FormatBytes.h"
#include "widgets/Painting.h"
#include "widgets/Typeface.h"
#include "widgets/TabularDigits.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {
// Heights of the card's parts. kWhat and kFooter are minimums that wrapped text can exceed; header
// and path lines are fixed.
constexpr double kPad = 12;
constexpr double kCardSpacing = 6;
constexpr double kHeader = 22;
constexpr double kWhat = 16;
constexpr double kPath = 13;
constexpr double kFooter = 27;
constexpr double kCardShadow = 3;

QString undoText() { return QStringLiteral("Undo"); }

// Measured from the label's font and the shared button metrics, so the space kept free beside the
// status matches the button drawn.
double undoWidth() {
    const ButtonMetrics m = buttonMetrics(true);
    return QFontMetricsF(Typeface::heavy(m.fontSize)).horizontalAdvance(undoText()) + 2 * m.padH;
}

QFont whatFont() { return Typeface::body(12); }
QFont statusFont() { return Typeface::light(11); }

constexpr int kWrapped = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap;

// Measures with the flags used for drawing, in a box tall enough not to limit the text. An empty
// text takes no height, and the width is at least 1 for rows too narrow to hold a card.
double wrappedHeight(const QFont& font, const QString& text, double width) {
    if (text.isEmpty()) return 0;
    return QFontMetricsF(font).boundingRect(QRectF(0, 0, std::max(1.0, width), 1e6), kWrapped, text).height();
}

// Must equal the width of face less its padding, or text would wrap differently when measured and
// drawn. For a row of 400: 400 - 32 - 3 - 24 = 341.
double contentWidth(double rowWidth) { return std::max(0.0, rowWidth - 2 * HistoryCard::margin - kCardShadow - 2 * kPad); }

// The status's width: the content's, less the Undo button and the space before it while there is one.
double statusWidth(const HistoryBatch& batch, bool undoing, double contentWidth) {
    if (!HistoryCard::offersUndo(batch, undoing)) return contentWidth;
    return std::max(0.0, contentWidth - buttonMetrics(true).shadow - undoWidth() - 8);
}

double whatHeight(const HistoryBatch& batch, double contentWidth) {
    return std::max(kWhat, wrappedHeight(whatFont(), HistoryTexts::what(batch), contentWidth));
}

QString statusText(const HistoryBatch& batch, bool undoing) {
    return undoing ? HistoryTexts::undoingStatus(batch) : HistoryTexts::status(batch);
}

double footerHeight(const HistoryBatch& batch, bool undoing, double contentWidth) {
    // The footer is at least as high as the button, and higher when the status wraps onto more
    // lines. The status's width depends on the button, so `undoing` can change the height.
    return std::max(kFooter, wrappedHeight(statusFont(), statusText(batch, undoing), statusWidth(batch, undoing, contentWidth)));
}
} // namespace

bool HistoryCard::offersUndo(const HistoryBatch& batch, bool undoing) { return batch.undoable >= 1 && !undoing; }

int HistoryCard::height(const HistoryBatch& batch, bool undoing, int pathLines, double rowWidth) {
    const double c = contentWidth(rowWidth);
    // With two path lines and everything else at its minimum: 24 + 22 + 6 + 16 + 2 * 19 + 6 + 27 =
    // 139, and the shadow and gap make 154. Rounding up keeps a fractional text height from being
    // cut off.
    const double card = 2 * kPad + kHeader + kCardSpacing + whatHeight(batch, c) + pathLines * (kCardSpacing + kPath) +
                        kCardSpacing + footerHeight(batch, undoing, c);
    return static_cast<int>(std::ceil(card + kCardShadow + gap));
}

QRectF HistoryCard::face(const QRectF& row) {
    // The card starts at the row's top; the shadow and the gap both lie below the face within the
    // row.
    return QRectF(row.left() + margin, row.top(), std::max(0.0, row.width() - 2 * margin - kCardShadow),
                  row.height() - gap - kCardShadow);
}

QRectF HistoryCard::undoRect(const QRectF& row, const HistoryBatch& batch) {
    const QRectF f = face(row);
    const ButtonMetrics m = buttonMetrics(true);
    // The button exists only while nothing is being put back, hence the fixed false. Callers must
    // check offersUndo first, since this returns a rectangle either way.
    const double footer = footerHeight(batch, false, f.width() - 2 * kPad);
    // Found from the bottom up, so the header and path lines need no measuring; this relies on the
    // row having the height that height() gave. A footer of 47 puts the button (47 - 27) / 2 = 10
    // below the footer's top.
    const double top = f.bottom() - kPad - footer + (footer - kFooter) / 2;
    // The shadow is taken off the height and the right edge, so button and shadow together fill
    // kFooter and end at the padding.
    return QRectF(f.right() - kPad - m.shadow - undoWidth(), top, undoWidth(), kFooter - m.shadow);
}

void HistoryCard::paint(QPainter& p, const QRectF& row, const HistoryBatch& batch, bool undoing,
                        const QStringList& pathLines) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    const QRectF f = face(row);
    paintBrutalCard(p, f, Ink::Name::paper, 8, 2.5, 3);
    const QRectF c = f.adjusted(kPad, kPad, -kPad, -kPad);
    p.setPen(Qt::black);
    double y = c.top();

    const QFont display = Typeface::display(18);
    // A batch that freed nothing shows no figure instead of a zero.
    const QString bytes = batch.bytes != 0 ? formatBytes(batch.bytes) : QString();
    const TabularDigits figures{QFontMetricsF(display)};
    const double bytesWidth = figures.width(bytes);
    p.setFont(display);
    figures.drawIn(p, QRectF(c.left(), y, c.width(), kHeader), Qt::AlignRight | Qt::AlignBottom, bytes);
    p.setFont(Typeface::heavy(13));
    // The date gets what the figure leaves over, less a space of 8, so the two do not overlap.
    p.drawText(QRectF(c.left(), y, std::max(0.0, c.width() - bytesWidth - 8), kHeader - 2),
               Qt::AlignLeft | Qt::AlignBottom | Qt::TextSingleLine, HistoryTexts::date(batch));
    y += kHeader + kCardSpacing;

    p.setFont(whatFont());
    const double what = whatHeight(batch, c.width());
    p.drawText(QRectF(c.left(), y, c.width(), what), kWrapped, HistoryTexts::what(batch));
    y += what;

    const QFont light = Typeface::light(10);
    p.setFont(light);
    for (const QString& line : pathLines) {
        // Each path adds its spacing before the line, the same 6 + 13 that height() counts for it;
        // long paths lose their middle, so both ends stay readable.
        y += kCardSpacing;
        p.drawText(QRectF(c.left(), y, c.width(), kPath), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   QFontMetricsF(light).elidedText(line, Qt::ElideMiddle, c.width()));
        y += kPath;
    }
    y += kCardSpacing;

    if (offersUndo(batch, undoing)) {
        // Taken from undoRect and not from `y`, so the painted button and its hit area are the
        // same rectangle.
        const QRectF button = undoRect(row, batch);
        const ButtonMetrics m = buttonMetrics(true);
        paintBrutalCard(p, button, Ink::Name::lilac, m.radius, m.border, m.shadow);
        p.setFont(Typeface::heavy(m.fontSize));
        p.setPen(Painting::color(labelColor(Ink::Name::lilac, std::nullopt)));
        p.drawText(button, Qt::AlignCenter | Qt::TextSingleLine, undoText());
        p.setPen(Qt::black);
    }
    p.setFont(undoing ? Typeface::heavy(11) : statusFont());
    p.drawText(QRectF(c.left(), y, statusWidth(batch, undoing, c.width()), footerHeight(batch, undoing, c.width())),
               kWrapped, statusText(batch, undoing));
    p.restore();
}

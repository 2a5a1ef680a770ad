#include "Lists/HistoryCard.h"

#include "Lists/HistoryTexts.h"
#include "core/ButtonLook.h"
#include "core/FormatBytes.h"
#include "widgets/Painting.h"
#include "widgets/Typeface.h"
#include "widgets/TabularDigits.h"

#include <QFontMetricsF>
#include <QPainter>

namespace {
constexpr double kPad = 12;
constexpr double kCardSpacing = 6;
constexpr double kHeader = 22;
constexpr double kWhat = 16;
constexpr double kPath = 13;
constexpr double kFooter = 27;
constexpr double kCardShadow = 3;

QString undoText() { return QStringLiteral("Undo"); }

double undoWidth() {
    const ButtonMetrics m = buttonMetrics(true);
    return QFontMetricsF(Typeface::heavy(m.fontSize)).horizontalAdvance(undoText()) + 2 * m.padH;
}
} // namespace

int HistoryCard::height(int pathLines) {
    const double card = 2 * kPad + kHeader + kCardSpacing + kWhat + pathLines * (kCardSpacing + kPath) + kCardSpacing + kFooter;
    return static_cast<int>(card + kCardShadow + gap);
}

QRectF HistoryCard::face(const QRectF& row) {
    return QRectF(row.left() + margin, row.top(), std::max(0.0, row.width() - 2 * margin - kCardShadow),
                  row.height() - gap - kCardShadow);
}

QRectF HistoryCard::undoRect(const QRectF& row) {
    const QRectF f = face(row);
    const ButtonMetrics m = buttonMetrics(true);
    const double h = kFooter - m.shadow;
    return QRectF(f.right() - kPad - m.shadow - undoWidth(), f.bottom() - kPad - kFooter, undoWidth(), h);
}

void HistoryCard::paint(QPainter& p, const QRectF& row, const HistoryBatch& batch, const QStringList& pathLines) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    const QRectF f = face(row);
    paintBrutalCard(p, f, Ink::Name::paper, 8, 2.5, 3);
    const QRectF c = f.adjusted(kPad, kPad, -kPad, -kPad);
    p.setPen(Qt::black);
    double y = c.top();

    const QFont display = Typeface::display(18);
    const QString bytes = batch.bytes != 0 ? formatBytes(batch.bytes) : QString();
    const TabularDigits figures{QFontMetricsF(display)};
    const double bytesWidth = figures.width(bytes);
    p.setFont(display);
    figures.drawIn(p, QRectF(c.left(), y, c.width(), kHeader), Qt::AlignRight | Qt::AlignBottom, bytes);
    p.setFont(Typeface::heavy(13));
    p.drawText(QRectF(c.left(), y, std::max(0.0, c.width() - bytesWidth - 8), kHeader - 2),
               Qt::AlignLeft | Qt::AlignBottom | Qt::TextSingleLine, HistoryTexts::date(batch));
    y += kHeader + kCardSpacing;

    const QFont body = Typeface::body(12);
    p.setFont(body);
    p.drawText(QRectF(c.left(), y, c.width(), kWhat), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               QFontMetricsF(body).elidedText(HistoryTexts::what(batch), Qt::ElideRight, c.width()));
    y += kWhat;

    const QFont light = Typeface::light(10);
    p.setFont(light);
    for (const QString& line : pathLines) {
        y += kCardSpacing;
        p.drawText(QRectF(c.left(), y, c.width(), kPath), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   QFontMetricsF(light).elidedText(line, Qt::ElideMiddle, c.width()));
        y += kPath;
    }
    y += kCardSpacing;

    double statusRight = c.right();
    if (batch.undoable >= 1) {
        const QRectF button = undoRect(row);
        const ButtonMetrics m = buttonMetrics(true);
        paintBrutalCard(p, button, Ink::Name::lilac, m.radius, m.border, m.shadow);
        p.setFont(Typeface::heavy(m.fontSize));
        p.setPen(Painting::color(labelColor(Ink::Name::lilac, std::nullopt)));
        p.drawText(button, Qt::AlignCenter | Qt::TextSingleLine, undoText());
        p.setPen(Qt::black);
        statusRight = button.left() - 8;
    }
    const QFont status = Typeface::light(11);
    p.setFont(status);
    const QRectF statusRect(c.left(), y, std::max(0.0, statusRight - c.left()), kFooter);
    p.drawText(statusRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               QFontMetricsF(status).elidedText(HistoryTexts::status(batch), Qt::ElideRight, statusRect.width()));
    p.restore();
}

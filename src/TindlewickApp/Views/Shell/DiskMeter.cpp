/*
 * Paints a fixed-size card from the model's state. A change to one of the four fields it shows
 * leads to refresh, which sets the tooltip and schedules a repaint; paintEvent then reads the
 * state afresh, so no figures are cached here. A running scan takes an early branch with counts
 * and stripes, otherwise the card shows free and total space, the usage bar and the volume line.
 * Both branches share the row rectangles laid out around usageBar.
 */
#include "Shell/DiskMeter.h"

#include "Shell/ShellLogic.h"
#include "widgets/Symbols.h"

#include "Model/AppModel.h"
#include "core/FormatBytes.h"
#include "core/Style.h"
#include "widgets/Painting.h"
#include "widgets/StripedBar.h"
#include "widgets/TabularDigits.h"
#include "widgets/Typeface.h"

#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>

using Field = AppState::Field;

DiskMeter::DiskMeter(AppModel& model, QString volumeLine, QWidget* parent)
    : QAbstractButton(parent), model_(model), volumeLine_(std::move(volumeLine)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    connect(&model_, &AppModel::changed, this, [this](Field f) {
        if (f == Field::volumeTotal || f == Field::volumeFree || f == Field::scanning || f == Field::progress) refresh();
    });
    // Sets the tooltip for the state found at construction, before any change is signalled.
    refresh();
}

void DiskMeter::refresh() {
    setToolTip(model_.state().scanning ? QString::fromUtf8("Scan in progress…")
                                       : "Pink is used space, green is free. Updates live. Click to reconcile.");
    update();
}

// The extra 4 pixels hold the shadow of 3.5, which falls outside the face; the widget is thus 224
// x 56.
QSize DiskMeter::sizeHint() const { return face + QSize(4, 4); }

// Insetting the 220 x 52 face gives an inner area from (8, 6) to (212, 46), so the bar starts at
// (8, 24) and is 204 x 10. paintEvent places the last row from this rectangle, so moving the bar
// moves that row too.
QRectF DiskMeter::usageBar() const {
    const QRectF inner = QRectF(QPointF(0, 0), QSizeF(face)).adjusted(8, 6, -8, -6);
    return QRectF(inner.left(), inner.top() + 18, inner.width(), 10);
}

namespace {
// Figures in the painter's font, in digits of equal width: the numbers keep their place as they change.
TabularDigits figures(const QPainter& p) { return TabularDigits(QFontMetricsF(p.font())); }
} // namespace

void DiskMeter::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QRectF card(QPointF(0, 0), QSizeF(face));
    paintBrutalCard(p, card, Ink::Name::paper, 0, 2.5, shadow);
    if (hasFocus()) Painting::focusMark(p, card.adjusted(3.5, 3.5, -3.5, -3.5), 0);
    const QRectF inner = card.adjusted(8, 6, -8, -6);
    const QColor black = Painting::color(Ink::black());
    const auto& s = model_.state();
    const QRectF firstRow(inner.left(), inner.top() - 1, inner.width(), 17);
    const QRectF bar = usageBar();
    const QRectF lastRow(inner.left(), bar.bottom() + 1, inner.width(), inner.bottom() + 2 - bar.bottom() - 1);
    if (s.scanning) {
        p.setPen(Qt::black);
        p.setFont(Typeface::heavy(12));
        p.drawText(firstRow, Qt::AlignLeft | Qt::AlignVCenter, QString::fromUtf8("Scanning…"));
        p.setFont(Typeface::body(11));
        // Progress can still be empty while a scan is running, so both figures have a text to
        // stand in for them.
        figures(p).drawIn(p, firstRow, Qt::AlignRight | Qt::AlignVCenter,
                          s.progress ? QLocale().toString(qulonglong(s.progress->files)) + " files" : QString("Warming up"));
        // This StripedBar is never shown: it is sized like the bar and draws through this painter.
        // The translation puts its own origin at the bar's corner and is undone before the last
        // row is drawn.
        StripedBar stripes;
        stripes.resize(bar.size().toSize());
        p.save();
        p.translate(bar.topLeft());
        stripes.paintFrame(p, 0);
        p.restore();
        p.setPen(Painting::color(Ink::black(), 0.7));
        p.setFont(Typeface::light(10));
        figures(p).drawIn(p, lastRow, Qt::AlignLeft | Qt::AlignVCenter,
                          s.progress ? formatBytes(s.progress->bytes) : QString("Starting scanner"));
        return;
    }
    const QString total = "of " + formatBytes(s.volumeTotal);
    p.setFont(Typeface::light(11));
    // figures takes its metrics from the painter's current font, so the font must be set first and
    // stay the same until the total is drawn.
    const double totalWidth = figures(p).width(total);
    const QRectF symbol(firstRow.right() - 11, firstRow.center().y() - 5.5, 11, 11);
    Symbols::paint(p, QStringLiteral("questionmark.circle.fill"), symbol, Qt::black, QFont::Black);
    const QRectF totalRect(symbol.left() - 4 - totalWidth, firstRow.top(), totalWidth, firstRow.height());
    p.setPen(Qt::black);
    figures(p).drawIn(p, totalRect, Qt::AlignLeft | Qt::AlignBottom, total);
    // The free figure shrinks to 80 % before it would run into the total.
    const QString free = formatBytes(s.volumeFree) + " free";
    QFont big = Typeface::display(18);
    // The first row is filled from the right: symbol, total, then what is left for the free
    // figure. A total 60 wide starts at 201 - 4 - 60 = 137, which leaves 137 - 8 - 4 = 125.
    const double room = totalRect.left() - inner.left() - 4;
    if (TabularDigits(QFontMetricsF(big)).width(free) > room) big = Typeface::display(18 * 0.8);
    p.setFont(big);
    figures(p).drawIn(p, QRectF(inner.left(), firstRow.top(), room, firstRow.height() + 2), Qt::AlignLeft | Qt::AlignBottom,
                      free);

    const double used = ShellLogic::usedShare(s.volumeTotal, s.volumeFree);
    p.save();
    p.setClipRect(bar);
    // Order matters: mint fills the whole bar, pink covers the used share from the left and the
    // marker goes on top. A share of 0.25 makes 51 of the 204 pixels pink. The clip keeps the
    // marker within the bar.
    p.fillRect(bar, Painting::color(Ink::mint()));
    p.fillRect(QRectF(bar.left(), bar.top(), bar.width() * used, bar.height()), Painting::color(Ink::pink()));
    p.fillRect(QRectF(bar.left() + ShellLogic::markerX(bar.width(), used), bar.top(), 3, bar.height()), black);
    p.restore();
    Painting::strokeInside(p, bar, 0, Style::borderWidth(2.5), black);

    p.setPen(Painting::color(Ink::black(), 0.6));
    p.setFont(Typeface::light(10));
    p.drawText(lastRow, Qt::AlignLeft | Qt::AlignVCenter, volumeLine_);
}

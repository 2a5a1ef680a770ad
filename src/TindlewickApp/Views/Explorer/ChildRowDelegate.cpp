/*
 * Lays out, paints and explains one listing row. geometry() splits the row into cells and marks()
 * places the small icons after the name; paint() and helpEvent() both go through these two, so a
 * tooltip answers exactly where its mark was drawn. The entry comes from the rows model by row
 * number, while its verdict and the selection are read from the application state by entry id at
 * each call, so a repaint is enough to show a change in either.
 */
#include "Explorer/ChildRowDelegate.h"

#include "Explorer/CategoryIcon.h"
#include "Explorer/EntryRowsModel.h"
#include "widgets/Symbols.h"
#include "widgets/TabularDigits.h"
#include "Common/FormatMediumDate.h"
#include "Model/AppModel.h"
#include "widgets/RowBackground.h"
#include "Common/RowLook.h"
#include "Common/TierDot.h"
#include "core/FormatBytes.h"
#include "widgets/Typeface.h"

#include <QAbstractItemView>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

namespace {
// Each mark takes its side plus the gap before it, so 15 pixels are reserved per mark.
constexpr double kMark = 10;
constexpr double kMarkGap = 5;

// An id without a verdict yields nullopt, which paints as a grey dot and a neutral tile and gives
// no dot tooltip.
std::optional<Classification> classificationIn(const AppModel& model, int64_t id) {
    const auto& tiers = model.state().tiers;
    auto it = tiers.find(id);
    if (it == tiers.end()) return std::nullopt;
    return it->second;
}
} // namespace

ChildRowDelegate::ChildRowDelegate(const AppModel& model, const EntryRowsModel& rows, QObject* parent)
    : QStyledItemDelegate(parent), model_(model), rows_(rows) {}

ChildRowDelegate::Geometry ChildRowDelegate::geometry(const QRectF& row) {
    const QRectF c = RowBackground::content(row);
    Geometry g;
    const double cy = c.center().y();
    g.dot = QRectF(c.left(), cy - 7, 14, 14);
    g.icon = QRectF(g.dot.right() + spacing, cy - 11, 22, 22);
    const double nameLeft = g.icon.right() + spacing;
    // Columns from the right edge: the date, the items, the size; the name gets the rest, and the columns
    // give way, last first, while it would get less than its least.
    const int widths[] = {sizeWidth, itemsWidth, modifiedWidth};
    // The name starts 52 pixels into the content (14 + 8 + 22 + 8). With content 350 wide, three
    // columns would leave it 62, so the date goes; two leave 150, which meets the least of 120.
    // Once no column is left, the name takes what remains, even below 120.
    int kept = 3;
    const auto nameRoom = [&](int columns) {
        double used = 0;
        for (int i = 0; i < columns; ++i) used += widths[i] + spacing;
        return c.right() - used - nameLeft;
    };
    while (kept > 0 && nameRoom(kept) < nameLeast) --kept;
    double right = c.right();
    QRectF* cells[] = {&g.size, &g.items, &g.modified};
    // Cells are placed from the right edge inwards. A dropped column gets zero width and does not
    // move the edge, so its neighbour slides right; paint() and the list header test isEmpty() to
    // leave it out.
    for (int i = 2; i >= 0; --i) {
        if (i >= kept) {
            *cells[i] = QRectF(right, c.top(), 0, c.height());
            continue;
        }
        *cells[i] = QRectF(right - widths[i], c.top(), widths[i], c.height());
        right = cells[i]->left() - spacing;
    }
    const double nameRight = kept > 0 ? g.size.left() - spacing : c.right();
    g.name = QRectF(nameLeft, c.top(), std::max(0.0, nameRight - nameLeft), c.height());
    return g;
}

ChildRowDelegate::Marks ChildRowDelegate::marks(const QRectF& nameRect, const QModelIndex& index) const {
    const EntryInfo& e = rows_.at(index.row());
    const int count = (e.err != 0) + (e.skipKind != 0);
    const double marksWidth = count * (kMark + kMarkGap);
    const QFontMetricsF fm(Typeface::body(12));
    // The marks follow the text directly but stay inside the name cell. In a cell 150 wide with
    // one mark, a name 200 wide is capped at 135, so the mark spans 140 to 150.
    const double textWidth = std::min(fm.horizontalAdvance(RowLook::decoded(e.name)), nameRect.width() - marksWidth);
    double x = nameRect.left() + std::max(0.0, textWidth) + kMarkGap;
    const double y = nameRect.center().y() - kMark / 2;
    Marks m;
    if (e.err != 0) {
        m.lock = QRectF(x, y, kMark, kMark);
        x += kMark + kMarkGap;
    }
    if (e.skipKind != 0) m.eye = QRectF(x, y, kMark, kMark);
    return m;
}

void ChildRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const EntryInfo& e = rows_.at(index.row());
    // The highlight follows the selected entry's id, not the view's own selection, so it stays
    // with the entry when sorting moves its row.
    const auto& selected = model_.state().selected;
    const QRectF row = option.rect;
    RowBackground::paint(*p, row, selected && selected->id == e.id, option.state & QStyle::State_MouseOver);

    const Geometry g = geometry(row);
    const std::optional<Classification> c = classificationIn(model_, e.id);
    TierDot::paint(*p, g.dot, c);
    CategoryIcon::paint(*p, g.icon, RowLook::iconName(e), RowLook::iconColor(c));

    p->save();
    p->setPen(Qt::black);
    const Marks m = marks(g.name, index);
    const double marksWidth = (e.err != 0) * (kMark + kMarkGap) + (e.skipKind != 0) * (kMark + kMarkGap);
    const QFont body = Typeface::body(12);
    p->setFont(body);
    // The same room marks() reserves is kept free here, so the elided name cannot run under the
    // icons.
    const QRectF nameText(g.name.left(), g.name.top(), std::max(0.0, g.name.width() - marksWidth), g.name.height());
    p->drawText(nameText, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                QFontMetricsF(body).elidedText(RowLook::decoded(e.name), Qt::ElideMiddle, nameText.width()));
    if (!m.lock.isEmpty()) Symbols::paint(*p, QStringLiteral("lock.fill"), m.lock, Qt::black);
    if (!m.eye.isEmpty()) Symbols::paint(*p, QStringLiteral("eye.slash.fill"), m.eye, Qt::black);

    p->setFont(Typeface::heavy(12));
    if (!g.size.isEmpty())
        TabularDigits(QFontMetricsF(p->font())).drawIn(*p, g.size, Qt::AlignRight | Qt::AlignVCenter, formatBytes(e.totalAlloc));
    p->setFont(Typeface::light(11));
    if (!g.items.isEmpty())
        TabularDigits(QFontMetricsF(p->font())).drawIn(*p, g.items, Qt::AlignRight | Qt::AlignVCenter, RowLook::itemsText(e));
    if (!g.modified.isEmpty())
        p->drawText(g.modified, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, formatMediumDate(e.mtime));
    p->restore();
}

// Width 0 asks for no horizontal room; geometry() fits the columns to whatever width the row is
// given.
QSize ChildRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const { return QSize(0, rowHeight); }

bool ChildRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) {
    if (!event || event->type() != QEvent::ToolTip || !index.isValid()) return false;
    const EntryInfo& e = rows_.at(index.row());
    const Geometry g = geometry(option.rect);
    const Marks m = marks(g.name, index);
    QString tip;
    // A mark that is not shown has an empty rectangle, which contains no point, so it cannot be
    // hit.
    if (g.dot.contains(event->pos())) {
        const auto c = classificationIn(model_, e.id);
        tip = RowLook::verdictTooltip(c);
    } else if (m.lock.contains(event->pos())) {
        tip = RowLook::unreadableTooltip(e.err);
    } else if (m.eye.contains(event->pos())) {
        tip = QStringLiteral("Not scanned");
    }
    if (tip.isEmpty()) {
        QToolTip::hideText();
    } else {
        QToolTip::showText(event->globalPos(), tip, view);
    }
    // A tooltip request on a valid row counts as handled even without a text, since hiding the
    // previous tip is then the answer.
    return true;
}

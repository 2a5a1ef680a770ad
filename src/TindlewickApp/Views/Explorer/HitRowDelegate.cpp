/*
 * Paints a search hit directly from the rows model, by row number, rather than through data(). The
 * highlight compares entry ids with the application state's selection, not with the view's own, so
 * it follows the state even when the view's current row differs.
 */
#include "Explorer/HitRowDelegate.h"

#include "Explorer/CategoryIcon.h"
#include "Explorer/EntryRowsModel.h"
#include "Model/AppModel.h"
#include "widgets/RowBackground.h"
#include "Common/RowLook.h"
#include "core/FormatBytes.h"
#include "widgets/Typeface.h"
#include "widgets/TabularDigits.h"

#include <QFontMetricsF>
#include <QPainter>

HitRowDelegate::HitRowDelegate(const AppModel& model, const EntryRowsModel& rows, QObject* parent)
    : QStyledItemDelegate(parent), model_(model), rows_(rows) {}

void HitRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const EntryInfo& e = rows_.at(index.row());
    const auto& selected = model_.state().selected;
    RowBackground::paint(*p, option.rect, selected && selected->id == e.id, option.state & QStyle::State_MouseOver);

    const QRectF c = RowBackground::content(option.rect);
    const QRectF line1(c.left(), c.top(), c.width(), CategoryIcon::size);
    // The second line takes the height left under the icon, less a gap of 2.
    const QRectF line2(c.left(), line1.bottom() + 2, c.width(), c.bottom() - line1.bottom() - 2);
    CategoryIcon::paint(*p, QRectF(c.left(), c.top(), CategoryIcon::size, CategoryIcon::size), RowLook::hitIconName(e),
                        Ink::Name::hover);

    p->save();
    p->setPen(Qt::black);
    const QFont heavy = Typeface::heavy(12);
    const QString size = formatBytes(e.totalAlloc);
    const TabularDigits figures{QFontMetricsF(heavy)};
    const double sizeWidth = figures.width(size);
    const double nameLeft = c.left() + CategoryIcon::size + 8;
    // The size is measured first and the name gets the rest, less a gap of 8. With the content's
    // right edge at 210, a size 50 wide and nameLeft at 40, the name gets 112. The clamp gives a
    // narrow row an empty name area instead of a negative width.
    const QRectF name(nameLeft, line1.top(), std::max(0.0, c.right() - sizeWidth - 8 - nameLeft), line1.height());
    const QFont body = Typeface::body(12);
    p->setFont(body);
    p->drawText(name, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                QFontMetricsF(body).elidedText(RowLook::decoded(e.name), Qt::ElideMiddle, name.width()));
    p->setFont(heavy);
    figures.drawIn(*p, line1, Qt::AlignRight | Qt::AlignVCenter, size);
    const QFont light = Typeface::light(10);
    p->setFont(light);
    // Cutting at the left keeps the end of the path, the folders nearest the hit.
    p->drawText(line2, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                QFontMetricsF(light).elidedText(RowLook::decoded(RowLook::parentPath(rows_.pathAt(index.row()))),
                                                Qt::ElideLeft, line2.width()));
    p->restore();
}

// The height is the same for every row, as a view with uniform item sizes needs; the width of 0
// asks for no horizontal room.
QSize HitRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const { return QSize(0, rowHeight); }

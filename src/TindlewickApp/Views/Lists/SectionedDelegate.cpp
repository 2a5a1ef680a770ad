/*
 * Connects the view's flat rows to a source that thinks in sections and items. Each call looks the
 * index up in the row table, then passes the section and item on to the source. Heights depend on
 * the width set beforehand, so the list sets it before laying out.
 */
#include "Lists/SectionedDelegate.h"

#include "Lists/SectionedRowsModel.h"
#include "Lists/SectionedSource.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

SectionedDelegate::SectionedDelegate(const SectionedRowsModel& rows, QObject* parent)
    : QStyledItemDelegate(parent), rows_(rows) {}

void SectionedDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    if (!source_ || !index.isValid() || index.row() >= rows_.size()) return;
    const auto& r = rows_.at(index.row());
    if (r.isLeading()) return;
    // Saved and restored so that pens, clips or fonts a source sets don't carry over to the next
    // row.
    p->save();
    if (r.isHeader()) source_->paintHeader(*p, option.rect, r.section);
    else source_->paintItem(*p, option.rect, r.section, r.item, option.state & QStyle::State_MouseOver);
    p->restore();
}

// A negative height for width means the widget has none to give, and the size hint is used.
int SectionedDelegate::leadingHeight(const QWidget& leading, int width) {
    const int h = leading.hasHeightForWidth() ? leading.heightForWidth(width) : -1;
    return h >= 0 ? h : leading.sizeHint().height();
}

QSize SectionedDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    if (!index.isValid() || index.row() >= rows_.size()) return QSize(0, 0);
    const auto& r = rows_.at(index.row());
    // Answered before the source is checked, so the leading widget has its place even without one.
    // Hiding the widget folds its row to 0.
    if (r.isLeading()) return QSize(0, leading_ && !leading_->isHidden() ? leadingHeight(*leading_, width_) : 0);
    if (!source_) return QSize(0, 0);
    return QSize(0, r.isHeader() ? source_->headerHeight(r.section) : source_->itemHeight(r.section, r.item, width_));
}

bool SectionedDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) {
    if (!event || event->type() != QEvent::ToolTip || !source_ || !index.isValid()) return false;
    const auto& r = rows_.at(index.row());
    QString tip;
    if (r.isItem()) {
        const QRectF row = option.rect;
        // The source gets the position relative to the row's corner: y 130 in a row starting at
        // 100 becomes 30.
        tip = source_->toolTip(r.section, r.item, QPointF(event->pos()) - row.topLeft(), row);
    }
    // An empty tip hides the one still showing from another row.
    if (tip.isEmpty()) QToolTip::hideText();
    else QToolTip::showText(event->globalPos(), tip, view);
    return true;
}

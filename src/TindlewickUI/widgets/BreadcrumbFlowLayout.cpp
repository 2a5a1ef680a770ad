/*
 * Arranges items in wrapping rows by handing their size hints to FlowGeometry, which measures them
 * for the height and size hints and places them for setGeometry(). Items that report themselves
 * empty are left out of both. The layout owns its items until takeAt() hands one to the caller,
 * and adding or taking an item invalidates the layout.
 */
#include "widgets/BreadcrumbFlowLayout.h"

#include "core/FlowGeometry.h"

#include <cmath>
#include <limits>

BreadcrumbFlowLayout::BreadcrumbFlowLayout(double horizontalSpacing, double verticalSpacing, QWidget* parent)
    : QLayout(parent), hSpacing_(horizontalSpacing), vSpacing_(verticalSpacing) {
    setContentsMargins(0, 0, 0, 0);
}

// Ends when takeAt(0) returns null for the emptied list.
BreadcrumbFlowLayout::~BreadcrumbFlowLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void BreadcrumbFlowLayout::addItem(QLayoutItem* item) {
    items_.append(item);
    invalidate();
}

QLayoutItem* BreadcrumbFlowLayout::itemAt(int index) const {
    return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem* BreadcrumbFlowLayout::takeAt(int index) {
    if (index < 0 || index >= items_.size()) return nullptr;
    QLayoutItem* item = items_.takeAt(index);
    invalidate();
    return item;
}

std::vector<QSizeF> BreadcrumbFlowLayout::sizes() const {
    std::vector<QSizeF> out;
    out.reserve(size_t(items_.size()));
    for (QLayoutItem* item : items_)
        if (!item->isEmpty()) out.emplace_back(item->sizeHint());
    return out;
}

int BreadcrumbFlowLayout::heightForWidth(int width) const {
    const QMargins m = contentsMargins();
    // The side margins come off the width before measuring, and the top and bottom ones are added
    // to the result.
    const QSizeF s = FlowGeometry::flowMeasure(sizes(), width - m.left() - m.right(), hSpacing_, vSpacing_);
    // Rounded up so the last row is not cut: 40.2 becomes 41.
    return int(std::ceil(s.height())) + m.top() + m.bottom();
}

QSize BreadcrumbFlowLayout::sizeHint() const {
    const QMargins m = contentsMargins();
    // With infinite width nothing has to wrap, so this asks for one row.
    const QSizeF s = FlowGeometry::flowMeasure(sizes(), std::numeric_limits<double>::infinity(), hSpacing_, vSpacing_);
    return QSize(int(std::ceil(s.width())) + m.left() + m.right(), int(std::ceil(s.height())) + m.top() + m.bottom());
}

QSize BreadcrumbFlowLayout::minimumSize() const {
    // As narrow as the widest crumb: the rest wraps.
    QSize widest;
    // Width and height grow separately: 80 × 20 and 50 × 30 give 80 × 30.
    for (const QSizeF& s : sizes()) widest = widest.expandedTo(s.toSize());
    const QMargins m = contentsMargins();
    return widest + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void BreadcrumbFlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    const QRectF inner = QRectF(rect).marginsRemoved(QMarginsF(contentsMargins()));
    std::vector<QLayoutItem*> shown;
    // The same test and order as in sizes(), so that shown[i], s[i] and at[i] belong to the same
    // item.
    for (QLayoutItem* item : items_)
        if (!item->isEmpty()) shown.push_back(item);
    const std::vector<QSizeF> s = sizes();
    const std::vector<QPointF> at = FlowGeometry::flowPlace(s, inner, hSpacing_, vSpacing_);
    for (size_t i = 0; i < shown.size(); ++i)
        shown[i]->setGeometry(QRect(at[i].toPoint(), s[i].toSize()));
}

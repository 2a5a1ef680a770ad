/*
 * Configures the list view and draws the focus mark over its rows. The mark depends on hasFocus(),
 * so both focus handlers repaint the viewport to make it appear or go.
 */
#include "Explorer/EntryListView.h"

#include "widgets/Painting.h"

#include <QPainter>

EntryListView::EntryListView(QWidget* parent) : QListView(parent) {
    setUniformItemSizes(true);
    setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
}

void EntryListView::paintEvent(QPaintEvent* event) {
    // The rows are painted first; the mark would otherwise be covered by delegates that fill their
    // whole row.
    QListView::paintEvent(event);
    if (!hasFocus()) return;
    QPainter p(viewport());
    const QModelIndex current = currentIndex();
    const QRect row = current.isValid() ? visualRect(current) : viewport()->rect();
    Painting::focusMark(p, QRectF(row).adjusted(2.5, 2.5, -2.5, -2.5), 4);
}

void EntryListView::focusInEvent(QFocusEvent* event) {
    QListView::focusInEvent(event);
    viewport()->update();
}

void EntryListView::focusOutEvent(QFocusEvent* event) {
    QListView::focusOutEvent(event);
    viewport()->update();
}

#include "Lists/SectionedList.h"

#include "Lists/SectionedDelegate.h"
#include "Lists/SectionedRowsModel.h"
#include "Lists/SectionedSource.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

SectionedList::SectionedList(QWidget* parent)
    : QListView(parent), rows_(new SectionedRowsModel(this)), delegate_(new SectionedDelegate(*rows_, this)) {
    setModel(rows_);
    setItemDelegate(delegate_);
    setUniformItemSizes(false);
    setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::NoFocus);
    verticalScrollBar()->setSingleStep(24);
    QPalette pal = viewport()->palette();
    pal.setColor(QPalette::Base, Qt::white);
    viewport()->setPalette(pal);
}

SectionedList::~SectionedList() = default;

void SectionedList::setSource(SectionedSource* source) {
    source_ = source;
    delegate_->setSource(source);
    rebuild();
}

void SectionedList::rebuild() {
    // The row at the top and how far it has scrolled out, to find it again in the new table. The keys are
    // those read at the last rebuild: the source's data may already be the new list.
    std::string topKey;
    int topOffset = 0;
    const int oldValue = verticalScrollBar()->value();
    if (source_ && rows_->size() > 0) {
        const QModelIndex top = indexAt(QPoint(1, 1));
        if (top.isValid()) {
            topKey = rows_->key(top.row());
            topOffset = visualRect(top).top();
        }
    }
    rows_->rebuild(source_);
    doItemsLayout();
    int value = oldValue;
    if (!topKey.empty()) {
        for (int r = 0; r < rows_->size(); ++r) {
            if (rows_->key(r) != topKey) continue;
            value = rectForIndex(rows_->index(r)).top() - topOffset;
            break;
        }
    }
    verticalScrollBar()->setValue(value);
    viewport()->update();
}

void SectionedList::refresh() { viewport()->update(); }

void SectionedList::refreshKeys(const std::vector<std::string>& keys) {
    const QModelIndex first = indexAt(QPoint(1, 0));
    if (!first.isValid()) return;
    const int height = viewport()->height();
    for (int r = first.row(); r < rows_->size(); ++r) {
        const QRect rect = visualRect(rows_->index(r));
        if (rect.top() >= height) break;
        if (std::find(keys.begin(), keys.end(), rows_->key(r)) != keys.end()) viewport()->update(rect);
    }
    // The pinned header covers the top rows: paint it over them again.
    const QRect pinned = pinnedRect();
    if (!pinned.isEmpty()) viewport()->update(pinned);
}

void SectionedList::setOverlay(QWidget* overlay) {
    if (overlay_ && overlay_ != overlay) overlay_->deleteLater();
    overlay_ = overlay;
    if (overlay_) {
        overlay_->setParent(this);
        overlay_->setAttribute(Qt::WA_TransparentForMouseEvents);
        overlay_->show();
        overlay_->raise();
        placeOverlay();
    }
}

void SectionedList::placeOverlay() {
    if (!overlay_) return;
    const QSize size = overlay_->sizeHint();
    overlay_->setGeometry(QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size));
}

void SectionedList::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    placeOverlay();
}

int SectionedList::pinnedSection() const {
    if (!source_ || rows_->size() == 0) return -1;
    const QModelIndex top = indexAt(QPoint(1, 0));
    if (!top.isValid()) return -1;
    const int section = rows_->at(top.row()).section;
    return source_->headerHeight(section) > 0 ? section : -1;
}

QRect SectionedList::pinnedRect() const {
    const int section = pinnedSection();
    if (section < 0) return {};
    const int height = source_->headerHeight(section);
    int y = 0;
    // The next section's header pushes this one up as it reaches the top.
    for (int next = section + 1; next < source_->sectionCount(); ++next) {
        const int row = rows_->headerRow(next);
        if (row < 0) continue;
        y = std::min(0, visualRect(rows_->index(row)).top() - height);
        break;
    }
    return QRect(0, y, viewport()->width(), height);
}

void SectionedList::paintEvent(QPaintEvent* event) {
    QListView::paintEvent(event);
    const int section = pinnedSection();
    if (section < 0) return;
    QPainter p(viewport());
    source_->paintHeader(p, pinnedRect(), section);
}

void SectionedList::mousePressEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    pressedRow_ = index.isValid() && !pinnedRect().contains(event->position().toPoint()) ? index.row() : -1;
    QListView::mousePressEvent(event);
}

void SectionedList::mouseReleaseEvent(QMouseEvent* event) {
    QListView::mouseReleaseEvent(event);
    const QPoint pos = event->position().toPoint();
    const QModelIndex index = indexAt(pos);
    const int pressed = pressedRow_;
    pressedRow_ = -1;
    if (event->button() != Qt::LeftButton || !source_ || !index.isValid() || index.row() != pressed) return;
    if (pinnedRect().contains(pos)) return;
    const auto r = rows_->at(index.row());
    if (r.isHeader()) return;
    const QRectF row = visualRect(index);
    source_->clicked(r.section, r.item, QPointF(pos) - row.topLeft(), row);
}

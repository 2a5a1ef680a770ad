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

SectionedList::TopRow SectionedList::topRow() const {
    TopRow top;
    top.value = verticalScrollBar()->value();
    if (rows_->size() == 0) return top;
    const QModelIndex index = indexAt(QPoint(1, 1));
    if (!index.isValid()) return top;
    top.key = rows_->key(index.row());
    top.offset = visualRect(index).top();
    return top;
}

void SectionedList::layOutKeeping(const TopRow& top) {
    delegate_->setWidth(viewport()->width());
    doItemsLayout();
    int value = top.value;
    if (!top.key.empty()) {
        for (int r = 0; r < rows_->size(); ++r) {
            if (rows_->key(r) != top.key) continue;
            value = rectForIndex(rows_->index(r)).top() - top.offset;
            break;
        }
    }
    verticalScrollBar()->setValue(value);
    placeLeading();
    viewport()->update();
}

void SectionedList::rebuild() {
    // The source's data may already be the new list: the top row is found by the keys of the last rebuild.
    const TopRow top = topRow();
    rows_->rebuild(source_, leading_ != nullptr);
    layOutKeeping(top);
}

void SectionedList::relayout() { layOutKeeping(topRow()); }

void SectionedList::setLeadingWidget(QWidget* leading) {
    if (leading_ == leading) return;
    if (leading_) {
        leading_->removeEventFilter(this);
        leading_->deleteLater();
    }
    leading_ = leading;
    delegate_->setLeading(leading_);
    if (leading_) {
        leading_->setParent(viewport());
        leading_->installEventFilter(this);
        leading_->show();
    }
    rebuild();
}

void SectionedList::placeLeading() {
    if (!leading_ || rows_->size() == 0 || !rows_->at(0).isLeading()) return;
    // The height the rows were laid out for: a row's rectangle takes its height from the delegate each time
    // it is asked, the rows below keep their places until the next layout.
    const QRect row = visualRect(rows_->index(0));
    const int height = rows_->size() > 1 ? visualRect(rows_->index(1)).top() - row.top() : row.height();
    leading_->setGeometry(0, row.top(), viewport()->width(), height);
}

void SectionedList::updateGeometries() {
    QListView::updateGeometries();
    placeLeading();
}

bool SectionedList::eventFilter(QObject* watched, QEvent* event) {
    // The leading widget's contents changed (a notice shown, hidden or reworded): its row takes its new height.
    if (watched == leading_ && event->type() == QEvent::LayoutRequest && rows_->size() > 0 &&
        rows_->at(0).isLeading()) {
        const int height = SectionedDelegate::leadingHeight(*leading_, viewport()->width());
        if (height != leading_->height()) relayout();
    }
    return QListView::eventFilter(watched, event);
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
    // Rows with wrapping text take a new height at a new width.
    if (viewport()->width() != delegate_->width()) relayout();
    placeOverlay();
}

void SectionedList::scrollContentsBy(int dx, int dy) {
    const QRect before = pinnedRect();
    QListView::scrollContentsBy(dx, dy);
    placeLeading();
    if (dy == 0) return;
    // Scrolling moves the painted pixels, the pinned header with them, and repaints only the strip that
    // came into view: the header's place at the top, and wherever its old pixels went, are painted anew.
    const QRect after = pinnedRect();
    viewport()->update(before.translated(0, dy).united(after).united(before));
}

int SectionedList::pinnedSection() const {
    if (!source_ || rows_->size() == 0) return -1;
    const QModelIndex top = indexAt(QPoint(1, 0));
    if (!top.isValid() || rows_->at(top.row()).isLeading()) return -1;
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
    if (!r.isItem()) return;
    const QRectF row = visualRect(index);
    source_->clicked(r.section, r.item, QPointF(pos) - row.topLeft(), row);
}

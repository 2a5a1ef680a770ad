/*
 * Shows the current folder as a treemap and turns mouse input into hover, selection and
 * navigation. Model changes and resizes queue a rebuild, which lays the cells out again only when
 * its key of size, folder, generation and data version differs. Painting, hit tests and hover all
 * work on the resulting cells_. Clicks only call the model; the new look comes back through its
 * changed signal.
 */
#include "TreemapArea.h"

#include "IndexTreemapSource.h"
#include "Model/AppModel.h"
#include "RowLook.h"
#include "TreemapBuilder.h"
#include "TreemapGeometry.h"
#include "core/FormatBytes.h"
#include "core/Style.h"
#include "widgets/Painting.h"
#include "widgets/Typeface.h"

#include <QDateTime>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>

TreemapArea::TreemapArea(AppModel& model, SourceFactory sources, QWidget* parent)
    : QWidget(parent), model_(model), sources_(std::move(sources)) {
    if (!sources_)
        sources_ = [](std::shared_ptr<Index> index) -> std::unique_ptr<TreemapSource> {
            return std::make_unique<IndexTreemapSource>(std::move(index));
        };
    // Without tracking, Qt sends moves only while a button is held, and hovering would go
    // unnoticed.
    setMouseTracking(true);
    // Qt then leaves the background uncleared, so paintEvent() must cover the whole dirty area
    // itself, which its white fill does.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumSize(40, 40);
    connect(&model_, &AppModel::changed, this, [this](AppState::Field f) {
        switch (f) {
        case AppState::Field::index:
        case AppState::Field::current:
        case AppState::Field::generation:
        case AppState::Field::dataVersion: scheduleRebuild(); break;
        case AppState::Field::selected: {
            const auto& s = model_.state().selected;
            const std::optional<int64_t> now = s ? std::optional<int64_t>(s->id) : std::nullopt;
            // shownSelection_ is the selection the widget last asked to have painted. Comparing
            // with it limits the repaint to two cells, the one losing the mark and the one gaining
            // it.
            if (now != shownSelection_) {
                repaintCell(shownSelection_);
                repaintCell(now);
                shownSelection_ = now;
            }
            break;
        }
        case AppState::Field::calm: update(); break;
        default: break;
        }
    });
    scheduleRebuild();
}

std::optional<TreemapCell> TreemapArea::hit(QPointF point) const { return TreemapGeometry::hitTest(cells_, point); }

// Several changes in a row share one queued rebuild. It runs from the event loop, after the code
// that made them has returned, and so reads the model's fields together.
void TreemapArea::scheduleRebuild() {
    if (rebuildQueued_) return;
    rebuildQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared first, so that a request made during the rebuild queues another.
        rebuildQueued_ = false;
        rebuildIfNeeded();
    });
}

void TreemapArea::rebuildIfNeeded() {
    const AppState& s = model_.state();
    const auto key = TreemapLayoutKey::make(size(), s.current ? std::optional<int64_t>(s.current->id) : std::nullopt,
                                            s.generation, s.dataVersion);
    if (builtKey_ && *builtKey_ == key) return;
    builtKey_ = key;
    if (s.index && s.current) {
        // The source is kept while the index stays the same object, so moving between its folders
        // does not make a new one.
        if (s.index != sourceIndex_ || !source_) {
            sourceIndex_ = s.index;
            source_ = sources_(s.index);
        }
        cells_ = TreemapBuilder::build(*source_, s.current->id, QSizeF(width(), height()));
        // The current time is passed in seconds: 1500 milliseconds become 1.5.
        tones_ = ActionTone::compute(cells_, *model_.classifier(), *source_,
                                     static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0);
    } else {
        cells_.clear();
    }
    ++builds_;
    const auto& sel = s.selected;
    // The full repaint below covers the selection too, so it counts as shown from here on.
    shownSelection_ = sel ? std::optional<int64_t>(sel->id) : std::nullopt;
    update();
}

// An id without a cell in the present layout repaints nothing.
void TreemapArea::repaintCell(std::optional<int64_t> id) {
    if (!id) return;
    for (const TreemapCell& c : cells_)
        if (c.id == *id) {
            // toAlignedRect() rounds outward, so pixels only partly covered at fractional edges
            // are repainted as well.
            update(TreemapGeometry::paintBounds(c).toAlignedRect());
            return;
        }
}

// Cells are compared by id, so moving within one cell neither repaints nor emits. The signal goes
// out last, when hover_ already holds the new cell; its path is empty over no cell or one without
// an entry.
void TreemapArea::setHover(std::optional<TreemapCell> cell) {
    const std::optional<int64_t> before = hover_ ? std::optional<int64_t>(hover_->id) : std::nullopt;
    const std::optional<int64_t> after = cell ? std::optional<int64_t>(cell->id) : std::nullopt;
    if (before == after) return;
    repaintCell(before);
    hover_ = std::move(cell);
    repaintCell(after);
    QString path;
    if (hover_ && hover_->entry) {
        auto it = tones_.paths.find(hover_->id);
        // A cell with no path in tones_ shows its entry's name instead.
        path = RowLook::decoded(it != tones_.paths.end() ? it->second : hover_->entry->name);
    }
    emit hoverChanged(hover_, path);
}

void TreemapArea::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    scheduleRebuild();
}

void TreemapArea::mouseMoveEvent(QMouseEvent* event) { setHover(hit(event->position())); }

void TreemapArea::leaveEvent(QEvent*) { setHover(std::nullopt); }

void TreemapArea::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const auto cell = hit(event->position());
    if (cell && cell->entry) model_.select(cell->entry->id);
}

void TreemapArea::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const auto cell = hit(event->position());
    // Qt delivers the first click's press before the double click, so mousePressEvent() has
    // already handled the selection.
    if (cell && cell->isFolder()) model_.navigateTo(cell->entry->id);
}

void TreemapArea::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    const QRect dirty = event->rect();
    p.fillRect(dirty, Qt::white);
    p.setClipRect(dirty);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QColor black = Painting::color(Ink::black());
    const QFont font = Typeface::heavy(10.5);
    const auto& sel = model_.state().selected;
    const auto order = TreemapGeometry::drawOrder(cells_, sel ? std::optional<int64_t>(sel->id) : std::nullopt,
                                                  hover_ ? std::optional<int64_t>(hover_->id) : std::nullopt);
    for (const auto& step : order) {
        const TreemapCell& cell = cells_[step.cell];
        // Skipped before planning, so a small repaint plans only the cells that touch it.
        if (!TreemapGeometry::paintBounds(cell).intersects(dirty)) continue;
        const TreemapCellPlan plan = TreemapGeometry::planCell(cell, step.raised, step.selected, tones_.tones, &Style::b);
        if (plan.shadow) p.fillRect(*plan.shadow, black);
        p.fillRect(plan.face, Painting::color(Ink::of(plan.fill.ink())));
        if (!plan.hatch.empty()) {
            p.save();
            // IntersectClip narrows the dirty clip instead of replacing it, and restore() brings
            // that clip back for the header and borders.
            p.setClipRect(plan.face, Qt::IntersectClip);
            p.setPen(QPen(Painting::color(Ink::black(), 0.35), plan.hatchWidth));
            for (const QLineF& line : plan.hatch) p.drawLine(line);
            p.restore();
        }
        if (plan.header) {
            p.fillRect(*plan.header, Qt::white);
            p.setPen(QPen(black, plan.headerLineWidth));
            p.drawLine(plan.headerLine);
        }
        p.setBrush(Qt::NoBrush);
        for (const auto& stroke : plan.borders) {
            p.setPen(QPen(stroke.pink ? Painting::color(Ink::pink()) : black, stroke.width, Qt::SolidLine, Qt::SquareCap,
                          Qt::MiterJoin));
            p.drawRect(plan.face);
        }
        if (plan.showLabel) {
            p.save();
            p.setClipRect(plan.labelClip, Qt::IntersectClip);
            p.setFont(font);
            p.setPen(Qt::black);
            // The huge box sets no practical limit on the text; labelClip decides where it is cut.
            p.drawText(QRectF(plan.labelOrigin, QSizeF(1e6, 1e6)), Qt::AlignLeft | Qt::AlignTop,
                       plan.text(cell.label, formatBytes(cell.bytes)));
            p.restore();
        }
    }
}

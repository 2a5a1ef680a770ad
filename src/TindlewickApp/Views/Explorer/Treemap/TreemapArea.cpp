#include "Explorer/Treemap/TreemapArea.h"

#include "Explorer/Treemap/IndexTreemapSource.h"
#include "Model/AppModel.h"
#include "Common/RowLook.h"
#include "Explorer/Treemap/TreemapBuilder.h"
#include "Explorer/Treemap/TreemapGeometry.h"
#include "core/FormatBytes.h"
#include "core/Style.h"
#include "widgets/Painting.h"
#include "widgets/Typeface.h"

#include <QDateTime>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPolygonF>
#include <QTimer>

#include <cmath>

namespace {

// A 9 x 9 tile of the remainder's hatching: the lines x + y = 0, 9 and 18, black at 35 %.
const QImage& hatchTile(double width) {
    static QImage tile;
    static double tileWidth = -1;
    static QRgb tileColor = 0;
    const QColor ink = Painting::color(Ink::black(), 0.35);
    if (tileWidth != width || tileColor != ink.rgba()) {
        tile = QImage(int(TreemapGeometry::hatchStep), int(TreemapGeometry::hatchStep), QImage::Format_ARGB32_Premultiplied);
        tile.fill(Qt::transparent);
        QPainter t(&tile);
        t.setRenderHint(QPainter::Antialiasing, true);
        t.setPen(QPen(ink, width));
        for (double k : {0.0, 9.0, 18.0}) t.drawLine(QPointF(k + 10, -10), QPointF(k - 10, 10));
        tileWidth = width;
        tileColor = ink.rgba();
    }
    return tile;
}

double fullWidth(double width) { return width; }

} // namespace

TreemapArea::TreemapArea(AppModel& model, SourceFactory sources, QWidget* parent)
    : QWidget(parent), model_(model), sources_(std::move(sources)) {
    if (!sources_)
        sources_ = [](std::shared_ptr<Index> index) -> std::unique_ptr<TreemapSource> {
            return std::make_unique<IndexTreemapSource>(std::move(index));
        };
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumSize(40, 40);
    connect(&model_, &AppModel::changed, this, [this](AppState::Field f) {
        switch (f) {
        case AppState::Field::index:
        case AppState::Field::current:
        case AppState::Field::generation:
        case AppState::Field::dataVersion:
        case AppState::Field::rulesStatus: scheduleRebuild(); break;
        case AppState::Field::selected: {
            const auto& s = model_.state().selected;
            const std::optional<int64_t> now = s ? std::optional<int64_t>(s->id) : std::nullopt;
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

void TreemapArea::scheduleRebuild() {
    if (rebuildQueued_) return;
    rebuildQueued_ = true;
    QTimer::singleShot(0, this, [this] {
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
        if (s.index != sourceIndex_ || !source_) {
            sourceIndex_ = s.index;
            source_ = sources_(s.index);
        }
        // Hundreds of small questions in a row: asked inside one read of the file, not one each.
        const Index::ReadHold hold = s.index->holdReads();
        cells_ = TreemapBuilder::build(*source_, s.current->id, QSizeF(width(), height()));
        tones_ = ActionTone::compute(cells_, *model_.classifier(), *source_,
                                     static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0);
    } else {
        cells_.clear();
    }
    ++builds_;
    // New cells: the hovered one is the cell under the pointer now, if it is over the map at all, so the
    // line below never names a cell of a folder no longer shown.
    setHover(pointer_ ? hit(*pointer_) : std::nullopt);
    const auto& sel = s.selected;
    shownSelection_ = sel ? std::optional<int64_t>(sel->id) : std::nullopt;
    update();
}

void TreemapArea::repaintCell(std::optional<int64_t> id) {
    if (!id) return;
    for (const TreemapCell& c : cells_)
        if (c.id == *id) {
            update(TreemapGeometry::paintBounds(c).toAlignedRect());
            return;
        }
}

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
        path = RowLook::decoded(it != tones_.paths.end() ? it->second : hover_->entry->name);
    }
    emit hoverChanged(hover_, path);
}

void TreemapArea::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    scheduleRebuild();
}

void TreemapArea::mouseMoveEvent(QMouseEvent* event) {
    pointer_ = event->position();
    setHover(hit(*pointer_));
}

void TreemapArea::leaveEvent(QEvent*) {
    pointer_.reset();
    setHover(std::nullopt);
}

void TreemapArea::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const auto cell = hit(event->position());
    if (cell && cell->entry) model_.select(cell->entry->id);
}

void TreemapArea::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const auto cell = hit(event->position());
    if (cell && cell->isFolder()) model_.navigateTo(cell->entry->id);
}

void TreemapArea::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    const QRect dirty = event->rect();
    p.fillRect(dirty, Qt::white);
    p.setClipRect(dirty);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QColor black = Painting::color(Ink::black());
    const bool calm = Style::calm();
    // The borders of a plan. The calm look's selection keeps its full black weight and, inside it, a white
    // ring and a fine black line instead of the pink: thinned rings in the soft pink read as a plain border
    // on the soft tier colours (red above all). Over a folder's header the band itself is the white ring and
    // the line under it the fine one: the inner rings run down the sides and along the bottom only, from
    // that line, and leave the header's text whole.
    const auto strokeBorders = [&](const TreemapCellPlan& plan, bool selected) {
        const bool calmSelection = selected && calm && !plan.borders.empty();
        p.setBrush(Qt::NoBrush);
        for (const auto& stroke : plan.borders) {
            if (stroke.pink && calmSelection) continue;
            p.setPen(QPen(stroke.pink ? Painting::color(Ink::pink()) : black, stroke.width, Qt::SolidLine,
                          Qt::SquareCap, Qt::MiterJoin));
            p.drawRect(plan.face);
        }
        if (!calmSelection) return;
        const double in = plan.borders.front().width / 2;
        const QRectF inside = plan.face.adjusted(in, in, -in, -in);
        if (!plan.header) {
            Painting::strokeInside(p, inside, 0, 3, Qt::white);
            Painting::strokeInside(p, inside.adjusted(3, 3, -3, -3), 0, 1.25, black);
            return;
        }
        // Left side, bottom and right side, a ring's width in from `inside`, open at the top.
        const double top = plan.headerLine.y1() + plan.headerLineWidth / 2;
        const auto openRing = [&](double inset, double width, const QColor& color) {
            const double l = inside.left() + inset + width / 2, r = inside.right() - inset - width / 2;
            const double b = inside.bottom() - inset - width / 2;
            if (r <= l || b <= top) return;
            p.setPen(QPen(color, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
            p.drawPolyline(QPolygonF({QPointF(l, top), QPointF(l, b), QPointF(r, b), QPointF(r, top)}));
        };
        openRing(0, 3, Qt::white);
        openRing(3, 1.25, black);
    };
    const QFont font = Typeface::heavy(10.5);
    const auto& sel = model_.state().selected;
    const auto order = TreemapGeometry::drawOrder(cells_, sel ? std::optional<int64_t>(sel->id) : std::nullopt,
                                                  hover_ ? std::optional<int64_t>(hover_->id) : std::nullopt);
    for (const auto& step : order) {
        const TreemapCell& cell = cells_[step.cell];
        if (!TreemapGeometry::paintBounds(cell).intersects(dirty)) continue;
        const TreemapCellPlan plan = TreemapGeometry::planCell(cell, step.raised, step.selected, tones_.tones,
                                                               step.selected && calm ? &fullWidth : &Style::borderWidth);
        if (plan.outlineOnly) {
            // The folder and its cells were drawn in the first pass: only its outline goes over them.
            strokeBorders(plan, step.selected);
            continue;
        }
        if (plan.shadow) p.fillRect(*plan.shadow, black);
        p.fillRect(plan.face, Painting::color(Ink::of(plan.fillInk)));
        if (!plan.hatch.empty()) {
            // The plan's lines all satisfy x + y = c + 9k: one tile of them, placed by the first line, fills
            // the face far faster than stroking each long antialiased line.
            const QLineF& first = plan.hatch.front();
            QBrush brush(hatchTile(plan.hatchWidth));
            brush.setTransform(QTransform::fromTranslate(first.p1().x() + first.p1().y(), 0));
            p.fillRect(plan.face, brush);
        }
        if (plan.header) {
            p.fillRect(*plan.header, Qt::white);
            p.setPen(QPen(black, plan.headerLineWidth));
            p.drawLine(plan.headerLine);
        }
        strokeBorders(plan, step.selected);
        if (plan.showLabel) {
            p.save();
            QRectF c = plan.labelClip;
            QPointF origin = plan.labelOrigin;
            if (step.selected && calm && !plan.header) {
                // A selected block's inner rings reach 7.25 in from its face: its label starts inside them.
                c = plan.face.adjusted(8, 8, -8, -8);
                origin = QPointF(plan.face.left() + 10, plan.face.top() + 9);
            }
            p.setClipRect(QRect(QPoint(int(std::ceil(c.left())), int(std::ceil(c.top()))),
                                QPoint(int(std::floor(c.right())) - 1, int(std::floor(c.bottom())) - 1)),
                          Qt::IntersectClip);
            p.setFont(font);
            p.setPen(Qt::black);
            p.drawText(QRectF(origin, c.bottomRight() + QPointF(200, 200)), Qt::AlignLeft | Qt::AlignTop,
                       plan.text(cell.label, formatBytes(cell.bytes)));
            p.restore();
        }
    }
}

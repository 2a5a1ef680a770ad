#pragma once
#include "Explorer/ActionTone.h"
#include "Explorer/Treemap/TreemapCell.h"
#include "Explorer/Treemap/TreemapLayoutKey.h"
#include "Explorer/Treemap/TreemapSource.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AppModel;
class Index;

// The treemap's drawing area. It lays out the model's current folder whenever its layout key changes (at
// most once per turn of the event loop, however many resizes and model changes came in that turn), then
// draws the cells from what it holds: hovering and selecting repaint the two cells concerned and never ask
// the index. A click selects the entry under the pointer; a double click enters a folder.
class TreemapArea : public QWidget {
    Q_OBJECT
public:
    // Makes the source the layout reads the index through (tests count its queries).
    using SourceFactory = std::function<std::unique_ptr<TreemapSource>(std::shared_ptr<Index>)>;

    TreemapArea(AppModel& model, SourceFactory sources, QWidget* parent = nullptr);

    // A copy of the cell under a point of the area (the handlers may replace the cells).
    std::optional<TreemapCell> hit(QPointF point) const;
    const std::vector<TreemapCell>& cells() const { return cells_; }
    const ActionTone::Tones& tones() const { return tones_; }
    const std::optional<TreemapCell>& hover() const { return hover_; }
    // Layouts made so far.
    int builds() const { return builds_; }
    // Lays out now when the key changed (the queued rebuild calls this).
    void rebuildIfNeeded();

signals:
    // The hovered cell changed; `path` is its full path (empty for a remainder or nothing).
    void hoverChanged(const std::optional<TreemapCell>& cell, const QString& path);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void scheduleRebuild();
    void setHover(std::optional<TreemapCell> cell);
    void repaintCell(std::optional<int64_t> id);

    AppModel& model_;
    SourceFactory sources_;
    std::shared_ptr<Index> sourceIndex_;
    std::unique_ptr<TreemapSource> source_;
    std::vector<TreemapCell> cells_;
    ActionTone::Tones tones_;
    std::optional<TreemapCell> hover_;
    // Where the pointer last moved over the map; none once it left.
    std::optional<QPointF> pointer_;
    std::optional<int64_t> shownSelection_;
    std::optional<TreemapLayoutKey> builtKey_;
    bool rebuildQueued_ = false;
    int builds_ = 0;
};

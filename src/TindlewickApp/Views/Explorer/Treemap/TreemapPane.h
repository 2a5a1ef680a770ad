#pragma once
#include "Explorer/Treemap/TreemapArea.h"
#include "Explorer/Treemap/TreemapLayoutKey.h"
#include "widgets/BrutalCard.h"

class AppModel;
class StatusStrip;

// The explorer's large left pane on a white card: the treemap of the current folder, a rule, and the
// status strip with the legend.
class TreemapPane : public BrutalCard {
    Q_OBJECT
public:
    using LayoutKey = TreemapLayoutKey;

    explicit TreemapPane(AppModel& model, QWidget* parent = nullptr);
    TreemapPane(AppModel& model, TreemapArea::SourceFactory sources, QWidget* parent = nullptr);

    TreemapArea* area() const { return area_; }
    StatusStrip* strip() const { return strip_; }

private:
    TreemapArea* area_;
    StatusStrip* strip_;
};

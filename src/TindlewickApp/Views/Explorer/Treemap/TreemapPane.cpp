/*
 * Stacks the treemap, a rule and the status strip in one gapless column and wires the area's hover
 * signal straight to the strip, so the pane keeps no hover state of its own.
 */
#include "Explorer/Treemap/TreemapPane.h"

#include "widgets/HRule.h"
#include "Explorer/StatusStrip.h"

#include <QVBoxLayout>

TreemapPane::TreemapPane(AppModel& model, QWidget* parent) : TreemapPane(model, nullptr, parent) {}

TreemapPane::TreemapPane(AppModel& model, TreemapArea::SourceFactory sources, QWidget* parent)
    : BrutalCard(Ink::Name::paper, 0, 3, 7, 3, parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    area_ = new TreemapArea(model, std::move(sources), this);
    strip_ = new StatusStrip(this);
    // The stretch of 1 hands spare height to the treemap; the rule and strip get none.
    column->addWidget(area_, 1);
    column->addWidget(new HRule(this));
    column->addWidget(strip_);
    connect(area_, &TreemapArea::hoverChanged, strip_, &StatusStrip::setHover);
}

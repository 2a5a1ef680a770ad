/*
 * Stacks the top bar, the banners and one main area, and swaps that area as the model's state
 * changes. refresh() works out from the state whether the access banner shows and which area is
 * due, and calls showMainArea() only when the area differs from the current one. The side pane's
 * width lives in sideWidth_, outside the explorer row, so it survives the row being torn down and
 * made again.
 */
#include "Shell/Body.h"

#include "Shell/AccessBanner.h"
#include "Shell/RulesBanner.h"
#include "Shell/PaneDivider.h"
#include "Shell/EmptyState.h"
#include "Shell/Onboarding.h"
#include "Common/ShellContext.h"
#include "Shell/SidePane.h"
#include "Shell/TopBar.h"
#include "Explorer/Treemap/TreemapPane.h"

#include "Model/AppModel.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <cmath>

using Field = AppState::Field;

Body::Body(ShellContext& context, QWidget* parent) : QWidget(parent), context_(context) {
    // Having no preferences object counts the same as having no stored width.
    sideWidth_ = ShellLogic::storedPaneSize(
        context_.preferences ? context_.preferences->value("sideWidth") : std::nullopt, defaultSideWidth);
    stack_ = new QVBoxLayout(this);
    stack_->setContentsMargins(0, 8, 0, 0);
    stack_->setSpacing(0);
    topBar_ = new TopBar(context_);
    stack_->addWidget(topBar_);
    // The access banner comes between the two when it first shows.
    // Shown (by itself) while the user's rules file has problems.
    rulesBanner_ = new RulesBanner(context_.model, context_.desktop, this);
    stack_->addWidget(rulesBanner_);
    const auto& s = context_.model.state();
    // Has to run before refresh(), which builds an area only if it differs from area_; the initial
    // value of area_ could match and leave main_ null.
    showMainArea(ShellLogic::mainAreaFor(s.index != nullptr, s.onboarded));
    connect(&context_.model, &AppModel::changed, this, [this](Field f) {
        switch (f) {
        case Field::index: case Field::onboarded: case Field::hasFullDiskAccess: case Field::volumeTotal:
        case Field::volumeFree: refresh(); break;
        default: break;
        }
    });
    refresh();
}

void Body::refresh() {
    const auto& s = context_.model.state();
    const bool banner =
        ShellLogic::bannerVisible(s.index != nullptr, s.onboarded, s.hasFullDiskAccess, context_.model.isCritical());
    // Made at most once and from then on just shown or hidden. Inserting it right after the top
    // bar puts it above the rules banner.
    if (banner && !banner_) {
        banner_ = new AccessBanner(context_.model);
        stack_->insertWidget(stack_->indexOf(topBar_) + 1, banner_);
    }
    if (banner_) banner_->setVisible(banner);
    const auto area = ShellLogic::mainAreaFor(s.index != nullptr, s.onboarded);
    // A new index that leads to the same area keeps the existing widgets and their state.
    if (area != area_) showMainArea(area);
}

void Body::showMainArea(ShellLogic::MainArea area) {
    // The change may have been set off by a click inside the old area, so it is hidden now and
    // deleted later. The side pane and divider belong to the explorer row and go with it, so their
    // pointers are cleared too.
    if (main_) {
        stack_->removeWidget(main_);
        main_->hide();
        main_->deleteLater();
        side_ = nullptr;
        divider_ = nullptr;
    }
    area_ = area;
    switch (area) {
    case ShellLogic::MainArea::onboarding: main_ = new Onboarding(context_); break;
    case ShellLogic::MainArea::emptyState: main_ = new EmptyState(context_); break;
    case ShellLogic::MainArea::explorer: main_ = makeExplorer(); break;
    }
    // The stretch gives the main area whatever height the bars above leave.
    stack_->addWidget(main_, 1);
    main_->show();
}

QWidget* Body::makeExplorer() {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    // 22 below the cards' faces: their 7-pixel shadows, which these cards draw inside their own height,
    // hang into that padding.
    layout->setContentsMargins(20, 12, 20, 22 - 7);
    layout->setSpacing(0);
    layout->addWidget(new TreemapPane(context_.model), 1);
    layout->addSpacing(5);
    side_ = new SidePane(context_);
    side_->setFixedWidth(int(std::lround(sideWidth_)));
    // The divider keeps no width for this class: it reads sideWidth_ through the first function
    // and reports a new width through the second.
    divider_ = new PaneDivider(
        Qt::Horizontal, 360, 780, defaultSideWidth, [this] { return sideWidth_; },
        [this](double w) {
            sideWidth_ = w;
            // A width of 512.6 gives a pane of 513 pixels, while sideWidth_ keeps the fraction.
            if (side_) side_->setFixedWidth(int(std::lround(w)));
        });
    // A preference write goes to disk: once per drag, not at every step.
    connect(divider_, &PaneDivider::settled, this, [this](double w) {
        if (context_.preferences) context_.preferences->setReal("sideWidth", w);
    });
    layout->addWidget(divider_);
    layout->addSpacing(5);
    layout->addWidget(side_);
    return row;
}

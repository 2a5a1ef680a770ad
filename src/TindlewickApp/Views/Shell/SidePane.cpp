#include "Shell/SidePane.h"

#include "Explorer/BrowsePanel.h"
#include "Shell/DragDivider.h"
#include "Explorer/Inspector.h"
#include "Common/ShellContext.h"
#include "Shell/ShellLogic.h"
#include "Shell/TabBar.h"

#include "Model/AppModel.h"
#include "widgets/BrutalCard.h"
#include "widgets/Typeface.h"

#include <QLabel>
#include <QVBoxLayout>

#include <cmath>

using Field = AppState::Field;
using Screen = ScreenFactory::Screen;

namespace {
constexpr int cardShadow = 7;
} // namespace

SidePane::SidePane(ShellContext& context, QWidget* parent) : QWidget(parent), context_(context) {
    inspectorHeight_ = ShellLogic::storedPaneSize(
        context_.preferences ? context_.preferences->value("inspectorHeight") : std::nullopt, defaultInspectorHeight);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 7, 0);
    column->setSpacing(10);
    tabs_ = new TabBar(context_.model);
    column->addWidget(tabs_);

    notice_ = new BrutalCard(Ink::Name::orange, 0, 2.5, 3, 8);
    auto* noticeLayout = new QVBoxLayout(notice_);
    noticeLayout->setContentsMargins(0, 0, 0, 0);
    auto* noticeText = new QLabel("Your disk is too full to save this scan, so it will be gone when you quit. Free "
                                  "some space, then scan again.");
    noticeText->setWordWrap(true);
    noticeText->setFont(Typeface::body(12));
    noticeLayout->addWidget(noticeText);
    column->addWidget(notice_);

    screenCard_ = new BrutalCard(Ink::Name::paper, 0, 3, cardShadow, 0);
    // The face's border stays visible around the screen.
    screenCard_->setContentsMargins(3, 3, 3 + cardShadow, 3 + cardShadow);
    screenStack_ = new QVBoxLayout(screenCard_);
    screenStack_->setContentsMargins(0, 0, 0, 0);
    screenStack_->setSpacing(0);
    column->addWidget(screenCard_, 1);

    column->addWidget(context_.screens.make(Screen::cleanBar, context_, this));

    divider_ = new DragDivider(
        Qt::Vertical, 110, 480, defaultInspectorHeight, [this] { return inspectorHeight_; },
        [this](double h) { setInspectorHeight(h); });
    // A preference write goes to disk: once per drag, not at every step.
    connect(divider_, &DragDivider::settled, this, [this](double h) {
        if (context_.preferences) context_.preferences->setReal("inspectorHeight", h);
    });
    column->addWidget(divider_);
    inspectorCard_ = new BrutalCard(Ink::Name::paper, 0, 3, cardShadow, 0);
    inspectorCard_->setContentsMargins(3, 3, 3 + cardShadow, 3 + cardShadow);
    auto* inspectorLayout = new QVBoxLayout(inspectorCard_);
    inspectorLayout->setContentsMargins(0, 0, 0, 0);
    auto* inspector = new Inspector(context_.model, context_.desktop);
    connect(inspector, &Inspector::cleanupRequested, this,
            [this](const EntryInfo& entry) { context_.model.beginCleanup({entry}); });
    inspectorLayout->addWidget(inspector);
    column->addWidget(inspectorCard_);
    setInspectorHeight(inspectorHeight_);

    connect(&context_.model, &AppModel::changed, this, [this](Field f) {
        if (f == Field::mode) showScreen();
        if (f == Field::mode || f == Field::selected || f == Field::scanNotSaved) refresh();
    });
    showScreen();
    refresh();
}

void SidePane::setInspectorHeight(double height) {
    inspectorHeight_ = height;
    inspectorCard_->setFixedHeight(int(std::lround(height)) + cardShadow);
}

void SidePane::showScreen() {
    if (screen_) {
        screenStack_->removeWidget(screen_);
        screen_->hide();
        screen_->deleteLater();
    }
    switch (context_.model.state().mode) {
    case SideMode::home: screen_ = context_.screens.make(Screen::home, context_, nullptr); break;
    case SideMode::browse: screen_ = new BrowsePanel(context_.model); break;
    case SideMode::suggestions: screen_ = context_.screens.make(Screen::suggestions, context_, nullptr); break;
    case SideMode::duplicates: screen_ = context_.screens.make(Screen::duplicates, context_, nullptr); break;
    case SideMode::old: screen_ = context_.screens.make(Screen::old, context_, nullptr); break;
    case SideMode::history: screen_ = context_.screens.make(Screen::history, context_, nullptr); break;
    }
    screenStack_->addWidget(screen_, 1);
    screen_->show();
}

void SidePane::refresh() {
    const auto& s = context_.model.state();
    notice_->setVisible(s.scanNotSaved);
    const bool inspector = inspectorShown(s.mode == SideMode::home, s.selected.has_value());
    divider_->setVisible(inspector);
    inspectorCard_->setVisible(inspector);
}

#include "Shell/SidePane.h"

#include "Explorer/BrowsePanel.h"
#include "Explorer/ChildRowDelegate.h"
#include "Explorer/ChildrenList.h"
#include "Shell/PaneDivider.h"
#include "Explorer/Inspector.h"
#include "Common/ShellContext.h"
#include "Shell/ShellLogic.h"
#include "Shell/TabBar.h"

#include "Model/AppModel.h"
#include "widgets/BrutalCard.h"
#include "widgets/Typeface.h"

#include <QEvent>
#include <QLabel>
#include <QListView>
#include <QVBoxLayout>

#include <algorithm>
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
    screenCard_->installEventFilter(this);

    column->addWidget(context_.screens.make(Screen::cleanBar, context_, this));

    divider_ = new PaneDivider(
        Qt::Vertical, inspectorLower, 480, defaultInspectorHeight, [this] { return shownInspectorHeight_; },
        [this](double h) { setInspectorHeight(h); });
    // A preference write goes to disk: once per drag, not at every step.
    connect(divider_, &PaneDivider::settled, this, [this](double h) {
        if (context_.preferences) context_.preferences->setReal("inspectorHeight", h);
    });
    column->addWidget(divider_);
    inspectorCard_ = new BrutalCard(Ink::Name::paper, 0, 3, cardShadow, 0);
    inspectorCard_->setContentsMargins(3, 3, 3 + cardShadow, 3 + cardShadow);
    auto* inspectorLayout = new QVBoxLayout(inspectorCard_);
    inspectorLayout->setContentsMargins(0, 0, 0, 0);
    // The inspector itself is made when it first shows (Home with nothing selected, the start, has none).
    column->addWidget(inspectorCard_);
    setInspectorHeight(inspectorHeight_);

    connect(&context_.model, &AppModel::changed, this, [this](Field f) {
        if (f == Field::mode) showScreen();
        if (f == Field::mode || f == Field::selected || f == Field::scanNotSaved) refresh();
    });
    // The first screen is made with the pane, so that the window's first frame shows it (never an empty card).
    showScreen();
    refresh();
}

void SidePane::setInspectorHeight(double height) {
    inspectorHeight_ = height;
    fitInspector();
}

int SidePane::explorerRows(double windowHeight, double inspector) {
    // Above and below the explorer row 120 (the top bar with its padding, and the row's own), the tabs 36,
    // the gaps around the divider and the divider 42, the search bar, its rule and the column titles 80.
    constexpr double chrome = 120 + 36 + 42 + 80;
    return std::max(0, int(std::floor((windowHeight - chrome - inspector) / ChildRowDelegate::rowHeight)));
}

int SidePane::rowsKept(double windowHeight, double stored) {
    const int geometry = explorerRows(windowHeight, stored);
    const int yielded = std::min(explorerRows(820, defaultInspectorHeight), explorerRows(windowHeight, inspectorLower));
    return std::max(geometry, yielded);
}

double SidePane::yieldingInspectorHeight(double stored, double room, double chrome, int rows) {
    if (stored <= inspectorLower) return stored;
    return std::clamp(room - chrome - rows * double(ChildRowDelegate::rowHeight), inspectorLower, stored);
}

void SidePane::fitInspector() {
    // The screen card and the inspector share what the column leaves them; the inspector gives way first.
    double shown = inspectorHeight_;
    if (inspectorCard_->isVisibleTo(this) && screenCard_->height() > 0 && inspectorCard_->height() > 0) {
        if (auto* listing = screen_ ? screen_->findChild<ChildrenList*>() : nullptr) {
            // Measured while the listing is laid out in the card; a card not laid out yet is passed over.
            const int chrome = screenCard_->height() - listing->listView()->viewport()->height();
            if (listing->isVisibleTo(this) && chrome > 0 && chrome < screenCard_->height() / 2) screenChrome_ = chrome;
        }
        const double room = screenCard_->height() + inspectorCard_->height() - 2 * cardShadow;
        const int rows = rowsKept(window() ? window()->height() : height(), inspectorHeight_);
        shown = yieldingInspectorHeight(inspectorHeight_, room + cardShadow, screenChrome_, rows);
    }
    shownInspectorHeight_ = shown;
    inspectorCard_->setFixedHeight(int(std::lround(shown)) + cardShadow);
}

bool SidePane::eventFilter(QObject* watched, QEvent* event) {
    if (watched == screenCard_ && event->type() == QEvent::Resize) fitInspector();
    return QWidget::eventFilter(watched, event);
}

void SidePane::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitInspector();
}

void SidePane::showScreen() {
    const SideMode mode = context_.model.state().mode;
    // Pressing the tab already shown changes nothing: the screen keeps its sort, scroll and banner.
    if (screen_ && shownMode_ == mode) return;
    shownMode_ = mode;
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
    if (inspector && !inspector_) {
        inspector_ = new Inspector(context_.model, context_.desktop);
        connect(inspector_, &Inspector::cleanupRequested, this,
                [this](const EntryInfo& entry) { context_.model.beginCleanup({entry}); });
        inspectorCard_->layout()->addWidget(inspector_);
    }
    divider_->setVisible(inspector);
    inspectorCard_->setVisible(inspector);
    fitInspector();
}

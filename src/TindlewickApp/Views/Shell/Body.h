#pragma once
#include "Shell/ShellLogic.h"

#include <QWidget>

class AccessBanner;
class RulesBanner;
class PaneDivider;
class QVBoxLayout;
class SidePane;
class TopBar;
class TreemapPane;
struct ShellContext;

// Everything inside the window that one look draws: the top bar, the access and rules banners and the main area (the
// welcome, the first-scan screen, or the explorer row of treemap, divider and side pane). The window makes
// it afresh when the look changes. The side pane's width is the "sideWidth" preference.
class Body : public QWidget {
    Q_OBJECT
public:
    static constexpr double defaultSideWidth = 480;

    explicit Body(ShellContext& context, QWidget* parent = nullptr);
    TopBar* topBar() const { return topBar_; }
    // Made when it first shows: none before.
    AccessBanner* banner() const { return banner_; }
    RulesBanner* rulesBanner() const { return rulesBanner_; }
    ShellLogic::MainArea mainArea() const { return area_; }
    QWidget* mainWidget() const { return main_; }
    SidePane* sidePane() const { return side_; }
    PaneDivider* sideDivider() const { return divider_; }
    double sideWidth() const { return sideWidth_; }

private:
    void refresh();
    void showMainArea(ShellLogic::MainArea area);
    QWidget* makeExplorer();
    ShellContext& context_;
    QVBoxLayout* stack_;
    TopBar* topBar_;
    AccessBanner* banner_ = nullptr;
    RulesBanner* rulesBanner_;
    QWidget* main_ = nullptr;
    ShellLogic::MainArea area_{};
    SidePane* side_ = nullptr;
    PaneDivider* divider_ = nullptr;
    double sideWidth_;
};

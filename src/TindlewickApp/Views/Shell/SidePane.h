#pragma once
#include "Model/SideMode.h"

#include <QWidget>

#include <optional>

class PaneDivider;
class Inspector;
class QLabel;
class QVBoxLayout;
class TabBar;
struct ShellContext;

// The explorer's right-hand column: the tabs, the not-saved notice, the chosen screen on a white card (made with
// the pane, so the window's first frame shows it), the clean bar, and (except on Home with nothing selected) the
// inspector under its own divider, made when it first shows. The screen is made afresh on every change of tab.
// The inspector's height is the "inspectorHeight" preference.
class SidePane : public QWidget {
    Q_OBJECT
public:
    static constexpr double defaultInspectorHeight = 250;

    explicit SidePane(ShellContext& context, QWidget* parent = nullptr);
    TabBar* tabs() const { return tabs_; }
    QWidget* notice() const { return notice_; }
    QWidget* screen() const { return screen_; }
    PaneDivider* inspectorDivider() const { return divider_; }
    QWidget* inspectorCard() const { return inspectorCard_; }
    double inspectorHeight() const { return inspectorHeight_; }
    // The inspector's height as shown: the stored one, unless the window is too short for it and the
    // screen above; then it gives way, down to its divider's lower bound, before the screen does.
    double shownInspectorHeight() const { return shownInspectorHeight_; }
    static constexpr double inspectorLower = 110;
    // The listing rows the explorer's geometry gives a window `windowHeight` high with an inspector
    // `inspector` high: what is left below the top bar, the tabs, the dividers, the search bar and the
    // column titles, in whole rows.
    static int explorerRows(double windowHeight, double inspector);
    // The rows the listing keeps: those of the geometry with the stored inspector; in a short window, up to
    // those of the default window (1280 by 820) as long as the inspector can give way down to its lower bound.
    static int rowsKept(double windowHeight, double stored);
    // The inspector's shown height: the stored one, less what the listing needs for its rows kept when the
    // screen card and the inspector share `room` and the screen needs `chrome` besides its rows.
    static double yieldingInspectorHeight(double stored, double room, double chrome, int rows);
    // Whether the inspector shows: on every tab but Home, and on Home while something is selected.
    static bool inspectorShown(bool onHome, bool hasSelection) { return !onHome || hasSelection; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showScreen();
    void refresh();
    void setInspectorHeight(double height);
    void fitInspector();
    ShellContext& context_;
    TabBar* tabs_;
    QWidget* notice_;
    QWidget* screenCard_;
    QVBoxLayout* screenStack_;
    QWidget* screen_ = nullptr;
    std::optional<SideMode> shownMode_;
    PaneDivider* divider_;
    QWidget* inspectorCard_;
    Inspector* inspector_ = nullptr;
    double inspectorHeight_;
    double shownInspectorHeight_ = 0;
    // The screen card's height besides the listing's rows, as last measured on the listing.
    int screenChrome_ = 95;
};

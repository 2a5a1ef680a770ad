#pragma once
#include <QWidget>

class DragDivider;
class Inspector;
class QLabel;
class QVBoxLayout;
class TabBar;
struct ShellContext;

// The explorer's right-hand column: the tabs, the not-saved notice, the chosen screen on a white card, the
// clean bar, and (except on Home with nothing selected) the inspector under its own divider. The screen is
// made afresh on every change of tab. The inspector's height is the "inspectorHeight" preference.
class SidePane : public QWidget {
    Q_OBJECT
public:
    static constexpr double defaultInspectorHeight = 250;

    explicit SidePane(ShellContext& context, QWidget* parent = nullptr);
    TabBar* tabs() const { return tabs_; }
    QWidget* notice() const { return notice_; }
    QWidget* screen() const { return screen_; }
    DragDivider* inspectorDivider() const { return divider_; }
    QWidget* inspectorCard() const { return inspectorCard_; }
    double inspectorHeight() const { return inspectorHeight_; }
    // Whether the inspector shows: on every tab but Home, and on Home while something is selected.
    static bool inspectorShown(bool onHome, bool hasSelection) { return !onHome || hasSelection; }

private:
    void showScreen();
    void refresh();
    void setInspectorHeight(double height);
    ShellContext& context_;
    TabBar* tabs_;
    QWidget* notice_;
    QWidget* screenCard_;
    QVBoxLayout* screenStack_;
    QWidget* screen_ = nullptr;
    DragDivider* divider_;
    QWidget* inspectorCard_;
    double inspectorHeight_;
};

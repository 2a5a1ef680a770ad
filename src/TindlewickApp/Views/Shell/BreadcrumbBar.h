#pragma once
#include <QWidget>

class AppModel;
class BreadcrumbCapsule;
class BreadcrumbFlowLayout;
class SymbolButton;

// The "Up one folder" button and one capsule per crumb, wrapping into rows within the width it is given.
// Rebuilt at every navigation.
class BreadcrumbBar : public QWidget {
    Q_OBJECT
public:
    explicit BreadcrumbBar(AppModel& model, QWidget* parent = nullptr);
    // The widest the bar may be; its height follows from the rows it then needs.
    void setMaxWidth(int width);
    // The height the crumbs take at the current width.
    int crumbsHeight() const;
    SymbolButton* upButton() const { return up_; }
    QList<BreadcrumbCapsule*> capsules() const { return capsules_; }
    // Whether the shown folder has a parent to go up to (the Up button's and the menu item's truth).
    static bool canGoUp(const AppModel& model);
    static void goUp(AppModel& model);

signals:
    void heightChanged();

private:
    void rebuild();
    void fit();
    AppModel& model_;
    BreadcrumbFlowLayout* flow_;
    SymbolButton* up_;
    QList<BreadcrumbCapsule*> capsules_;
    int maxWidth_ = 140;
};

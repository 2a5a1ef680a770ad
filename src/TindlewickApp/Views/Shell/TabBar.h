#pragma once
#include "Shell/HoverTracker.h"

#include "Model/SideMode.h"
#include "core/Ink.h"

#include <QWidget>

#include <array>

class AppModel;
class SpringValue;

// The side pane's six painted tabs, sharing the width equally. The selected one is filled with its colour
// and raised 3 pixels; an unselected tab under the pointer tilts (not under reduced motion). A press sets
// the model's mode and nothing else. The bar is one Tab stop: with the focus, the selected tab shows the
// focus mark and Left and Right choose the tab beside it.
class TabBar : public QWidget {
    Q_OBJECT
public:
    explicit TabBar(AppModel& model, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static Ink::Name colorOf(SideMode mode);
    QRectF tabRect(int index) const;
    std::optional<int> tabAt(QPointF point) const;
    std::optional<int> hovered() const { return hover_.hovered(); }
    void enterTab(int index);
    void leaveTab(int index);
    // How far tab `index` is raised now (0 to 1, springing) and tilted (degrees).
    double lift(int index) const;
    double tilt(int index) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void follow(std::optional<int> at);
    void retarget();
    AppModel& model_;
    HoverTracker hover_;
    std::array<SpringValue*, 6> lift_{};
    std::array<SpringValue*, 6> tilt_{};
};

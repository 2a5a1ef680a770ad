#pragma once
#include "Shell/PaneDividerDrag.h"

#include <QPointF>
#include <QWidget>

#include <functional>

// The strip between two panes that sets the size of the pane after it: 12 pixels across, a small dark
// capsule in its middle, a resize cursor over it. A drag (from 1 pixel of movement, measured on the screen
// since the press) changes the size within the range; a double click restores the reset size, unclamped.
// The size goes to the caller at every step; settled() tells when it is final, so storing it waits till then.
class PaneDivider : public QWidget {
    Q_OBJECT
public:
    static constexpr int thickness = 12;

    PaneDivider(Qt::Orientation axis, double lower, double upper, double reset, std::function<double()> size,
                std::function<void(double)> setSize, QWidget* parent = nullptr);
    Qt::Orientation axis() const { return axis_; }
    bool dragging() const { return drag_.active(); }

signals:
    // A drag ended or a double click reset the size: the moment to keep it.
    void settled(double size);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    Qt::Orientation axis_;
    double reset_;
    std::function<double()> size_;
    std::function<void(double)> setSize_;
    PaneDividerDrag drag_;
    std::optional<QPointF> pressedAt_;
};

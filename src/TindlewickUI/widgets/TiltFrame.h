#pragma once
#include <QGraphicsView>

class QGraphicsProxyWidget;

// Shows a widget, live children and all, tilted about its centre by `degrees` (Style::tilt: upright in the
// calm look). The frame is transparent and sized to hold the tilted child. Self-painted items rotate their
// painter instead.
class TiltFrame : public QGraphicsView {
    Q_OBJECT
public:
    TiltFrame(QWidget* child, double degrees, QWidget* parent = nullptr);

    QWidget* child() const { return child_; }
    // The angle drawn now.
    double shownAngle() const { return shown_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool viewportEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void sync();

    QWidget* child_;
    QGraphicsProxyWidget* proxy_;
    double degrees_;
    double shown_ = 0;
};

#pragma once
#include <QGraphicsView>

class QGraphicsProxyWidget;

// Shows a widget, live children and all, tilted about its centre by `degrees` (Style::tilt: upright in the
// calm look). The frame is transparent and sized to hold the tilted child; one that fills its width gives the
// child the frame's width (and the height the child wants for it). Self-painted items rotate their painter
// instead.
class TiltFrame : public QGraphicsView {
    Q_OBJECT
public:
    TiltFrame(QWidget* child, double degrees, QWidget* parent = nullptr);

    QWidget* child() const { return child_; }
    // The angle drawn now.
    double shownAngle() const { return shown_; }
    // The child takes the frame's width, less what the tilt needs.
    void setFillsWidth(bool fills);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return fillsWidth_; }
    int heightForWidth(int width) const override;

protected:
    bool viewportEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void sync();

    QWidget* child_;
    QGraphicsProxyWidget* proxy_;
    double degrees_;
    double shown_ = 0;
    bool fillsWidth_ = false;

    // The child's width and height in a frame `width` wide, when it fills the width.
    QSizeF childSizeFor(int width) const;
};

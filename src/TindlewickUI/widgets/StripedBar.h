#pragma once
#include <QTimer>
#include <QWidget>

// An indeterminate progress bar: pink with light diagonal stripes drifting left, outlined in the look's black.
// It redraws every 33 ms only while it is visible and motion is allowed; under reduced motion the stripes
// stand still at phase 0. Every bar takes its phase from the clock, so all move in step.
class StripedBar : public QWidget {
    Q_OBJECT
public:
    explicit StripedBar(QWidget* parent = nullptr);

    bool animating() const { return timer_.isActive(); }
    QSize sizeHint() const override { return QSize(200, 14); }

    // Paints one frame at a phase offset (0 to 22); the bar's own paint uses the clock's.
    void paintFrame(QPainter& p, double offset) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateTimer();

    QTimer timer_;
};

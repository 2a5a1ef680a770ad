#pragma once
#include <QWidget>

// An indeterminate progress bar: pink with light diagonal stripes drifting left, outlined in the look's black.
// It redraws every 33 ms only while it is visible and motion is allowed; under reduced motion the stripes
// stand still at phase 0. Every bar takes its phase from the clock, so all move in step; one shared 33 ms
// timer, running while any bar animates, repaints them together.
class StripedBar : public QWidget {
    Q_OBJECT
public:
    explicit StripedBar(QWidget* parent = nullptr);
    ~StripedBar() override;

    bool animating() const { return animating_; }
    QSize sizeHint() const override { return QSize(200, 14); }

    // Paints one frame at a phase offset (0 to 22); the bar's own paint uses the clock's.
    void paintFrame(QPainter& p, double offset) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateTimer();

    bool animating_ = false;
};

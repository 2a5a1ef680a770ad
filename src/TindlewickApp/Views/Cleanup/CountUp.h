#pragma once
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>

// A byte count that counts up from zero to `bytes` over `duration` seconds with a cubic ease-out, redrawn at
// most 30 times a second from its start (when built, and again when first shown); the timer stops once the
// final value shows. Under reduced motion the final value shows at once. The font is the caller's.
class CountUp : public QWidget {
    Q_OBJECT
public:
    using Clock = std::function<double()>;  // seconds, monotonic

    CountUp(uint64_t bytes, double duration, QWidget* parent = nullptr, Clock clock = {});

    // The value shown `elapsed` seconds after the start: within 0...bytes, exactly bytes once the count is over.
    static uint64_t valueAt(uint64_t bytes, double elapsed, double duration, bool reduceMotion);

    uint64_t bytes() const { return bytes_; }
    uint64_t shown() const;
    QString text() const;
    bool ticking() const { return timer_.isActive(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void tick();

    uint64_t bytes_;
    double duration_;
    Clock clock_;
    double start_;
    bool shownOnce_ = false;
    QTimer timer_;
};

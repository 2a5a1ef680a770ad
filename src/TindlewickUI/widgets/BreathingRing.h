#pragma once
#include <QString>
#include <QWidget>

class QVariantAnimation;

// The free-space gauge: a thick ring filled clockwise from twelve o'clock by `progress` (free space as a
// share of a healthy 20 % of the disk), tinted mint, orange or red, with `free` large in the middle above
// "Roomy", "Okay" or "Tight". The arc sweeps up from empty when first shown (0.9 s) and eases to each new
// value (0.6 s); under reduced motion it shows the value at once.
class BreathingRing : public QWidget {
    Q_OBJECT
public:
    explicit BreathingRing(double progress = 0, const QString& free = QString(), QWidget* parent = nullptr);

    void setProgress(double progress);
    double progress() const { return progress_; }
    void setFree(const QString& free);
    const QString& free() const { return free_; }
    // The share the arc draws now.
    double shown() const { return shown_; }

    static constexpr double band = 10;

    QSize sizeHint() const override { return QSize(150, 150); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void animateTo(double target, int ms);

    double progress_;
    QString free_;
    double shown_ = 0;
    bool everShown_ = false;
    QVariantAnimation* animation_;
};

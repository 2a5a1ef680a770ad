#pragma once
#include <QRectF>
#include <QWidget>

class QPainter;
class SpringValue;

// A 20-point check box for display: pink and a black check mark when on, white when off, outlined in the
// look's black with a 2-point hard shadow; it grows to 1.1 when ticked (a spring, or at once under reduced
// motion). Callers handle clicks themselves.
class BrutalCheck : public QWidget {
    Q_OBJECT
public:
    explicit BrutalCheck(bool on = false, QWidget* parent = nullptr);

    bool isOn() const { return on_; }
    void setOn(bool on);
    // The scale drawn now: 1 off, 1.1 on, in between while it springs.
    double scale() const;

    QSize sizeHint() const override { return QSize(26, 26); }

    // The box as drawn, unscaled, at `box` (20 × 20; its shadow hangs 2 points right and down): for lists
    // that paint their check boxes themselves.
    static void paintBox(QPainter& p, const QRectF& box, bool on);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool on_;
    SpringValue* scale_;
};

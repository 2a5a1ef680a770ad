#pragma once
#include <QWidget>

// The treemap's legend: a square of each tone's colour and its name, in the tones' order, each pair with
// its help text as tooltip.
class ToneLegend : public QWidget {
    Q_OBJECT
public:
    explicit ToneLegend(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    // The tooltip at a point (empty outside every pair), for tests and tooltips alike.
    QString helpAt(QPointF point) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    std::vector<QRectF> pairs() const;
};

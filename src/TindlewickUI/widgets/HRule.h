#pragma once
#include <QWidget>

// The divider between the parts of a screen: a full-width bar 3 pixels high in the look's black.
class HRule : public QWidget {
    Q_OBJECT
public:
    static constexpr int height = 3;
    explicit HRule(QWidget* parent = nullptr);
    QSize sizeHint() const override { return QSize(0, height); }

protected:
    void paintEvent(QPaintEvent* event) override;
};

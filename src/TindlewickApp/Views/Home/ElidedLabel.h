#pragma once
#include <QLabel>

// A one-line plain-text label that shortens its text in the middle to the width it is given; the whole
// text stays available as fullText() and as the tooltip.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(const QString& text, QWidget* parent = nullptr);
    const QString& fullText() const { return full_; }
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString full_;
    // The text's width in the font it was last measured in: a layout asks for the size hint many times.
    mutable QFont measuredFont_;
    mutable int fullWidth_ = -1;
};

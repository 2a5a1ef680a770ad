#pragma once
#include "core/InkRef.h"

#include <QWidget>

#include <optional>

// A one-line label whose digits are all as wide as the widest (TabularDigits), so columns of figures line
// up and a changing count keeps its width. Plain text only. The font is the widget's font; the colour is
// the look's black unless given, at an optional opacity.
class DigitsLabel : public QWidget {
    Q_OBJECT
public:
    explicit DigitsLabel(const QString& text = {}, QWidget* parent = nullptr);

    void setText(const QString& text);
    const QString& text() const { return text_; }
    void setAlignment(Qt::Alignment alignment);
    Qt::Alignment alignment() const { return alignment_; }
    void setInk(InkRef ink, double opacity = 1);
    void setColor(QColor color);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString text_;
    Qt::Alignment alignment_ = Qt::AlignLeft | Qt::AlignVCenter;
    InkRef ink_ = Ink::Name::black;
    double opacity_ = 1;
    QColor color_;
};

#pragma once
#include "core/InkRef.h"

#include <QWidget>

// A sticker: a big value (a byte count) over a small caption on a card of `color`, tilted by `tilt`
// degrees (upright in the calm look).
class StatSticker : public QWidget {
    Q_OBJECT
public:
    StatSticker(QString value, QString label, InkRef color, double tilt, QWidget* parent = nullptr);

    void setValue(const QString& value);
    void setLabel(const QString& label);
    const QString& value() const { return value_; }
    const QString& label() const { return label_; }
    double tilt() const { return tilt_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSizeF cardSize() const;

    QString value_;
    QString label_;
    InkRef color_;
    double tilt_;
};

#pragma once
#include <QWidget>

// A note laid over an empty list: a big title and an optional line under it, centred, on a hover-coloured
// card (square corners, border 2.5, shadow 3), tilted by `tilt` degrees (upright in the calm look).
class TiltedNote : public QWidget {
    Q_OBJECT
public:
    TiltedNote(QString title, double titleSize, QString line, double padding, double tilt, QWidget* parent = nullptr);

    const QString& title() const { return title_; }
    const QString& line() const { return line_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSizeF cardSize() const;

    QString title_;
    double titleSize_;
    QString line_;
    double padding_;
    double tilt_;
};

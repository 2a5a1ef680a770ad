#pragma once
#include <QWidget>

class QLabel;

// The outcome of the last undo on the History screen: the message at the leading edge of a full-width card
// of mint at 60 % (radius 8, border 2.5, shadow 3).
class HistoryBanner : public QWidget {
    Q_OBJECT
public:
    explicit HistoryBanner(QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* label_;
};

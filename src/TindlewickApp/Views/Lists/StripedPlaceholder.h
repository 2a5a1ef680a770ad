#pragma once
#include <QWidget>

class QLabel;
class StripedBar;

// A tab still waiting for its data: a striped bar over a line of text, centred in all the space given.
// `shown` reports each time it is put on screen by the program (not by the window system).
class StripedPlaceholder : public QWidget {
    Q_OBJECT
public:
    StripedPlaceholder(const QString& text, QSize barSize, QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    StripedBar* bar() const { return bar_; }

signals:
    void shown();

protected:
    void showEvent(QShowEvent* event) override;

private:
    StripedBar* bar_;
    QLabel* label_;
};

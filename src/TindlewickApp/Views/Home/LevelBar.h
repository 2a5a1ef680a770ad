#pragma once
#include <QWidget>

// The level card's bar: grey, filled lilac from the leading edge by the progress (at least 6 points once
// anything counts), outlined inside in the look's black; square and still.
class LevelBar : public QWidget {
    Q_OBJECT
public:
    explicit LevelBar(double progress, QWidget* parent = nullptr);
    double progress() const { return progress_; }
    // The lilac part's width now.
    double fillWidth() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double progress_;
};

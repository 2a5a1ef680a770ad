#pragma once
#include "cleanup/RemovalMode.h"
#include "core/InkRef.h"

#include <QAbstractButton>

class SpringValue;

// One removal-mode choice of the review page: a card with a title and a subtitle, filled with its colour
// and lifted 2 points with a deeper shadow while selected, white otherwise. The lift springs whatever the
// Reduce Motion setting says. Never a default button.
class ModeButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr double lift = 2;

    ModeButton(RemovalMode mode, const QString& title, const QString& subtitle, InkRef color, QWidget* parent = nullptr);

    RemovalMode mode() const { return mode_; }
    void setSelected(bool selected);
    bool selected() const { return selected_; }
    // How far the card is lifted now, 0 to 2 points.
    double shownLift() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    RemovalMode mode_;
    QString subtitle_;
    InkRef color_;
    bool selected_ = false;
    SpringValue* lift_;
};

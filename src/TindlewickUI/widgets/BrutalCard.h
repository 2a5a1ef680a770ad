#pragma once
#include "core/InkRef.h"

#include <QWidget>

// A container drawn as a card (paintBrutalCard). Qt clips a widget to its rectangle, so the card reserves its
// shadow as right and bottom margin and draws its face in the rest; its layout goes inside the face, padded
// by `padding` (0 for contents that bring their own padding).
class BrutalCard : public QWidget {
    Q_OBJECT
public:
    BrutalCard(InkRef fill, double radius, double border, double shadow, int padding = 0, QWidget* parent = nullptr);

    void setFill(InkRef fill);
    const InkRef& fill() const { return fill_; }
    // The face: the widget less the shadow's margin.
    QRectF faceRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    InkRef fill_;
    double radius_;
    double border_;
    double shadow_;
};

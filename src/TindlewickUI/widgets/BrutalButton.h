#pragma once
#include "core/ButtonLook.h"
#include "core/InkRef.h"

#include <QAbstractButton>

#include <optional>

class SpringValue;

// The push button of both programs: the label on a card face of `fill` (pink unless given) with a hard
// shadow that the face slides onto while pressed (a spring, or at once under reduced motion). Without a text
// colour the label is black, or white on a fill equal to the look's black. Disabled: grey face, label at
// 40 %, shadow and border kept. Keyboard focus shows as a dotted line inside the border. A scale enlarges
// the whole button (face, label, border and shadow) about its centre; the button takes the enlarged size.
// The label's font is the kit's: setFont() does not change it.
class BrutalButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit BrutalButton(const QString& text, QWidget* parent = nullptr);
    BrutalButton(const QString& text, InkRef fill, std::optional<InkRef> textColor = std::nullopt,
                 bool compact = false, QWidget* parent = nullptr);

    void setFill(InkRef fill);
    const InkRef& fill() const { return fill_; }
    void setTextColor(std::optional<InkRef> color);
    void setCompact(bool compact);
    bool compact() const { return compact_; }
    void setScale(double scale);
    double scale() const { return scale_; }

    // How far the face has slid onto the shadow, 0 (up) to 1 (down).
    double pressDepth() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    // The button's size before the scale: what subclasses measure their label in.
    virtual QSizeF naturalSize() const;
    // Sets up a painter to draw in the button's unscaled coordinates; the face there, slid by the press.
    void beginScaled(QPainter& p) const;
    QRectF faceNow() const;

private:
    InkRef fill_ = Ink::Name::pink;
    std::optional<InkRef> textColor_;
    bool compact_ = false;
    double scale_ = 1;
    SpringValue* press_;
};

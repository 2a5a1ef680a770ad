/*
 * Draws a push button whose face slides onto a fixed shadow, and measures it from its label. The
 * press_ spring holds the slide: the pressed and released signals set its target, its changes
 * trigger repaints, and faceNow() turns its value into an offset. Sizes are computed unscaled by
 * naturalSize() and enlarged in sizeHint(), while beginScaled() scales the painter, so the drawing
 * works in unscaled units and divides the widget's size by scale_.
 */
#include "widgets/BrutalButton.h"

#include "widgets/Painting.h"
#include "widgets/SpringValue.h"
#include "widgets/Typeface.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

BrutalButton::BrutalButton(const QString& text, QWidget* parent)
    : BrutalButton(text, Ink::Name::pink, std::nullopt, false, parent) {}

BrutalButton::BrutalButton(const QString& text, InkRef fill, std::optional<InkRef> textColor, bool compact,
                           QWidget* parent)
    : QAbstractButton(parent), fill_(fill), textColor_(textColor), compact_(compact),
      press_(new SpringValue(0, 0.2, 0.5, this)) {
    setText(text);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(press_, &SpringValue::changed, this, qOverload<>(&QWidget::update));
    connect(this, &QAbstractButton::pressed, this, [this] { press_->setTarget(1); });
    connect(this, &QAbstractButton::released, this, [this] { press_->setTarget(0); });
}

void BrutalButton::setFill(InkRef fill) {
    fill_ = fill;
    update();
}

void BrutalButton::setTextColor(std::optional<InkRef> color) {
    textColor_ = color;
    update();
}

void BrutalButton::setCompact(bool compact) {
    compact_ = compact;
    updateGeometry();
    update();
}

void BrutalButton::setScale(double scale) {
    // Painting divides by the scale, so zero, negative and NaN values fall back to 1.
    scale_ = scale > 0 ? scale : 1;
    updateGeometry();
    update();
}

double BrutalButton::pressDepth() const { return press_->value(); }

QSizeF BrutalButton::naturalSize() const {
    const ButtonMetrics m = buttonMetrics(compact_);
    const QFontMetricsF fm(Typeface::heavy(m.fontSize));
    // Padding counts on both sides but the shadow once, since it shows only to the right and
    // below.
    const double w = std::ceil(fm.horizontalAdvance(text())) + 2 * m.padH + m.shadow;
    const double h = std::ceil(fm.height()) + 2 * m.padV + m.shadow;
    return QSizeF(w, h);
}

QSize BrutalButton::sizeHint() const {
    const QSizeF natural = naturalSize() * scale_;
    return QSize(int(std::ceil(natural.width())), int(std::ceil(natural.height())));
}

void BrutalButton::beginScaled(QPainter& p) const {
    p.setRenderHint(QPainter::Antialiasing, true);
    p.scale(scale_, scale_);
}

QRectF BrutalButton::faceNow() const {
    const ButtonMetrics m = buttonMetrics(compact_);
    // Up to 1.2 the spring may overshoot, carrying the face past the shadow by a fifth of its
    // offset; below 0 it is held, so the face does not slide off the widget's top left corner.
    const double slide = m.shadow * std::clamp(pressDepth(), 0.0, 1.2);
    return QRectF(0, 0, width() / scale_ - m.shadow, height() / scale_ - m.shadow).translated(slide, slide);
}

void BrutalButton::paintEvent(QPaintEvent*) {
    // setDown() announces nothing: take the down state from here too.
    const double wanted = isDown() ? 1 : 0;
    if (press_->target() != wanted) press_->setTarget(wanted);
    const ButtonMetrics m = buttonMetrics(compact_);
    QPainter p(this);
    beginScaled(p);
    // This is the face at rest. At a depth of 1 faceNow() equals it moved by the shadow, so the
    // face then covers the shadow exactly.
    const QRectF face(0, 0, width() / scale_ - m.shadow, height() / scale_ - m.shadow);
    const QColor black = Painting::color(Ink::black());

    // The shadow stays put; the face slides onto it.
    p.setPen(Qt::NoPen);
    p.setBrush(black);
    p.drawRoundedRect(face.translated(m.shadow, m.shadow), m.radius, m.radius);

    const QRectF at = faceNow();
    const bool enabled = isEnabled();
    p.setBrush(Painting::color(enabled ? fill_.resolve() : Ink::grey()));
    p.drawRoundedRect(at, m.radius, m.radius);
    Painting::strokeInside(p, at, m.radius, m.border, black);

    p.setFont(Typeface::heavy(m.fontSize));
    // The label colour follows fill_ even while the disabled face is grey; only the opacity
    // depends on the state.
    p.setPen(Painting::color(labelColor(fill_, textColor_), labelOpacity(enabled)));
    p.drawText(at, Qt::AlignCenter | Qt::TextSingleLine, text());

    if (hasFocus()) {
        QPen dots(black, 1, Qt::DotLine);
        p.setPen(dots);
        p.setBrush(Qt::NoBrush);
        const double inset = m.border + 2.5;
        // Taking the inset off the radius keeps these corners concentric with the face's, down to
        // square ones.
        const double r = std::max(0.0, m.radius - inset);
        p.drawRoundedRect(at.adjusted(inset, inset, -inset, -inset), r, r);
    }
}

/*
 * Shows one line of text with equally wide digits, measuring and drawing it through TabularDigits
 * with the same font so that the size hint matches the painting.
 */
#include "widgets/DigitsLabel.h"

#include "widgets/Painting.h"
#include "widgets/TabularDigits.h"

#include <QEvent>
#include <QPainter>

#include <cmath>

DigitsLabel::DigitsLabel(const QString& text, QWidget* parent) : QWidget(parent), text_(text) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void DigitsLabel::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    updateGeometry();
    update();
}

void DigitsLabel::setAlignment(Qt::Alignment alignment) {
    alignment_ = alignment;
    update();
}

void DigitsLabel::setInk(InkRef ink, double opacity) {
    ink_ = ink;
    opacity_ = opacity;
    // A valid color_ wins over the ink in paintEvent(), so it must be cleared here for the ink to
    // show. Passing setColor() an invalid colour likewise returns to the ink.
    color_ = QColor();
    update();
}

void DigitsLabel::setColor(QColor color) {
    color_ = color;
    update();
}

QSize DigitsLabel::sizeHint() const {
    const QFontMetricsF fm(font());
    return QSize(int(std::ceil(TabularDigits(fm).width(text_))), int(std::ceil(fm.height())));
}

void DigitsLabel::changeEvent(QEvent* event) {
    // The size hint depends on the font, so the layout has to ask again.
    if (event->type() == QEvent::FontChange) updateGeometry();
    QWidget::changeEvent(event);
}

void DigitsLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setFont(font());
    p.setPen(color_.isValid() ? color_ : Painting::color(ink_, opacity_));
    TabularDigits(QFontMetricsF(font())).drawIn(p, QRectF(rect()), alignment_, text_);
}

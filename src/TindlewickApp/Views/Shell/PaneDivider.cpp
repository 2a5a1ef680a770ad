/*
 * Resizes a pane by dragging a strip: a press records the pointer, moves pass the distance to
 * drag_ and the result to setSize_, and the release emits settled(). The strip keeps no current
 * size of its own; it asks size_ for it.
 */
#include "Shell/PaneDivider.h"

#include "widgets/Painting.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

PaneDivider::PaneDivider(Qt::Orientation axis, double lower, double upper, double reset, std::function<double()> size,
                         std::function<void(double)> setSize, QWidget* parent)
    : QWidget(parent), axis_(axis), reset_(reset), size_(std::move(size)), setSize_(std::move(setSize)),
      drag_(lower, upper) {
    if (axis_ == Qt::Horizontal) {
        setFixedWidth(thickness);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
        setCursor(Qt::SizeHorCursor);
    } else {
        setFixedHeight(thickness);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setCursor(Qt::SizeVerCursor);
    }
    setToolTip("Drag to resize. Double-click to reset.");
}

void PaneDivider::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QSizeF grip = axis_ == Qt::Horizontal ? QSizeF(4, 44) : QSizeF(44, 4);
    QRectF r(QPointF(0, 0), grip);
    r.moveCenter(QRectF(rect()).center());
    p.setPen(Qt::NoPen);
    p.setBrush(Painting::color(Ink::black(), 0.55));
    p.drawRoundedRect(r, 2, 2);
}

void PaneDivider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    // Screen coordinates, because the strip itself shifts as the pane resizes and local ones would
    // shift with it.
    pressedAt_ = event->globalPosition();
}

void PaneDivider::mouseMoveEvent(QMouseEvent* event) {
    if (!pressedAt_) return;
    const QPointF moved = event->globalPosition() - *pressedAt_;
    const double along = axis_ == Qt::Horizontal ? moved.x() : moved.y();
    // A press that has not moved a pixel yet is no drag.
    if (!drag_.active() && std::abs(moved.x()) < 1 && std::abs(moved.y()) < 1) return;
    // Only a drag's first step uses size_() as its start. From 300, a pointer 20 to the right
    // gives 280, if the range allows it.
    setSize_(drag_.change(size_(), along));
}

void PaneDivider::mouseReleaseEvent(QMouseEvent*) {
    pressedAt_.reset();
    // A click without movement started no drag, so nothing is reported.
    if (!drag_.active()) return;
    drag_.end();
    emit settled(size_());
}

void PaneDivider::mouseDoubleClickEvent(QMouseEvent*) {
    // With both cleared, the release that ends the double click finds no drag, so settled() is
    // sent once.
    pressedAt_.reset();
    drag_.end();
    setSize_(reset_);
    emit settled(reset_);
}

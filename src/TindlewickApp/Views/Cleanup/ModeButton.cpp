/*
 * Draws a selectable card whose face rises inside a widget rectangle of constant size. setSelected
 * gives the spring a new target, each change of the spring's value asks for a repaint, and
 * paintEvent reads that value to place the face. The size hint already holds the room for the lift
 * and the deepest shadow, so selecting a card never moves its neighbours.
 */
#include "Cleanup/ModeButton.h"

#include "widgets/Painting.h"
#include "widgets/SpringValue.h"
#include "widgets/Typeface.h"

#include <QPainter>

namespace {

constexpr int vpad = 8;
// Matches the shadow of 5 that paintEvent gives a selected card; a deeper shadow there needs more
// room here.
constexpr int shadowRoom = 5;

} // namespace

ModeButton::ModeButton(RemovalMode mode, const QString& title, const QString& subtitle, InkRef color, QWidget* parent)
    : QAbstractButton(parent), mode_(mode), subtitle_(subtitle), color_(color),
      lift_(new SpringValue(0, 0.25, 0.5, this)) {
    setText(title);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    lift_->setFollowsReducedMotion(false);
    connect(lift_, &SpringValue::changed, this, qOverload<>(&QWidget::update));
}

void ModeButton::setSelected(bool selected) {
    // A repeated call with the same state neither retargets the spring nor repaints.
    if (selected_ == selected) return;
    selected_ = selected;
    lift_->setTarget(selected ? lift : 0);
    update();
}

double ModeButton::shownLift() const { return lift_->value(); }

QSize ModeButton::sizeHint() const {
    const QFontMetrics title(Typeface::heavy(14)), sub(Typeface::light(11));
    const int width = std::max(title.horizontalAdvance(text()), sub.horizontalAdvance(subtitle_)) + 24;
    return QSize(width + shadowRoom, int(lift) + vpad + title.height() + 1 + sub.height() + vpad + shadowRoom);
}

QSize ModeButton::minimumSizeHint() const { return sizeHint(); }

void ModeButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    const double up = lift_->value();
    // Only the top moves: at rest up is 0 and the face starts at y = 2, fully lifted up is 2 and
    // it starts at y = 0. The height stays the same.
    const QRectF face(0, lift - up, width() - shadowRoom, height() - shadowRoom - lift);
    paintBrutalCard(p, face, selected_ ? color_ : InkRef(Ink::Name::paper), 8, 3, selected_ ? 5 : 2);
    const QFontMetrics title(Typeface::heavy(14)), sub(Typeface::light(11));
    const double top = face.top() + (face.height() - title.height() - 1 - sub.height()) / 2;
    p.setPen(Qt::black);
    p.setFont(Typeface::heavy(14));
    p.drawText(QRectF(face.left(), top, face.width(), title.height()), Qt::AlignCenter, text());
    p.setFont(Typeface::light(11));
    p.drawText(QRectF(face.left(), top + title.height() + 1, face.width(), sub.height()), Qt::AlignCenter, subtitle_);
    if (hasFocus()) {
        QPen dots(Painting::color(Ink::black()), 1, Qt::DotLine);
        p.setPen(dots);
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(face.adjusted(5, 5, -5, -5), 5, 5);
    }
}

/*
 * Draws a text at the left and a rounded track with a knob at the right, both at 40 % opacity
 * while disabled. QAbstractButton handles the pressing. `on_` is separate from that class's
 * checked state and changes only through setOn, so a click leaves the knob where it is until a
 * slot calls setOn.
 */
#include "Home/SwitchToggle.h"

#include "core/Ink.h"
#include "core/Style.h"

#include "widgets/Painting.h"

#include <QPainter>

namespace {
constexpr int trackWidth = 40, trackHeight = 22, gap = 12;
} // namespace

SwitchToggle::SwitchToggle(const QString& text, QWidget* parent) : QAbstractButton(parent) {
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void SwitchToggle::setOn(bool on) {
    on_ = on;
    update();
}

QSize SwitchToggle::sizeHint() const {
    // The text, the gap and the track, with 2 spare pixels each way so that the outline, centred
    // on the track's edge, has room.
    return QSize(fontMetrics().horizontalAdvance(text()) + gap + trackWidth + 2, std::max(trackHeight + 2, fontMetrics().height()));
}

void SwitchToggle::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    const double alpha = isEnabled() ? 1 : 0.4;
    p.setPen(Painting::color(Ink::black(), alpha));
    p.setFont(font());
    p.drawText(QRect(0, 0, width() - trackWidth - gap, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    const QRectF track(width() - trackWidth - 1, (height() - trackHeight) / 2.0, trackWidth, trackHeight);
    const double line = std::max(Style::borderWidth(2), 1.0);
    p.setPen(QPen(Painting::color(Ink::black(), alpha), line));
    p.setBrush(Painting::color(on_ ? Ink::mint() : Ink::grey(), alpha));
    p.drawRoundedRect(track, trackHeight / 2.0, trackHeight / 2.0);
    const double knob = trackHeight - 8;
    // The knob is 22 - 8 = 14 wide and keeps 4 from the track's edge: measured from the track's
    // left it starts at 4 when off and at 40 - 4 - 14 = 22 when on.
    const double x = on_ ? track.right() - 4 - knob : track.left() + 4;
    p.setBrush(Painting::color(Ink::paper(), alpha));
    p.drawEllipse(QRectF(x, track.top() + 4, knob, knob));
    if (hasFocus()) {
        p.setPen(QPen(Painting::color(Ink::black()), 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(track.adjusted(-3, -3, 3, 3), trackHeight / 2.0 + 3, trackHeight / 2.0 + 3);
    }
}

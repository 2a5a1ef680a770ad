/*
 * Measures and paints a centred note of one or two lines, turned about the widget's centre. An
 * empty second line takes no room, and cardSize() and paintEvent() must agree on that, since the
 * text is placed inside a card of the measured size. The texts are set only at construction, so
 * nothing here asks for a new layout.
 */
#include "Lists/TiltedNote.h"

#include "core/Style.h"
#include "widgets/Painting.h"
#include "widgets/Typeface.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace {
constexpr double kNoteSpacing = 6;
// Free room on each side for the shadow and for the corners that the tilt swings outward.
constexpr int kNoteMargin = 14;
} // namespace

TiltedNote::TiltedNote(QString title, double titleSize, QString line, double padding, double tilt, QWidget* parent)
    : QWidget(parent), title_(std::move(title)), titleSize_(titleSize), line_(std::move(line)), padding_(padding),
      tilt_(tilt) {}

QSizeF TiltedNote::cardSize() const {
    const QFontMetricsF big(Typeface::display(titleSize_));
    double w = big.horizontalAdvance(title_);
    double h = big.height();
    if (!line_.isEmpty()) {
        const QFontMetricsF small(Typeface::body(12));
        w = std::max(w, small.horizontalAdvance(line_));
        h += kNoteSpacing + small.height();
    }
    // Rounding up comes before the padding: a title 100.4 wide with a padding of 12 gives 101 + 24
    // = 125.
    return QSizeF(std::ceil(w) + 2 * padding_, std::ceil(h) + 2 * padding_);
}

QSize TiltedNote::sizeHint() const {
    const QSizeF c = cardSize();
    // The casts can only cut a fraction that comes from the padding, less than one point, which
    // the margin absorbs.
    return QSize(static_cast<int>(c.width()) + 2 * kNoteMargin, static_cast<int>(c.height()) + 2 * kNoteMargin);
}

void TiltedNote::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QSizeF c = cardSize();
    // Moving the origin before rotating makes the card turn about its own middle, and keeps it
    // centred if the widget is larger than its hint.
    p.translate(width() / 2.0, height() / 2.0);
    p.rotate(Style::tilt(tilt_));
    const QRectF face(-c.width() / 2, -c.height() / 2, c.width(), c.height());
    paintBrutalCard(p, face, Ink::Name::hover, 0, 2.5, 3);
    const QRectF inner = face.adjusted(padding_, padding_, -padding_, -padding_);
    const QFont big = Typeface::display(titleSize_);
    const double bigHeight = QFontMetricsF(big).height();
    p.setPen(Qt::black);
    p.setFont(big);
    p.drawText(QRectF(inner.left(), inner.top(), inner.width(), bigHeight), Qt::AlignCenter, title_);
    if (!line_.isEmpty()) {
        p.setFont(Typeface::body(12));
        p.drawText(QRectF(inner.left(), inner.top() + bigHeight + kNoteSpacing, inner.width(),
                          inner.bottom() - inner.top() - bigHeight - kNoteSpacing),
                   Qt::AlignCenter, line_);
    }
}

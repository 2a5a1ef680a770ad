/*
 * Paints a tilted card with one of two texts, chosen by the searching flag. sizeHint() and
 * paintEvent() both measure through cardSize(), so the room asked for stays in step with the card
 * drawn.
 */
#include "Explorer/NoMatchesSticker.h"

#include "core/Style.h"
#include "widgets/Painting.h"
#include "widgets/Typeface.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

NoMatchesSticker::NoMatchesSticker(QWidget* parent) : QWidget(parent) {
    // Lets clicks through to whatever lies under the sticker.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QString NoMatchesSticker::shownText() const { return QString::fromUtf8(searching_ ? searchingText : text); }

void NoMatchesSticker::setSearching(bool searching) {
    if (searching == searching_) return;
    searching_ = searching;
    // The two texts can differ in width, so the layout has to ask for the size hint again.
    updateGeometry();
    update();
}

QSizeF NoMatchesSticker::cardSize() const {
    const QFontMetricsF fm(Typeface::display(22));
    // The 20 leaves 10 on each side of the text.
    return QSizeF(std::ceil(fm.horizontalAdvance(shownText())) + 20, std::ceil(fm.height()) + 20);
}

QSize NoMatchesSticker::sizeHint() const {
    // Room for the card, its shadow and the corners a small tilt swings out.
    const QSizeF card = cardSize();
    return QSize(int(card.width()) + 24, int(card.height()) + 24);
}

void NoMatchesSticker::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QSizeF card = cardSize();
    // Moves the origin to the centre, so the card turns about its middle; face is laid out around
    // zero for this.
    p.translate(width() / 2.0, height() / 2.0);
    p.rotate(Style::tilt(-3));
    const QRectF face(-card.width() / 2, -card.height() / 2, card.width(), card.height());
    paintBrutalCard(p, face, Ink::Name::hover, 0, 2.5, 3);
    p.setFont(Typeface::display(22));
    p.setPen(Qt::black);
    p.drawText(face, Qt::AlignCenter | Qt::TextSingleLine, shownText());
}

/*
 * Holds a face loaded at a whole pixel size with the scale that brings it back to the asked one.
 * Text is measured with the loaded font, so measures going out are multiplied by the scale and a
 * width coming in is divided by it.
 */
#include "widgets/SizedFont.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

// Tries the multiples 1, 2 and 4: 9.5 stops at 2 and loads 19 at scale 0.5, while 9.3 ends at 4,
// loads 37 and is drawn at 9.25.
SizedFont::SizedFont(Face face, double size) {
    // Sizes are kept to a quarter of a pixel.
    int multiple = 1;
    while (multiple < 4 && std::abs(size * multiple - std::round(size * multiple)) > 1e-6) multiple *= 2;
    font_ = face(std::round(size * multiple));
    scale_ = 1.0 / multiple;
}

double SizedFont::width(const QString& text) const { return QFontMetricsF(font_).horizontalAdvance(text) * scale_; }
double SizedFont::height() const { return QFontMetricsF(font_).height() * scale_; }
double SizedFont::ascent() const { return QFontMetricsF(font_).ascent() * scale_; }

QString SizedFont::elided(const QString& text, Qt::TextElideMode mode, double width) const {
    return QFontMetricsF(font_).elidedText(text, mode, width / scale_);
}

void SizedFont::draw(QPainter& p, QPointF origin, const QString& text) const {
    p.save();
    p.translate(origin);
    p.scale(scale_, scale_);
    p.setFont(font_);
    p.drawText(QPointF(0, 0), text);
    p.restore();
}

void SizedFont::drawIn(QPainter& p, const QRectF& rect, Qt::Alignment alignment, const QString& text) const {
    const QFontMetricsF fm(font_);
    const double w = width(text);
    double x = rect.left();
    if (alignment & Qt::AlignRight) x = rect.right() - w;
    else if (alignment & Qt::AlignHCenter) x = rect.center().x() - w / 2;
    // Centres ascent and descent together: at scale 1, with 10 and 2, the baseline sits 4 below
    // the middle.
    double baseline = rect.center().y() + (fm.ascent() - fm.descent()) * scale_ / 2;
    if (alignment & Qt::AlignTop) baseline = rect.top() + fm.ascent() * scale_;
    else if (alignment & Qt::AlignBottom) baseline = rect.bottom() - fm.descent() * scale_;
    draw(p, QPointF(x, baseline), text);
}

/*
 * Turns ink values into Qt colours and draws the outlines, focus marks and cards built on them. A
 * card takes its final radius, border and shadow from Style, is painted from back to front, and
 * ends with strokeInside for the outline. Functions that draw on a caller's painter restore its
 * state afterwards.
 */
#include "widgets/Painting.h"

#include "core/Ink.h"
#include "core/Style.h"

#include <QImage>
#include <QPainter>

#include <algorithm>

namespace Painting {

QColor color(const Rgb& rgb, double opacity) {
    QColor c(rgb.r, rgb.g, rgb.b);
    c.setAlphaF(float(std::clamp(opacity, 0.0, 1.0)));
    return c;
}

void strokeInside(QPainter& p, const QRectF& rect, double radius, double width, const QColor& color) {
    if (width <= 0 || rect.width() <= 0 || rect.height() <= 0) return;
    // A pen straddles its path, so the path moves in by half the width: 3 gives 1.5. The cap keeps
    // a pen wider than the rectangle from turning it inside out.
    const double half = std::min({width / 2, rect.width() / 2, rect.height() / 2});
    QPen pen(color, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    p.save();
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const QRectF inner = rect.adjusted(half, half, -half, -half);
    // The path's radius shrinks with the inset so that the outer edge keeps the asked one: 6 with
    // a width of 3 is drawn at 4.5.
    const double r = std::max(0.0, radius - half);
    if (r > 0)
        p.drawRoundedRect(inner, r, r);
    else
        p.drawRect(inner);
    p.restore();
}

void focusMark(QPainter& p, const QRectF& rect, double radius) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(color(Ink::black()), 1.5, Qt::DotLine));
    p.setBrush(Qt::NoBrush);
    const double r = std::max(0.0, radius);
    if (r > 0)
        p.drawRoundedRect(rect, r, r);
    else
        p.drawRect(rect);
    p.restore();
}

void prepareThreads() {
    // Qt hands out a fill in bands of about 64 lines, one worker for each band up to one for each processor:
    // 2,048 lines start every worker on a machine of up to 32 processors.
    QImage image(4, 2048, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    // The alpha of 128 makes this the see-through kind of fill that gets split; the image itself
    // is thrown away.
    p.fillRect(image.rect(), QColor(0, 0, 0, 128));
}

} // namespace Painting

void paintBrutalCard(QPainter& p, const QRectF& rect, const InkRef& fill, double radius, double border, double shadow) {
    const CardMetrics m = Style::cardMetrics(radius, border, shadow);
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    auto shape = [&](const QRectF& r, const QColor& c) {
        p.setBrush(c);
        if (m.radius > 0)
            p.drawRoundedRect(r, m.radius, m.radius);
        else
            p.drawRect(r);
    };
    const QColor black = Painting::color(Ink::black());
    if (m.shadow > 0) shape(rect.translated(m.shadow, m.shadow), black);
    shape(rect, Qt::white);
    shape(rect, Painting::color(fill));
    Painting::strokeInside(p, rect, m.radius, m.border, black);
    p.restore();
}

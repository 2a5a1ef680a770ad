/*
 * Measures the widest of the ten digits once, then lays text out character by character with that
 * width for each digit. width() and draw() must advance by the same rule, because drawIn() places
 * right-aligned and centred text by the measured width.
 */
#include "widgets/TabularDigits.h"

#include <QPainter>

#include <algorithm>

TabularDigits::TabularDigits(const QFontMetricsF& metrics) : metrics_(metrics) {
    for (char16_t d = u'0'; d <= u'9'; ++d) cell_ = std::max(cell_, metrics_.horizontalAdvance(QChar(d)));
}

double TabularDigits::width(const QString& text) const {
    double w = 0;
    for (QChar c : text) w += c.isDigit() ? cell_ : metrics_.horizontalAdvance(c);
    return w;
}

void TabularDigits::draw(QPainter& p, const QString& text, QPointF origin) const {
    double x = origin.x();
    for (QChar c : text) {
        const double advance = metrics_.horizontalAdvance(c);
        if (c.isDigit()) {
            // Centres a narrow digit in its cell: with a cell of 8 and an advance of 6 it starts 1
            // further right, and the next character still starts 8 on.
            p.drawText(QPointF(x + (cell_ - advance) / 2, origin.y()), QString(c));
            x += cell_;
        } else {
            p.drawText(QPointF(x, origin.y()), QString(c));
            x += advance;
        }
    }
}

void TabularDigits::drawIn(QPainter& p, const QRectF& rect, Qt::Alignment alignment, const QString& text) const {
    const double w = width(text);
    double x = rect.left();
    if (alignment & Qt::AlignRight) x = rect.right() - w;
    else if (alignment & Qt::AlignHCenter) x = rect.center().x() - w / 2;
    // Centres the span from ascent to descent. With an ascent of 10 and a descent of 4 in a
    // rectangle 20 high, the baseline is at 13 and the text spans 3 to 17.
    double baseline = rect.center().y() + (metrics_.ascent() - metrics_.descent()) / 2;
    if (alignment & Qt::AlignTop) baseline = rect.top() + metrics_.ascent();
    else if (alignment & Qt::AlignBottom) baseline = rect.bottom() - metrics_.descent();
    draw(p, text, QPointF(x, baseline));
}

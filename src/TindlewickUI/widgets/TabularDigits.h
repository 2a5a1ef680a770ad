#pragma once
#include <QFontMetricsF>
#include <QPointF>
#include <QRectF>
#include <QString>

class QPainter;

// Text whose digits sit in cells as wide as the font's widest digit, so figures keep their width as they
// change; other characters keep their own advance.
class TabularDigits {
public:
    explicit TabularDigits(const QFontMetricsF& metrics);

    double width(const QString& text) const;
    // Draws `text` from `origin` (left end of the baseline) in the painter's font, which must be the
    // metrics' font.
    void draw(QPainter& p, const QString& text, QPointF origin) const;
    // Draws `text` in `rect` placed by `alignment` (horizontal and vertical flags; vertically centred when
    // none is given), in the painter's font, which must be the metrics' font.
    void drawIn(QPainter& p, const QRectF& rect, Qt::Alignment alignment, const QString& text) const;

private:
    QFontMetricsF metrics_;
    double cell_ = 0;
};

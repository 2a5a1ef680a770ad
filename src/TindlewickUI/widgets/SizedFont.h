#pragma once
#include <QFont>
#include <QPointF>
#include <QString>

class QPainter;

// One of the kit's faces at any size, fractional ones (9.5) included. Qt loads fonts in whole pixels only,
// so a fractional size is the face at a multiple of it that comes out whole, drawn with the painter scaled
// down by that multiple; a whole size is the plain face at scale 1. Measures are at the asked size.
class SizedFont {
public:
    using Face = QFont (*)(double);
    SizedFont(Face face, double size);

    // The font actually loaded, and the scale it is drawn at.
    const QFont& font() const { return font_; }
    double scale() const { return scale_; }

    double width(const QString& text) const;
    double height() const;
    double ascent() const;
    QString elided(const QString& text, Qt::TextElideMode mode, double width) const;
    // Draws `text` with the left end of its baseline at `origin`, in the painter's coordinates.
    void draw(QPainter& p, QPointF origin, const QString& text) const;
    // Draws `text` on one line in `rect`, placed by `alignment`.
    void drawIn(QPainter& p, const QRectF& rect, Qt::Alignment alignment, const QString& text) const;

private:
    QFont font_;
    double scale_ = 1;
};

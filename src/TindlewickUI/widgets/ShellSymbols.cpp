/*
 * Picks a drawing by exact name and passes any other name on to ExplorerSymbols::paint. Its own
 * shapes are laid out in the unit square, scaled to the largest centred square of the rectangle,
 * and drawn directly, with white details painted on top and not cut out. The painter is saved
 * before the choice and restored after it, so a branch may set pen and brush freely.
 */
#include "widgets/ShellSymbols.h"

#include "widgets/ExplorerSymbols.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// A rectangle 16 wide and 40 high gives a 16 pixel square that starts 12 pixels down.
QPainterPath scaled(const QPainterPath& unit, const QRectF& rect) {
    const double side = std::min(rect.width(), rect.height());
    QTransform t;
    t.translate(rect.center().x() - side / 2, rect.center().y() - side / 2);
    t.scale(side, side);
    return t.map(unit);
}

double strokeShare(QFont::Weight weight) { return weight >= QFont::Black ? 0.16 : 0.12; }

} // namespace

namespace ShellSymbols {

void paint(QPainter& p, const QString& name, const QRectF& rect, const QColor& ink, QFont::Weight weight) {
    const double side = std::min(rect.width(), rect.height());
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    if (name == "chevron.right") {
        QPainterPath path;
        path.moveTo(0.34, 0.14);
        path.lineTo(0.68, 0.5);
        path.lineTo(0.34, 0.86);
        // The path is scaled, not the painter, so the pen width is worked out from the side: at 20
        // pixels and Black weight it is 20 * 0.16 * 1.3 = 4.16.
        p.setPen(QPen(ink, side * strokeShare(weight) * 1.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // Without this, a brush already set on the painter would fill the open chevron as a
        // triangle.
        p.setBrush(Qt::NoBrush);
        p.drawPath(scaled(path, rect));
    } else if (name == "leaf.fill") {
        QPainterPath leaf;
        leaf.moveTo(0.14, 0.86);
        leaf.cubicTo(0.08, 0.4, 0.4, 0.1, 0.9, 0.1);
        leaf.cubicTo(0.92, 0.6, 0.6, 0.9, 0.14, 0.86);
        leaf.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawPath(scaled(leaf, rect));
        QPainterPath vein;
        vein.moveTo(0.1, 0.92);
        vein.lineTo(0.62, 0.4);
        // The brush still holds the ink, but a single straight line has no area to fill.
        p.setPen(QPen(Qt::white, side * 0.07, Qt::SolidLine, Qt::RoundCap));
        p.drawPath(scaled(vein, rect));
    } else if (name == "bolt.fill") {
        QPainterPath bolt;
        bolt.moveTo(0.58, 0.04);
        bolt.lineTo(0.18, 0.56);
        bolt.lineTo(0.46, 0.56);
        bolt.lineTo(0.38, 0.96);
        bolt.lineTo(0.82, 0.42);
        bolt.lineTo(0.54, 0.42);
        bolt.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawPath(scaled(bolt, rect));
    } else if (name == "checkmark.square.fill") {
        QPainterPath square;
        square.addRoundedRect(QRectF(0.06, 0.06, 0.88, 0.88), 0.18, 0.18);
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawPath(scaled(square, rect));
        QPainterPath tick;
        tick.moveTo(0.27, 0.52);
        tick.lineTo(0.44, 0.69);
        tick.lineTo(0.74, 0.33);
        p.setPen(QPen(Qt::white, side * strokeShare(weight), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(scaled(tick, rect));
    } else {
        ExplorerSymbols::paint(p, name, rect, ink, weight);
    }
    p.restore();
}

} // namespace ShellSymbols

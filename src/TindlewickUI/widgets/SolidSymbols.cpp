/*
 * Supplies a table from symbol name to painting function for shapes laid out in a unit square. All
 * entries but two wrap a glyph builder in drawn(), which makes the paths at the first paint and
 * hands them to draw() each time; draw() maps them to the rectangle, takes out the cuts, fills,
 * then strokes. The chevron and the ticked square paint directly. Pen and brush are left changed
 * and no render hint is set, so a caller has to prepare the painter and save what it wants to
 * keep.
 */
#include "widgets/SolidSymbols.h"

#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>

#include <memory>
#include <optional>

namespace {

// Tested from the heaviest down, since Black also passes the Bold test. At a side of 20 pixels the
// widths are 2.8, 2.2 and 1.8.
double solidStrokeShare(QFont::Weight weight) {
    if (weight >= QFont::Black) return 0.14;
    if (weight >= QFont::Bold) return 0.11;
    return 0.09;
}

// A symbol in the unit square: solid parts, stroked parts, and stroked parts cut out of the solid ones.
struct Glyph {
    QPainterPath fill;
    // Drawn after the solid parts are cut and filled, so a cut never interrupts it.
    QPainterPath line;
    // Holds centre lines, not areas: draw() widens them to the stroke width before subtracting, so
    // the gaps grow with the weight.
    QPainterPath cut;
};

// Fits the unit square to the shorter side and centres it: a 24 by 16 rectangle gets a 16 pixel
// square starting 4 pixels in.
QTransform solidUnitTo(const QRectF& rect) {
    const double side = std::min(rect.width(), rect.height());
    QTransform t;
    t.translate(rect.center().x() - side / 2, rect.center().y() - side / 2);
    t.scale(side, side);
    return t;
}

void draw(QPainter& p, const Glyph& g, const QRectF& rect, const QColor& ink, QFont::Weight weight) {
    const QTransform t = solidUnitTo(rect);
    // Based on the same side as the transform, because the pen and stroker work on paths that are
    // already mapped.
    const double width = solidStrokeShare(weight) * std::min(rect.width(), rect.height());
    // Path operations flatten curves at the path's own scale: cut at the drawn size.
    QPainterPath solid = t.map(g.fill);
    if (!g.cut.isEmpty()) {
        QPainterPathStroker s;
        s.setWidth(width);
        s.setCapStyle(Qt::RoundCap);
        s.setJoinStyle(Qt::RoundJoin);
        solid = solid.subtracted(s.createStroke(t.map(g.cut)));
    }
    // With a pen the solid would grow by half its width on every edge.
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawPath(solid);
    if (!g.line.isEmpty()) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(ink, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(t.map(g.line));
    }
}

// Boolean operations flatten curves at the path's own scale: in the unit square they would come out as
// polygons. These work at a hundred times that and scale back.
QPainterPath fine(const QPainterPath& a, const QPainterPath& b, bool unite) {
    const QTransform up = QTransform::fromScale(100, 100);
    const QPainterPath big = unite ? up.map(a).united(up.map(b)) : up.map(a).subtracted(up.map(b));
    return QTransform::fromScale(0.01, 0.01).map(big);
}

Glyph solidFolder() {
    Glyph g;
    g.fill.moveTo(0.06, 0.24);
    g.fill.lineTo(0.38, 0.24);
    g.fill.lineTo(0.46, 0.32);
    g.fill.lineTo(0.94, 0.32);
    g.fill.lineTo(0.94, 0.82);
    g.fill.lineTo(0.06, 0.82);
    g.fill.closeSubpath();
    return g;
}

Glyph doc() {
    Glyph g;
    g.fill.moveTo(0.2, 0.06);
    g.fill.lineTo(0.6, 0.06);
    g.fill.lineTo(0.8, 0.26);
    g.fill.lineTo(0.8, 0.94);
    g.fill.lineTo(0.2, 0.94);
    g.fill.closeSubpath();
    // Together with the page's slanted edge from (0.6, 0.06) to (0.8, 0.26), this cut sets off a
    // small triangle as the folded corner.
    g.cut.moveTo(0.6, 0.06);
    g.cut.lineTo(0.6, 0.26);
    g.cut.lineTo(0.8, 0.26);
    return g;
}

Glyph link() {
    Glyph g;
    // The two outlines overlap from 0.44 to 0.56, so their strokes cross like links of a chain.
    // The radius of 0.14 is half the height, which makes the ends fully round.
    g.line.addRoundedRect(QRectF(0.08, 0.36, 0.48, 0.28), 0.14, 0.14);
    g.line.addRoundedRect(QRectF(0.44, 0.36, 0.48, 0.28), 0.14, 0.14);
    return g;
}

Glyph box() {
    Glyph g;
    g.fill.moveTo(0.5, 0.08);
    g.fill.lineTo(0.9, 0.28);
    g.fill.lineTo(0.9, 0.74);
    g.fill.lineTo(0.5, 0.94);
    g.fill.lineTo(0.1, 0.74);
    g.fill.lineTo(0.1, 0.28);
    g.fill.closeSubpath();
    // Three cuts meet at (0.5, 0.48) and divide the hexagon into a top face and two side faces.
    g.cut.moveTo(0.1, 0.28);
    g.cut.lineTo(0.5, 0.48);
    g.cut.lineTo(0.9, 0.28);
    g.cut.moveTo(0.5, 0.48);
    g.cut.lineTo(0.5, 0.94);
    return g;
}

Glyph lock() {
    Glyph g;
    g.fill.addRoundedRect(QRectF(0.2, 0.44, 0.6, 0.48), 0.08, 0.08);
    g.line.moveTo(0.32, 0.46);
    g.line.lineTo(0.32, 0.32);
    // The arc runs clockwise from the left of its box over the top to the right at (0.68, 0.3).
    // Both legs end at 0.46, just inside the body, whose top is at 0.44, so no gap shows.
    g.line.arcTo(QRectF(0.32, 0.12, 0.36, 0.36), 180, -180);
    g.line.lineTo(0.68, 0.46);
    return g;
}

Glyph eyeSlash() {
    Glyph g;
    g.fill.moveTo(0.06, 0.5);
    g.fill.quadTo(0.5, 0.06, 0.94, 0.5);
    g.fill.quadTo(0.5, 0.94, 0.06, 0.5);
    QPainterPath pupil;
    pupil.addEllipse(QPointF(0.5, 0.5), 0.14, 0.14);
    // Removed as an area here, since the cut field would take out only a line along the pupil's
    // edge.
    g.fill = fine(g.fill, pupil, false);
    g.line.moveTo(0.14, 0.12);
    g.line.lineTo(0.86, 0.88);
    return g;
}

Glyph arrow(bool up) {
    Glyph g;
    // The down arrow mirrors the up arrow about 0.5: the tip goes from 0.1 to 0.9 and the wings
    // from 0.42 to 0.58. A change to one value needs the same change to its partner.
    const double tip = up ? 0.1 : 0.9, tail = up ? 0.9 : 0.1, wing = up ? 0.42 : 0.58;
    g.line.moveTo(0.5, tail);
    g.line.lineTo(0.5, tip);
    g.line.moveTo(0.18, wing);
    g.line.lineTo(0.5, tip);
    g.line.lineTo(0.82, wing);
    return g;
}

Glyph magnifier() {
    Glyph g;
    g.line.addEllipse(QRectF(0.1, 0.1, 0.56, 0.56));
    // The ring's centre line crosses the diagonal at about 0.578, so the handle starts just beyond
    // it and the stroke widths close the difference.
    g.line.moveTo(0.6, 0.6);
    g.line.lineTo(0.9, 0.9);
    return g;
}

Glyph trash() {
    Glyph g;
    g.fill.addRect(QRectF(0.1, 0.18, 0.8, 0.1));
    g.fill.addRect(QRectF(0.38, 0.08, 0.24, 0.12));
    g.fill.moveTo(0.18, 0.32);
    g.fill.lineTo(0.82, 0.32);
    g.fill.lineTo(0.76, 0.94);
    g.fill.lineTo(0.24, 0.94);
    g.fill.closeSubpath();
    return g;
}

Glyph warning() {
    Glyph g;
    g.fill.moveTo(0.5, 0.06);
    g.fill.lineTo(0.96, 0.9);
    g.fill.lineTo(0.04, 0.9);
    g.fill.closeSubpath();
    g.cut.moveTo(0.5, 0.36);
    g.cut.lineTo(0.5, 0.62);
    // A line only 0.01 long: its round caps turn it into a dot about as wide as the stroke, which
    // grows with the weight.
    g.cut.moveTo(0.5, 0.76);
    g.cut.lineTo(0.5, 0.77);
    return g;
}

Glyph terminal() {
    Glyph g;
    g.fill.addRoundedRect(QRectF(0.04, 0.14, 0.92, 0.72), 0.1, 0.1);
    // The prompt and the cursor line are both cuts, so they show what lies behind the symbol.
    g.cut.moveTo(0.2, 0.34);
    g.cut.lineTo(0.36, 0.48);
    g.cut.lineTo(0.2, 0.62);
    g.cut.moveTo(0.44, 0.64);
    g.cut.lineTo(0.66, 0.64);
    return g;
}

Glyph power() {
    Glyph g;
    // Moves to 60 degrees without drawing. The sweep of -300 then runs clockwise to 120 degrees,
    // which leaves a gap of 60 degrees at the top for the upright bar.
    g.line.arcMoveTo(QRectF(0.14, 0.16, 0.72, 0.72), 60);
    g.line.arcTo(QRectF(0.14, 0.16, 0.72, 0.72), 60, -300);
    g.line.moveTo(0.5, 0.06);
    g.line.lineTo(0.5, 0.48);
    return g;
}

Glyph keyboard() {
    Glyph g;
    g.fill.addRoundedRect(QRectF(0.04, 0.22, 0.92, 0.56), 0.1, 0.1);
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 5; ++col) {
            // Keys are centred from x = 0.16 to 0.84 (0.16 + 4 * 0.17) in rows at 0.36 and 0.5.
            // The tiny length below lets the round caps make each one a dot.
            const double x = 0.16 + col * 0.17, y = 0.36 + row * 0.14;
            g.cut.moveTo(x, y);
            g.cut.lineTo(x + 0.001, y);
        }
    g.cut.moveTo(0.3, 0.66);
    g.cut.lineTo(0.7, 0.66);
    return g;
}

Glyph camera() {
    Glyph g;
    g.fill.addRoundedRect(QRectF(0.04, 0.26, 0.92, 0.62), 0.1, 0.1);
    g.fill.addRect(QRectF(0.32, 0.16, 0.36, 0.14));
    // The ellipse is stroked, not removed whole, so the lens appears as a clear ring with ink
    // inside it.
    g.cut.addEllipse(QPointF(0.5, 0.57), 0.16, 0.16);
    return g;
}

Glyph gear() {
    Glyph g;
    QPainterPath body;
    for (int i = 0; i < 8; ++i) {
        QPainterPath tooth;
        tooth.addRect(QRectF(0.42, 0.04, 0.16, 0.2));
        QTransform t;
        // Turns the tooth about the centre of the unit square instead of its corner; the calls
        // apply from last to first. For i = 2 the tooth goes from the top to the right side.
        t.translate(0.5, 0.5);
        t.rotate(i * 45);
        t.translate(-0.5, -0.5);
        body = fine(body, t.map(tooth), true);
    }
    QPainterPath disc;
    disc.addEllipse(QPointF(0.5, 0.5), 0.34, 0.34);
    // The teeth reach in to 0.24 from the edge and the disc starts at 0.16, so they overlap.
    // Uniting them keeps the overlap solid, where a path's default odd-even rule would leave
    // doubly covered areas empty.
    body = fine(body, disc, true);
    QPainterPath hole;
    hole.addEllipse(QPointF(0.5, 0.5), 0.13, 0.13);
    // Taken out last, because uniting the disc after it would fill the hole again.
    g.fill = fine(body, hole, false);
    return g;
}

Glyph shield() {
    Glyph g;
    g.fill.moveTo(0.5, 0.04);
    g.fill.lineTo(0.88, 0.18);
    g.fill.lineTo(0.88, 0.46);
    // The left side mirrors the right about x = 0.5 (0.86 against 0.14, 0.88 against 0.12), so
    // both curves have to change together.
    g.fill.quadTo(0.86, 0.82, 0.5, 0.96);
    g.fill.quadTo(0.14, 0.82, 0.12, 0.46);
    g.fill.lineTo(0.12, 0.18);
    g.fill.closeSubpath();
    return g;
}

Glyph bolt() {
    Glyph g;
    g.fill.moveTo(0.6, 0.02);
    g.fill.lineTo(0.16, 0.56);
    g.fill.lineTo(0.46, 0.56);
    g.fill.lineTo(0.38, 0.98);
    g.fill.lineTo(0.84, 0.42);
    g.fill.lineTo(0.54, 0.42);
    g.fill.closeSubpath();
    return g;
}

Glyph leaf() {
    Glyph g;
    g.fill.moveTo(0.14, 0.88);
    g.fill.quadTo(0.06, 0.12, 0.92, 0.08);
    g.fill.quadTo(0.92, 0.9, 0.14, 0.88);
    g.fill.closeSubpath();
    // The vein lies along the leaf's diagonal and stops short of both tips, so the leaf stays in
    // one piece.
    g.cut.moveTo(0.2, 0.82);
    g.cut.lineTo(0.7, 0.32);
    return g;
}

Glyph cross() {
    Glyph g;
    g.line.moveTo(0.2, 0.2);
    g.line.lineTo(0.8, 0.8);
    g.line.moveTo(0.8, 0.2);
    g.line.lineTo(0.2, 0.8);
    return g;
}

// A glyph's paths are made on first use and kept (symbols are drawn on the GUI thread only).
SolidSymbols::Painter drawn(Glyph (*make)()) {
    // Shared because the function is copied into the table: every copy then uses the same cached
    // glyph, and the paths are built once.
    auto kept = std::make_shared<std::optional<Glyph>>();
    return [make, kept](QPainter& p, const QRectF& r, const QColor& c, QFont::Weight w) {
        if (!*kept) *kept = make();
        draw(p, **kept, r, c, w);
    };
}

// The window's chevron: a little heavier than the strokes of the glyphs above.
void chevronRight(QPainter& p, const QRectF& r, const QColor& ink, QFont::Weight weight) {
    QPainterPath path;
    path.moveTo(0.34, 0.14);
    path.lineTo(0.68, 0.5);
    path.lineTo(0.34, 0.86);
    // Comes to 0.208 of the side at Black weight and 0.156 below it.
    const double share = (weight >= QFont::Black ? 0.16 : 0.12) * 1.3;
    p.setPen(QPen(ink, std::min(r.width(), r.height()) * share, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The chevron is an open path, which a brush would fill as a triangle.
    p.setBrush(Qt::NoBrush);
    p.drawPath(solidUnitTo(r).map(path));
}

// A filled rounded square with a white tick on it.
void checkSquare(QPainter& p, const QRectF& r, const QColor& ink, QFont::Weight weight) {
    const QTransform t = solidUnitTo(r);
    QPainterPath square;
    square.addRoundedRect(QRectF(0.06, 0.06, 0.88, 0.88), 0.18, 0.18);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawPath(t.map(square));
    QPainterPath tick;
    tick.moveTo(0.27, 0.52);
    tick.lineTo(0.44, 0.69);
    tick.lineTo(0.74, 0.33);
    const double share = weight >= QFont::Black ? 0.16 : 0.12;
    // White whatever the ink, painted over the square and not cut out of it, so the background
    // does not show through the tick.
    p.setPen(QPen(Qt::white, std::min(r.width(), r.height()) * share, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(t.map(tick));
}

} // namespace

namespace SolidSymbols {

const std::map<QString, Painter>& painters() {
    // The first call makes only the functions; a glyph's paths wait until that symbol is first
    // painted. The table lives until the process ends, so the returned reference can be kept.
    static const std::map<QString, Painter> table = {
        {QStringLiteral("folder.fill"), drawn(solidFolder)},
        {QStringLiteral("doc.fill"), drawn(doc)},
        {QStringLiteral("link"), drawn(link)},
        {QStringLiteral("shippingbox.fill"), drawn(box)},
        {QStringLiteral("lock.fill"), drawn(lock)},
        {QStringLiteral("eye.slash.fill"), drawn(eyeSlash)},
        {QStringLiteral("arrow.up"), drawn([] { return arrow(true); })},
        {QStringLiteral("arrow.down"), drawn([] { return arrow(false); })},
        {QStringLiteral("magnifyingglass"), drawn(magnifier)},
        {QStringLiteral("trash.fill"), drawn(trash)},
        {QStringLiteral("exclamationmark.triangle.fill"), drawn(warning)},
        {QStringLiteral("terminal.fill"), drawn(terminal)},
        {QStringLiteral("power"), drawn(power)},
        {QStringLiteral("keyboard.fill"), drawn(keyboard)},
        {QStringLiteral("camera.fill"), drawn(camera)},
        {QStringLiteral("gearshape.fill"), drawn(gear)},
        {QStringLiteral("shield.fill"), drawn(shield)},
        {QStringLiteral("bolt.fill"), drawn(bolt)},
        {QStringLiteral("leaf.fill"), drawn(leaf)},
        {QStringLiteral("xmark"), drawn(cross)},
        {QStringLiteral("chevron.right"), chevronRight},
        {QStringLiteral("checkmark.square.fill"), checkSquare},
    };
    return table;
}

} // namespace SolidSymbols

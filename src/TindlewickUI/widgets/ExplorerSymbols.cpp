/*
 * Draws named symbols from vector outlines and hands names it does not know to Symbols. Each maker
 * function returns a Glyph in a unit square with y growing downwards, and glyphs() maps names to
 * makers. paint() looks the name up, scales the outlines to the largest centred square in the
 * target rectangle, carves the cuts out of the solid parts and strokes the lines on top. A new
 * symbol needs a maker and a table entry; has() and paint() then both find it.
 */
#include "widgets/ExplorerSymbols.h"

#include "widgets/Symbols.h"

#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>

#include <functional>
#include <map>

namespace {

// Stroke width as a share of the symbol's side: at a side of 20, Black gives 2.8, Bold 2.2 and
// lighter weights 1.8.
double strokeShare(QFont::Weight weight) {
    if (weight >= QFont::Black) return 0.14;
    if (weight >= QFont::Bold) return 0.11;
    return 0.09;
}

// Coordinates run from 0 to 1. A cut is widened to the stroke width and removed from the fill, so
// the background shows through it; it does not affect the line parts, which are drawn afterwards
// in the same ink.
struct Glyph {
    QPainterPath fill;   // solid parts
    QPainterPath line;   // stroked parts
    QPainterPath cut;    // stroked parts cut out of the solid ones
};

Glyph folder() {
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
    // The cut follows the two inner edges of the folded corner, which separates the flap from the
    // sheet.
    g.cut.moveTo(0.6, 0.06);
    g.cut.lineTo(0.6, 0.26);
    g.cut.lineTo(0.8, 0.26);
    return g;
}

Glyph link() {
    Glyph g;
    // The radius is half the height of 0.28, so the ends are semicircles; the two links overlap
    // between x 0.44 and 0.56.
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
    // These cuts are the three inner edges of a cube seen from a corner, meeting at (0.5, 0.48).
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
    // The shackle's legs end at 0.46, just below the body's top at 0.44, so no gap shows. The arc
    // starts at the left (180 degrees) and sweeps clockwise over the top.
    g.line.moveTo(0.32, 0.46);
    g.line.lineTo(0.32, 0.32);
    g.line.arcTo(QRectF(0.32, 0.12, 0.36, 0.36), 180, -180);
    g.line.lineTo(0.68, 0.46);
    return g;
}

Glyph eyeSlash() {
    Glyph g;
    QPainterPath eye;
    eye.moveTo(0.06, 0.5);
    eye.quadTo(0.5, 0.06, 0.94, 0.5);
    eye.quadTo(0.5, 0.94, 0.06, 0.5);
    g.fill = eye;
    QPainterPath pupil;
    pupil.addEllipse(QPointF(0.5, 0.5), 0.14, 0.14);
    // The pupil is subtracted as an area. As a cut it would be stroked, which removes only a ring
    // and leaves the middle solid.
    g.fill = g.fill.subtracted(pupil);
    g.line.moveTo(0.14, 0.12);
    g.line.lineTo(0.86, 0.88);
    return g;
}

Glyph arrow(bool up) {
    Glyph g;
    // The wings sit 0.32 behind the tip in both directions: 0.1 + 0.32 = 0.42 for up, 0.9 - 0.32 =
    // 0.58 for down.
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
    // The handle starts 0.31 from the lens's centre (0.38, 0.38), whose radius is 0.28; the
    // strokes are wide enough to join at the thinnest weight.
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
    // With round caps this very short stroke comes out as the dot of the exclamation mark.
    g.cut.moveTo(0.5, 0.76);
    g.cut.lineTo(0.5, 0.77);
    return g;
}

Glyph terminal() {
    Glyph g;
    g.fill.addRoundedRect(QRectF(0.04, 0.14, 0.92, 0.72), 0.1, 0.1);
    g.cut.moveTo(0.2, 0.34);
    g.cut.lineTo(0.36, 0.48);
    g.cut.lineTo(0.2, 0.62);
    g.cut.moveTo(0.44, 0.64);
    g.cut.lineTo(0.66, 0.64);
    return g;
}

Glyph power() {
    Glyph g;
    // Starting at 60 degrees and sweeping 300 clockwise ends at 120, which leaves a 60 degree gap
    // around twelve o'clock for the bar.
    g.line.arcMoveTo(QRectF(0.14, 0.16, 0.72, 0.72), 60);
    g.line.arcTo(QRectF(0.14, 0.16, 0.72, 0.72), 60, -300);
    g.line.moveTo(0.5, 0.06);
    g.line.lineTo(0.5, 0.48);
    return g;
}

Glyph sparkles() {
    Glyph g;
    auto star = [&g](double cx, double cy, double r) {
        g.fill.moveTo(cx, cy - r);
        // With the star's centre as control point, each side bends inwards between two tips.
        g.fill.quadTo(cx, cy, cx + r, cy);
        g.fill.quadTo(cx, cy, cx, cy + r);
        g.fill.quadTo(cx, cy, cx - r, cy);
        g.fill.quadTo(cx, cy, cx, cy - r);
        g.fill.closeSubpath();
    };
    star(0.42, 0.56, 0.38);
    star(0.78, 0.22, 0.18);
    return g;
}

Glyph keyboard() {
    Glyph g;
    g.fill.addRoundedRect(QRectF(0.04, 0.22, 0.92, 0.56), 0.1, 0.1);
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 5; ++col) {
            // Each key is a tiny stroke that the round caps turn into a dot; the columns run from
            // x 0.16 to 0.84, the rows lie at y 0.36 and 0.5.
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
    // A cut is stroked, so this removes a ring and leaves a solid disc as the lens's middle.
    g.cut.addEllipse(QPointF(0.5, 0.57), 0.16, 0.16);
    return g;
}

Glyph gear() {
    Glyph g;
    QPainterPath body;
    for (int i = 0; i < 8; ++i) {
        QPainterPath tooth;
        tooth.addRect(QRectF(0.42, 0.04, 0.16, 0.2));
        // The tooth at twelve o'clock is turned about the centre (0.5, 0.5) in steps of 45
        // degrees: the last translate applies first. united() merges the overlaps into one
        // outline, since overlapping subpaths would leave holes under a path's default odd-even
        // fill.
        QTransform t;
        t.translate(0.5, 0.5);
        t.rotate(i * 45);
        t.translate(-0.5, -0.5);
        body = body.united(t.map(tooth));
    }
    QPainterPath disc;
    disc.addEllipse(QPointF(0.5, 0.5), 0.34, 0.34);
    body = body.united(disc);
    QPainterPath hole;
    hole.addEllipse(QPointF(0.5, 0.5), 0.13, 0.13);
    g.fill = body.subtracted(hole);
    return g;
}

Glyph eye() {
    Glyph g;
    g.fill.moveTo(0.04, 0.5);
    g.fill.quadTo(0.5, 0.04, 0.96, 0.5);
    g.fill.quadTo(0.5, 0.96, 0.04, 0.5);
    QPainterPath pupil;
    pupil.addEllipse(QPointF(0.5, 0.5), 0.15, 0.15);
    g.fill = g.fill.subtracted(pupil);
    return g;
}

Glyph docs() {
    Glyph g;
    // The back sheet is an outline and the front one solid, which tells them apart in a single
    // ink.
    g.line.addRoundedRect(QRectF(0.1, 0.06, 0.52, 0.66), 0.06, 0.06);
    g.fill.addRoundedRect(QRectF(0.38, 0.28, 0.52, 0.66), 0.06, 0.06);
    return g;
}

// A disc with a short text cut out of it.
Glyph numberDisc(const QString& text) {
    Glyph g;
    g.fill.addEllipse(QRectF(0.02, 0.02, 0.96, 0.96));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(100);
    font.setBold(true);
    QPainterPath letters;
    letters.addText(0, 0, font, text);
    const QRectF box = letters.boundingRect();
    // The font's pixel size does not set the final size, because the letters are fitted to 0.56 ×
    // 0.44. An outline of 120 × 75 is limited by its width: the scale is 0.56 / 120, giving a
    // height of 0.35. The text must have a visible outline, or the box has no size to divide by.
    const double scale = std::min(0.56 / box.width(), 0.44 / box.height());
    QTransform t;
    t.translate(0.5, 0.5);
    t.scale(scale, scale);
    t.translate(-box.center().x(), -box.center().y());
    g.fill = g.fill.subtracted(t.map(letters));
    return g;
}

Glyph undoDisc() {
    Glyph g;
    g.fill.addEllipse(QRectF(0.02, 0.02, 0.96, 0.96));
    g.cut.moveTo(0.36, 0.34);
    g.cut.lineTo(0.58, 0.34);
    // The half turn runs clockwise from the top of the circle through its right side to the
    // bottom, where the tail leads back left.
    g.cut.arcTo(QRectF(0.42, 0.34, 0.3, 0.3), 90, -180);
    g.cut.lineTo(0.4, 0.64);
    g.cut.moveTo(0.44, 0.24);
    g.cut.lineTo(0.34, 0.34);
    g.cut.lineTo(0.44, 0.44);
    return g;
}

Glyph hammer() {
    Glyph g;
    g.fill.addRoundedRect(QRectF(0.2, 0.1, 0.6, 0.22), 0.04, 0.04);
    g.fill.addRect(QRectF(0.44, 0.3, 0.12, 0.62));
    return g;
}

Glyph shield() {
    Glyph g;
    g.fill.moveTo(0.5, 0.04);
    g.fill.lineTo(0.88, 0.18);
    g.fill.lineTo(0.88, 0.46);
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

const std::map<QString, std::function<Glyph()>>& glyphs() {
    // Built once, on the first call. It holds makers rather than finished glyphs, so paint()
    // builds the outlines anew each time.
    static const std::map<QString, std::function<Glyph()>> table = {
        {QStringLiteral("folder.fill"), folder},
        {QStringLiteral("doc.fill"), doc},
        {QStringLiteral("link"), link},
        {QStringLiteral("shippingbox.fill"), box},
        {QStringLiteral("lock.fill"), lock},
        {QStringLiteral("eye.slash.fill"), eyeSlash},
        {QStringLiteral("arrow.up"), [] { return arrow(true); }},
        {QStringLiteral("arrow.down"), [] { return arrow(false); }},
        {QStringLiteral("magnifyingglass"), magnifier},
        {QStringLiteral("trash.fill"), trash},
        {QStringLiteral("exclamationmark.triangle.fill"), warning},
        {QStringLiteral("terminal.fill"), terminal},
        {QStringLiteral("power"), power},
        {QStringLiteral("sparkles"), sparkles},
        {QStringLiteral("keyboard.fill"), keyboard},
        {QStringLiteral("camera.fill"), camera},
        {QStringLiteral("gearshape.fill"), gear},
        {QStringLiteral("eye.fill"), eye},
        {QStringLiteral("doc.on.doc.fill"), docs},
        {QStringLiteral("10.circle.fill"), [] { return numberDisc(QStringLiteral("10")); }},
        {QStringLiteral("50.circle.fill"), [] { return numberDisc(QStringLiteral("50")); }},
        {QStringLiteral("arrow.uturn.backward.circle.fill"), undoDisc},
        {QStringLiteral("hammer.fill"), hammer},
        {QStringLiteral("shield.fill"), shield},
        {QStringLiteral("bolt.fill"), bolt},
        {QStringLiteral("leaf.fill"), leaf},
        {QStringLiteral("xmark"), cross},
    };
    return table;
}

} // namespace

namespace ExplorerSymbols {

bool has(const QString& name) { return glyphs().count(name) > 0 || Symbols::has(name); }

void paint(QPainter& p, const QString& name, const QRectF& rect, const QColor& ink, QFont::Weight weight) {
    auto it = glyphs().find(name);
    if (it == glyphs().end()) {
        Symbols::paint(p, name, rect, ink, weight);
        return;
    }
    if (rect.isEmpty()) return;
    const double side = std::min(rect.width(), rect.height());
    QTransform t;
    // For a rectangle 30 wide and 20 high the side is 20 and the left offset 5, so x from 0 to 1
    // maps to 5 to 25.
    t.translate(rect.center().x() - side / 2, rect.center().y() - side / 2);
    t.scale(side, side);
    const Glyph g = it->second();
    const double width = strokeShare(weight) * side;

    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath solid = t.map(g.fill);
    if (!g.cut.isEmpty()) {
        QPainterPathStroker s;
        s.setWidth(width);
        s.setCapStyle(Qt::RoundCap);
        s.setJoinStyle(Qt::RoundJoin);
        // The cut is mapped before it is stroked because width is already in target units;
        // stroking it in the unit square would scale the width twice.
        solid = solid.subtracted(s.createStroke(t.map(g.cut)));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawPath(solid);
    if (!g.line.isEmpty()) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(ink, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(t.map(g.line));
    }
    p.restore();
}

} // namespace ExplorerSymbols

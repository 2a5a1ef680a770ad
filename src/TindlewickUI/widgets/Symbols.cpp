/*
 * Looks a name up in three tables and runs the drawing function found there between a save and a
 * restore of the painter. The table here starts from paths in a unit square, built as a plain line
 * or as a Mark. unitTo() maps them into the largest centred square of the target, and then
 * strokeMark() draws a line, drawMark() a line with filled parts, or discWithout() a disc with the
 * mark removed. Line thickness is set only after the mapping, from the weight and the square's
 * side, so the builders deal in shape alone.
 */
#include "widgets/Symbols.h"

#include "widgets/RewardSymbols.h"
#include "widgets/SolidSymbols.h"

#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>

#include <functional>
#include <map>

namespace {

// Stroke width as a share of the symbol's size.
double strokeShare(QFont::Weight weight) {
    // The heaviest threshold is tested first and the first match wins. A Bold mark 20 wide gets a
    // line of 2.4, while DemiBold lies below Bold and takes the Medium share.
    if (weight >= QFont::Black) return 0.15;
    if (weight >= QFont::Bold) return 0.12;
    if (weight >= QFont::Medium) return 0.10;
    return 0.08;
}

// Turns a line into the area its pen would cover, because discWithout() can only subtract areas.
// simplified() merges the places where the stroke overlaps itself.
QPainterPath stroked(const QPainterPath& path, double width) {
    QPainterPathStroker s;
    s.setWidth(width);
    s.setCapStyle(Qt::RoundCap);
    s.setJoinStyle(Qt::RoundJoin);
    return s.createStroke(path).simplified();
}

// Marks in a unit square.
QPainterPath polyline(std::initializer_list<QPointF> points) {
    QPainterPath p;
    p.addPolygon(QPolygonF(QList<QPointF>(points)));
    return p;
}
QPainterPath checkMark() { return polyline({{0.18, 0.54}, {0.41, 0.76}, {0.83, 0.27}}); }
QPainterPath chevron() { return polyline({{0.18, 0.36}, {0.5, 0.66}, {0.82, 0.36}}); }
QPainterPath minusMark() { return polyline({{0.27, 0.5}, {0.73, 0.5}}); }

// A glyph mark: a stroked outline plus solid parts (already in unit coordinates).
struct Mark {
    QPainterPath line;
    QPainterPath solid;
};

Mark questionMark() {
    Mark m;
    m.line.moveTo(0.36, 0.37);
    m.line.arcTo(QRectF(0.36, 0.22, 0.28, 0.28), 180, -240);  // the hook, clockwise over the top
    // The arc ends at the lower right, near (0.57, 0.48). This curve brings the line back to the
    // middle and down to 0.6, leaving a gap above the dot, whose top is at about 0.695.
    m.line.cubicTo(0.5, 0.5, 0.5, 0.52, 0.5, 0.6);
    m.solid.addEllipse(QPointF(0.5, 0.76), 0.065, 0.065);
    return m;
}

Mark lockMark() {
    Mark m;
    m.line.moveTo(0.38, 0.47);
    m.line.lineTo(0.38, 0.38);
    // Half a turn over the top, from (0.38, 0.38) to (0.62, 0.38). Both legs then run down to
    // 0.47, just inside the body that starts at 0.45, so no gap shows between them.
    m.line.arcTo(QRectF(0.38, 0.26, 0.24, 0.24), 180, -180);
    m.line.lineTo(0.62, 0.47);
    m.solid.addRoundedRect(QRectF(0.29, 0.45, 0.42, 0.31), 0.05, 0.05);
    return m;
}

// Maps the unit square to the largest square centred in `r`, so a symbol is never stretched. For a
// rectangle at (10, 0) of 40 by 20 the side is 20 and the square starts at (20, 0). The
// translation is set first because QTransform applies the later scale to the points before it.
QTransform unitTo(const QRectF& r) {
    const double side = std::min(r.width(), r.height());
    QTransform t;
    t.translate(r.center().x() - side / 2, r.center().y() - side / 2);
    t.scale(side, side);
    return t;
}

void strokeMark(QPainter& p, const QPainterPath& unit, const QRectF& rect, const QColor& ink, QFont::Weight w) {
    const double side = std::min(rect.width(), rect.height());
    QPen pen(ink, strokeShare(w) * side, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // The path is mapped instead of the painter being scaled, so the pen width above is already in
    // the rectangle's units and is not scaled a second time.
    p.drawPath(unitTo(rect).map(unit));
}

// Draws the disc as one path with the mark taken out, so whatever was painted beneath shows
// through the mark.
void discWithout(QPainter& p, const Mark& mark, const QRectF& rect, const QColor& ink, QFont::Weight w) {
    // Path operations flatten curves at the path's own scale: work in device-sized coordinates.
    const QTransform t = unitTo(rect);
    const double side = std::min(rect.width(), rect.height());
    QPainterPath disc;
    disc.addEllipse(t.mapRect(QRectF(0, 0, 1, 1)));
    // The cut is a tenth thinner than the line strokeMark() would draw: at Bold and a side of 20
    // it is 2.16 wide instead of 2.4. Line and solid parts are joined first so that one
    // subtraction removes both.
    const QPainterPath cut = stroked(t.map(mark.line), strokeShare(w) * 0.9 * side).united(t.map(mark.solid));
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawPath(disc.subtracted(cut));
}

// Outline symbols: strokes and solid parts in the unit square, drawn in the ink.
void drawMark(QPainter& p, const Mark& mark, const QRectF& rect, const QColor& ink, QFont::Weight w) {
    strokeMark(p, mark.line, rect, ink, w);
    if (mark.solid.isEmpty()) return;
    // strokeMark() leaves its pen set and no brush, so both are replaced; otherwise the solid
    // parts would be outlined and left unfilled.
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawPath(unitTo(rect).map(mark.solid));
}

QPainterPath circleOutline() {
    QPainterPath c;
    // The inset keeps the ring's stroke inside the unit square: at the heaviest share, 0.15, half
    // the line is 0.075, just under 0.08.
    c.addEllipse(QRectF(0.08, 0.08, 0.84, 0.84));
    return c;
}

Mark questionCircle() {
    // The question mark of the filled circle, a little smaller, inside a ring.
    Mark q = questionMark();
    // Only the path shrinks, as the pen is chosen later, so the mark and the ring have the same
    // thickness. The scale acts before the shift: the dot's centre at 0.76 goes to 0.608 and then
    // to 0.688.
    const QTransform t = QTransform::fromTranslate(0.1, 0.08).scale(0.8, 0.8);
    QPainterPath line = circleOutline();
    line.addPath(t.map(q.line));
    return Mark{line, t.map(q.solid)};
}

Mark arrowDownCircle() {
    QPainterPath line = circleOutline();
    line.moveTo(0.5, 0.27);
    line.lineTo(0.5, 0.71);
    // addPolygon() begins a subpath of its own, so the arrowhead is not joined to the end of the
    // shaft.
    line.addPolygon(QPolygonF({QPointF(0.32, 0.54), QPointF(0.5, 0.72), QPointF(0.68, 0.54)}));
    return Mark{line, {}};
}

Mark hammer() {
    Mark m;
    // The handle, slanting down to the left, and the head across its top.
    m.line.moveTo(0.2, 0.86);
    m.line.lineTo(0.56, 0.42);
    QPainterPath head;
    head.moveTo(0.28, 0.3);
    head.lineTo(0.5, 0.12);
    head.lineTo(0.62, 0.16);
    head.lineTo(0.86, 0.42);
    head.lineTo(0.74, 0.54);
    head.lineTo(0.5, 0.32);
    head.lineTo(0.38, 0.4);
    head.closeSubpath();
    m.solid = head;
    return m;
}

Mark stack3d() {
    // Three flat layers seen from above, the top one whole, the two below as their front edges.
    Mark m;
    // addPolygon() does not close the outline, so the first point is repeated to bring the line
    // back to its start.
    m.line.addPolygon(QPolygonF({QPointF(0.5, 0.12), QPointF(0.88, 0.3), QPointF(0.5, 0.48), QPointF(0.12, 0.3),
                                 QPointF(0.5, 0.12)}));
    m.line.addPolygon(QPolygonF({QPointF(0.12, 0.5), QPointF(0.5, 0.68), QPointF(0.88, 0.5)}));
    m.line.addPolygon(QPolygonF({QPointF(0.12, 0.7), QPointF(0.5, 0.88), QPointF(0.88, 0.7)}));
    return m;
}

Mark shippingBox() {
    Mark m;
    m.line.addPolygon(QPolygonF({QPointF(0.5, 0.1), QPointF(0.88, 0.28), QPointF(0.88, 0.72), QPointF(0.5, 0.9),
                                 QPointF(0.12, 0.72), QPointF(0.12, 0.28), QPointF(0.5, 0.1)}));
    // The three edges that meet at the near corner (0.5, 0.46): two along the top face here, and
    // the upright one below.
    m.line.addPolygon(QPolygonF({QPointF(0.12, 0.28), QPointF(0.5, 0.46), QPointF(0.88, 0.28)}));
    m.line.moveTo(0.5, 0.46);
    m.line.lineTo(0.5, 0.9);
    // A band across the top face, from the middle of its back left edge to the middle of its front
    // right edge. Moving the box's corners means recomputing both points.
    m.line.moveTo(0.31, 0.19);
    m.line.lineTo(0.69, 0.37);
    return m;
}

Mark trashCan() {
    Mark m;
    m.line.moveTo(0.14, 0.24);
    m.line.lineTo(0.86, 0.24);
    // The handle and the body are left open at the top; both start and end on the lid's line at
    // 0.24, which closes them visually.
    m.line.addPolygon(QPolygonF({QPointF(0.38, 0.24), QPointF(0.4, 0.1), QPointF(0.6, 0.1), QPointF(0.62, 0.24)}));
    m.line.addPolygon(QPolygonF({QPointF(0.22, 0.24), QPointF(0.28, 0.9), QPointF(0.72, 0.9), QPointF(0.78, 0.24)}));
    m.line.moveTo(0.42, 0.38);
    m.line.lineTo(0.43, 0.76);
    m.line.moveTo(0.58, 0.38);
    m.line.lineTo(0.57, 0.76);
    return m;
}

// A four-pointed star around a centre, its points `r` out and its waist `r` × 0.28.
QPainterPath star(QPointF c, double r) {
    const double w = r * 0.28;
    QPainterPath s;
    s.moveTo(c.x(), c.y() - r);
    // Each side is a curve between two neighbouring points. Its control point lies 0.112 r from
    // the centre on both axes, which pulls the side inward; for r = 0.36 that is about 0.04.
    s.quadTo(c.x() + w * 0.4, c.y() - w * 0.4, c.x() + r, c.y());
    s.quadTo(c.x() + w * 0.4, c.y() + w * 0.4, c.x(), c.y() + r);
    s.quadTo(c.x() - w * 0.4, c.y() + w * 0.4, c.x() - r, c.y());
    s.quadTo(c.x() - w * 0.4, c.y() - w * 0.4, c.x(), c.y() - r);
    s.closeSubpath();
    return s;
}

Mark sparkles() {
    Mark m;
    // The line stays empty, so drawMark() strokes nothing and the weight has no effect on this
    // symbol.
    m.solid = star({0.42, 0.56}, 0.36);
    m.solid.addPath(star({0.78, 0.22}, 0.16));
    m.solid.addPath(star({0.8, 0.78}, 0.11));
    return m;
}

Mark folder() {
    Mark m;
    m.line.addPolygon(QPolygonF({QPointF(0.1, 0.8), QPointF(0.1, 0.2), QPointF(0.38, 0.2), QPointF(0.46, 0.3),
                                 QPointF(0.9, 0.3), QPointF(0.9, 0.8), QPointF(0.1, 0.8)}));
    m.line.moveTo(0.1, 0.4);
    m.line.lineTo(0.9, 0.4);
    return m;
}

using Painter = std::function<void(QPainter&, const QRectF&, const QColor&, QFont::Weight)>;

// Built on the first call and kept for the life of the program, which lets find() hand out
// pointers to its entries. The lambdas rebuild their paths on every paint; only the functions are
// stored.
const std::map<QString, Painter>& painters() {
    static const std::map<QString, Painter> table = {
        {QStringLiteral("checkmark"),
         [](QPainter& p, const QRectF& r, const QColor& c, QFont::Weight w) { strokeMark(p, checkMark(), r, c, w); }},
        {QStringLiteral("chevron.down"),
         [](QPainter& p, const QRectF& r, const QColor& c, QFont::Weight w) { strokeMark(p, chevron(), r, c, w); }},
        {QStringLiteral("checkmark.circle.fill"),
         [](QPainter& p, const QRectF& r, const QColor& c, QFont::Weight w) {
             // Shrinks the check mark around the centre so that it stays well within the disc: its
             // left end moves from 0.18 to 0.308 and its right end from 0.83 to 0.698.
             QTransform inner = QTransform::fromTranslate(0.2, 0.2).scale(0.6, 0.6);
             QPainterPath mark = inner.map(checkMark());
             discWithout(p, Mark{mark, {}}, r, c, w);
         }},
        {QStringLiteral("questionmark.circle.fill"),
         [](QPainter& p, const QRectF& r, const QColor& c, QFont::Weight w) { discWithout(p, questionMark(), r, c, w); }},
        {QStringLiteral("lock.circle.fill"),
         [](QPainter& p, const QRectF& r, const QColor& c, QFont::Weight w) { discWithout(p, lockMark(), r, c, w); }},
        {QStringLiteral("minus.circle.fill"),
         [](QPainter& p, const QRectF& r, const QColor& c, QFont::Weight w) { discWithout(p, Mark{minusMark(), {}}, r, c, w); }},
        // The pie's slice symbols.
        {QStringLiteral("questionmark.circle"),
         [](QPainter& p, const QRectF& r, const QColor& c, QFont::Weight w) { drawMark(p, questionCircle(), r, c, w); }},
        {QStringLiteral("arrow.down.circle"),
         [](QPainter& p, const QRectF& r, const QColor& c, QFont::Weight w) { drawMark(p, arrowDownCircle(), r, c, w); }},
        {QStringLiteral("hammer"),
         [](QPainter& p, const QRectF& r, const QColor& c, QFont::Weight w) { drawMark(p, hammer(), r, c, w); }},
        {QStringLiteral("square.stack.3d.up"),
         [](QPainter& p, const QRectF& r, const QColor& c, QFont::Weight w) { drawMark(p, stack3d(), r, c, w); }},
        {QStringLiteral("shippingbox"),
         [](QPainter& p, const QRectF& r, const QColor& c, QFont::Weight w) { drawMark(p, shippingBox(), r, c, w); }},
        {QStringLiteral("trash"),
         [](QPainter& p, const QRectF& r, const QColor& c, QFont::Weight w) { drawMark(p, trashCan(), r, c, w); }},
        {QStringLiteral("sparkles"),
         [](QPainter& p, const QRectF& r, const QColor& c, QFont::Weight w) { drawMark(p, sparkles(), r, c, w); }},
        {QStringLiteral("folder"),
         [](QPainter& p, const QRectF& r, const QColor& c, QFont::Weight w) { drawMark(p, folder(), r, c, w); }},
    };
    return table;
}

} // namespace

namespace Symbols {

// The painter of a name: ours, the cleanup sheet's and the badges', or the screens' solid ones. A name has
// one drawing: it is in one of the three tables only.
static const std::function<void(QPainter&, const QRectF&, const QColor&, QFont::Weight)>* find(const QString& name) {
    // The first table with the name wins. A name entered in two tables would hide the later
    // drawing, and names() would list it twice.
    if (auto it = painters().find(name); it != painters().end()) return &it->second;
    if (auto it = RewardSymbols::painters().find(name); it != RewardSymbols::painters().end()) return &it->second;
    if (auto it = SolidSymbols::painters().find(name); it != SolidSymbols::painters().end()) return &it->second;
    return nullptr;
}

bool has(const QString& name) { return find(name) != nullptr; }

void paint(QPainter& p, const QString& name, const QRectF& rect, const QColor& ink, QFont::Weight weight) {
    const auto* painter = find(name);
    // An unknown name or a rectangle without area returns before the painter is touched, so the
    // drawing functions can count on a side above zero.
    if (!painter || rect.isEmpty()) return;
    // The drawing functions change pen and brush freely; the saved state gives the caller back its
    // own, along with its render hints.
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    (*painter)(p, rect, ink, weight);
    p.restore();
}

QStringList names() {
    QStringList out;
    // Names come out sorted within each table, one table after another, so the whole list is not
    // in alphabetical order.
    for (const auto& [name, _] : painters()) out << name;
    for (const auto& [name, _] : RewardSymbols::painters()) out << name;
    for (const auto& [name, _] : SolidSymbols::painters()) out << name;
    return out;
}

} // namespace Symbols

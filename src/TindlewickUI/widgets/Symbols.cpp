#include "widgets/Symbols.h"

#include "widgets/RewardSymbols.h"

#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>

#include <functional>
#include <map>

namespace {

// Stroke width as a share of the symbol's size.
double strokeShare(QFont::Weight weight) {
    if (weight >= QFont::Black) return 0.15;
    if (weight >= QFont::Bold) return 0.12;
    if (weight >= QFont::Medium) return 0.10;
    return 0.08;
}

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
    m.line.cubicTo(0.5, 0.5, 0.5, 0.52, 0.5, 0.6);
    m.solid.addEllipse(QPointF(0.5, 0.76), 0.065, 0.065);
    return m;
}

Mark lockMark() {
    Mark m;
    m.line.moveTo(0.38, 0.47);
    m.line.lineTo(0.38, 0.38);
    m.line.arcTo(QRectF(0.38, 0.26, 0.24, 0.24), 180, -180);
    m.line.lineTo(0.62, 0.47);
    m.solid.addRoundedRect(QRectF(0.29, 0.45, 0.42, 0.31), 0.05, 0.05);
    return m;
}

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
    p.drawPath(unitTo(rect).map(unit));
}

void discWithout(QPainter& p, const Mark& mark, const QRectF& rect, const QColor& ink, QFont::Weight w) {
    // Path operations flatten curves at the path's own scale: work in device-sized coordinates.
    const QTransform t = unitTo(rect);
    const double side = std::min(rect.width(), rect.height());
    QPainterPath disc;
    disc.addEllipse(t.mapRect(QRectF(0, 0, 1, 1)));
    const QPainterPath cut = stroked(t.map(mark.line), strokeShare(w) * 0.9 * side).united(t.map(mark.solid));
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawPath(disc.subtracted(cut));
}

using Painter = std::function<void(QPainter&, const QRectF&, const QColor&, QFont::Weight)>;

const std::map<QString, Painter>& painters() {
    static const std::map<QString, Painter> table = {
        {QStringLiteral("checkmark"),
         [](QPainter& p, const QRectF& r, const QColor& c, QFont::Weight w) { strokeMark(p, checkMark(), r, c, w); }},
        {QStringLiteral("chevron.down"),
         [](QPainter& p, const QRectF& r, const QColor& c, QFont::Weight w) { strokeMark(p, chevron(), r, c, w); }},
        {QStringLiteral("checkmark.circle.fill"),
         [](QPainter& p, const QRectF& r, const QColor& c, QFont::Weight w) {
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
    };
    return table;
}

} // namespace

namespace Symbols {

// The painter of a name: ours, else the cleanup sheet's and the badges'.
static const std::function<void(QPainter&, const QRectF&, const QColor&, QFont::Weight)>* find(const QString& name) {
    if (auto it = painters().find(name); it != painters().end()) return &it->second;
    if (auto it = RewardSymbols::painters().find(name); it != RewardSymbols::painters().end()) return &it->second;
    return nullptr;
}

bool has(const QString& name) { return find(name) != nullptr; }

void paint(QPainter& p, const QString& name, const QRectF& rect, const QColor& ink, QFont::Weight weight) {
    const auto* painter = find(name);
    if (!painter || rect.isEmpty()) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    (*painter)(p, rect, ink, weight);
    p.restore();
}

QStringList names() {
    QStringList out;
    for (const auto& [name, _] : painters()) out << name;
    for (const auto& [name, _] : RewardSymbols::painters()) out << name;
    return out;
}

} // namespace Symbols

/*
 * Supplies a table from symbol name to painting function. Each function maps its unit shapes to
 * the target rectangle first, combines them there, and fills the result in a single ink. Marks on
 * the discs are holes, so whatever lies behind the symbol shows through them. The functions change
 * pen and brush without restoring them and leave the render hints alone, so the caller has to set
 * up and save the painter.
 */
#include "widgets/RewardSymbols.h"

#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>

#include <functional>
#include <map>
#include <optional>

namespace {

// The line width as a share of the symbol's side: at 20 pixels a bold line is 2.4 wide and a
// lighter one 1.8.
double rewardStrokeShare(QFont::Weight weight) { return weight >= QFont::Bold ? 0.12 : 0.09; }

QPainterPath rewardStroked(const QPainterPath& path, double width) {
    QPainterPathStroker s;
    s.setWidth(width);
    s.setCapStyle(Qt::RoundCap);
    s.setJoinStyle(Qt::RoundJoin);
    return s.createStroke(path);
}

// Path operations flatten curves at the path's own scale: every path is built at the drawn size.
struct Unit {
    QTransform t;
    double side;
    // The shorter side sets the scale and the square is centred: in a 30 by 20 rectangle at the
    // origin, unit (0, 0) lands on (5, 0) and (1, 1) on (25, 20).
    explicit Unit(const QRectF& r) : side(std::min(r.width(), r.height())) {
        t.translate(r.center().x() - side / 2, r.center().y() - side / 2);
        t.scale(side, side);
    }
    QPainterPath map(const QPainterPath& unit) const { return t.map(unit); }
};

// A disc of the ink with `cut` (in device coordinates) taken out.
void rewardDiscWithout(QPainter& p, const Unit& u, const QPainterPath& cut, const QColor& ink) {
    QPainterPath disc;
    disc.addEllipse(u.t.mapRect(QRectF(0, 0, 1, 1)));
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawPath(disc.subtracted(cut));
}

void fill(QPainter& p, const QPainterPath& path, const QColor& ink) {
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawPath(path);
}

// Outlines the digits at a fixed 100 pixels, measures the outline and fits it to the disc, so the
// result follows the real bounds of the shapes and not the font's line metrics.
QPainterPath numberIn(const Unit& u, const QString& digits) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    font.setPixelSize(100);
    QPainterPath text;
    text.addText(0, 0, font, digits);
    const QRectF box = text.boundingRect();
    // The larger of the width and 0.8 of the height decides. Two digits 130 wide and 75 high
    // compare 130 with 60, so the scale is 0.52 / 130 = 0.004 and they span 0.52 of the disc.
    const double scale = (digits.size() > 1 ? 0.52 : 0.36) / std::max(box.width(), box.height() * 0.8);
    QTransform fit;
    // These steps apply to a point from last to first: the text's centre moves to the origin, is
    // scaled there, then moves to the middle of the unit square.
    fit.translate(0.5, 0.5);
    fit.scale(scale, scale);
    fit.translate(-box.center().x(), -box.center().y());
    return u.t.map(fit.map(text));
}

// A disc with a stroked line (in unit coordinates) and an optional dot cut out.
RewardSymbols::Painter discWithLine(QPainterPath line, std::optional<QPointF> dot = std::nullopt) {
    // The line and dot are captured by value because the returned function outlives this call.
    return [line, dot](QPainter& p, const QRectF& r, const QColor& c, QFont::Weight w) {
        const Unit u(r);
        // The line is stroked after mapping, so the share has to be multiplied by the side to give
        // a width at the drawn size.
        QPainterPath cut = rewardStroked(u.map(line), rewardStrokeShare(w) * u.side);
        if (dot) {
            QPainterPath disc;
            disc.addEllipse(*dot, 0.07, 0.07);
            cut = cut.united(u.map(disc));
        }
        rewardDiscWithout(p, u, cut, c);
    };
}

RewardSymbols::Painter discWithNumber(QString digits) {
    // The weight has no effect here: the digits are bold throughout.
    return [digits](QPainter& p, const QRectF& r, const QColor& c, QFont::Weight) {
        const Unit u(r);
        rewardDiscWithout(p, u, numberIn(u, digits), c);
    };
}

} // namespace

namespace RewardSymbols {

const std::map<QString, Painter>& painters() {
    // Built on the first call and kept for the rest of the process, so the returned reference
    // stays valid between paints.
    static const std::map<QString, Painter> table = {
        {QStringLiteral("info.circle.fill"), discWithLine([] {
             QPainterPath stem;
             stem.moveTo(0.5, 0.46);
             stem.lineTo(0.5, 0.74);
             return stem;
         }(), QPointF(0.5, 0.3))},
        {QStringLiteral("arrow.up.circle.fill"), discWithLine([] {
             QPainterPath arrow;
             arrow.moveTo(0.5, 0.75);
             arrow.lineTo(0.5, 0.27);
             arrow.moveTo(0.31, 0.45);
             arrow.lineTo(0.5, 0.26);
             arrow.lineTo(0.69, 0.45);
             return arrow;
         }())},
        {QStringLiteral("arrow.uturn.backward.circle.fill"), discWithLine([] {
             QPainterPath turn;
             turn.moveTo(0.34, 0.42);
             turn.lineTo(0.58, 0.42);
             // The arc begins at the top of its box, (0.58, 0.42), just where the line before it
             // ends, and the negative sweep takes it clockwise round the right side to (0.58,
             // 0.68).
             turn.arcTo(QRectF(0.45, 0.42, 0.26, 0.26), 90, -180);
             turn.lineTo(0.4, 0.68);
             turn.moveTo(0.44, 0.3);
             turn.lineTo(0.32, 0.42);
             turn.lineTo(0.44, 0.54);
             return turn;
         }())},
        {QStringLiteral("10.circle.fill"), discWithNumber(QStringLiteral("10"))},
        {QStringLiteral("50.circle.fill"), discWithNumber(QStringLiteral("50"))},
        {QStringLiteral("hand.raised.fill"),
         [](QPainter& p, const QRectF& r, const QColor& c, QFont::Weight) {
             const Unit u(r);
             QPainterPath hand;
             hand.addRoundedRect(QRectF(0.28, 0.42, 0.46, 0.46), 0.16, 0.16);
             const double xs[] = {0.28, 0.4, 0.52, 0.64};
             const double tops[] = {0.22, 0.1, 0.12, 0.2};
             for (int i = 0; i < 4; ++i) hand.addRoundedRect(QRectF(xs[i], tops[i], 0.1, 0.45), 0.05, 0.05);
             QPainterPath thumb;
             thumb.moveTo(0.3, 0.72);
             thumb.lineTo(0.16, 0.5);
             fill(p, u.map(hand).united(rewardStroked(u.map(thumb), 0.11 * u.side)).simplified(), c);
         }},
        {QStringLiteral("doc.on.doc.fill"),
         [](QPainter& p, const QRectF& r, const QColor& c, QFont::Weight) {
             const Unit u(r);
             QPainterPath back, front, gap;
             back.addRoundedRect(QRectF(0.16, 0.08, 0.5, 0.64), 0.07, 0.07);
             front.addRoundedRect(QRectF(0.34, 0.28, 0.5, 0.64), 0.07, 0.07);
             // The front page grown by 0.06 on each side. Taken from the back page before the
             // front is added, it leaves a clear band between the two.
             gap.addRoundedRect(QRectF(0.28, 0.22, 0.62, 0.76), 0.1, 0.1);
             fill(p, u.map(back).subtracted(u.map(gap)).united(u.map(front)), c);
         }},
        {QStringLiteral("eye.fill"),
         [](QPainter& p, const QRectF& r, const QColor& c, QFont::Weight) {
             const Unit u(r);
             QPainterPath eye;
             eye.moveTo(0.04, 0.5);
             eye.quadTo(0.5, 0.06, 0.96, 0.5);
             eye.quadTo(0.5, 0.94, 0.04, 0.5);
             QPainterPath ring, pupil;
             ring.addEllipse(QPointF(0.5, 0.5), 0.2, 0.2);
             pupil.addEllipse(QPointF(0.5, 0.5), 0.11, 0.11);
             // The order matters: a disc of radius 0.2 is removed and one of 0.11 is put back,
             // which leaves a clear ring 0.09 wide.
             fill(p, u.map(eye).subtracted(u.map(ring)).united(u.map(pupil)), c);
         }},
        {QStringLiteral("hammer.fill"),
         [](QPainter& p, const QRectF& r, const QColor& c, QFont::Weight) {
             const Unit u(r);
             QPainterPath head, handle;
             head.addRoundedRect(QRectF(0.14, 0.14, 0.56, 0.2), 0.04, 0.04);
             head.addRoundedRect(QRectF(0.66, 0.18, 0.18, 0.12), 0.03, 0.03);
             handle.addRoundedRect(QRectF(0.4, 0.3, 0.14, 0.6), 0.06, 0.06);
             fill(p, u.map(head).united(u.map(handle)), c);
         }},
    };
    return table;
}

} // namespace RewardSymbols

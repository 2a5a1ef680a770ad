/*
 * Paints a row of colour squares with their names and answers tooltips for them. pairs computes
 * the rectangles from the font and the current height, and both painting and hit testing use it,
 * so a tooltip covers just what is drawn. Its results follow the order of ActionTone::allCases,
 * and the other methods rely on equal indices to get from a rectangle back to its tone.
 */
#include "Explorer/ToneLegend.h"

#include "Explorer/ActionTone.h"
#include "core/Style.h"
#include "widgets/Painting.h"
#include "widgets/Typeface.h"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

#include <cmath>

namespace {
// Square side, gap between square and name, and gap between pairs. sizeHint repeats the sum made
// in pairs, so a change to one belongs in both.
constexpr double kSquare = 10;
constexpr double kInner = 3;
constexpr double kOuter = 7;
QFont legendFont() { return Typeface::body(10.5); }
} // namespace

ToneLegend::ToneLegend(QWidget* parent) : QWidget(parent) { setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed); }

// A name 30 wide makes a pair of 10 + 3 + 30 = 43, and the next pair starts at 50.
std::vector<QRectF> ToneLegend::pairs() const {
    const QFontMetricsF fm(legendFont());
    std::vector<QRectF> out;
    double x = 0;
    const double h = std::max(kSquare, fm.height());
    for (ActionTone tone : ActionTone::allCases()) {
        const double w = kSquare + kInner + fm.horizontalAdvance(QString::fromLatin1(tone.name()));
        out.emplace_back(x, (height() - h) / 2, w, h);
        x += w + kOuter;
    }
    return out;
}

QSize ToneLegend::sizeHint() const {
    const QFontMetricsF fm(legendFont());
    double w = 0;
    for (ActionTone tone : ActionTone::allCases())
        w += kSquare + kInner + fm.horizontalAdvance(QString::fromLatin1(tone.name())) + kOuter;
    return QSize(int(std::ceil(w)), int(std::ceil(std::max(kSquare, fm.height()))));
}

QString ToneLegend::helpAt(QPointF point) const {
    const auto r = pairs();
    // The gaps between pairs belong to no rectangle, so they have no tooltip.
    for (size_t i = 0; i < r.size(); ++i)
        if (r[i].contains(point)) return QString::fromLatin1(ActionTone::allCases()[i].helpText());
    return QString();
}

bool ToneLegend::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(e);
        const QString tip = helpAt(help->pos());
        // Hides a tip still showing from a neighbouring pair once the pointer rests on a gap.
        if (tip.isEmpty()) QToolTip::hideText();
        else QToolTip::showText(help->globalPos(), tip, this);
        return true;
    }
    return QWidget::event(e);
}

void ToneLegend::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setFont(legendFont());
    const auto r = pairs();
    for (size_t i = 0; i < r.size(); ++i) {
        const ActionTone tone = ActionTone::allCases()[i];
        // Centred on the pair's height, since the text may be taller than the square.
        const QRectF square(r[i].left(), r[i].center().y() - kSquare / 2, kSquare, kSquare);
        p.setPen(Qt::NoPen);
        p.setBrush(Painting::color(Ink::of(tone.ink())));
        p.drawRoundedRect(square, 2.5, 2.5);
        Painting::strokeInside(p, square, 2.5, Style::borderWidth(1.5), Painting::color(Ink::black()));
        p.setPen(Qt::black);
        // The width left after square and gap is the name's measured advance.
        p.drawText(QRectF(square.right() + kInner, r[i].top(), r[i].width() - kSquare - kInner, r[i].height()),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, QString::fromLatin1(tone.name()));
    }
}

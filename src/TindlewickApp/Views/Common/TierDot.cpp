#include "Common/TierDot.h"
#include "Common/RowLook.h"

#include "core/Looks.h"
#include "core/Style.h"
#include "widgets/Painting.h"

#include <QPainter>

namespace {
void paintDot(QPainter& p, const QRectF& rect, InkRef ink) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    const double size = TierDot::size;
    const QRectF r(rect.center().x() - size / 2, rect.center().y() - size / 2, size, size);
    p.setPen(Qt::NoPen);
    p.setBrush(Painting::color(ink));
    p.drawEllipse(r);
    Painting::strokeInside(p, r, size / 2, Style::borderWidth(2), Painting::color(Ink::black()));
    p.restore();
}
} // namespace

void TierDot::paint(QPainter& p, const QRectF& rect, std::optional<SafetyTier> tier) {
    paintDot(p, rect, tier ? Looks::tint(*tier) : InkRef(Ink::Name::grey));
}

void TierDot::paint(QPainter& p, const QRectF& rect, const std::optional<Classification>& verdict) {
    // The colour the entry's cell has in the treemap: a verdict no rule gave (and that does not leave the
    // entry alone) is "Other" there, so here too.
    paintDot(p, rect, verdict ? RowLook::iconColor(verdict) : InkRef(Ink::Name::grey));
}

#include "Common/TierDot.h"

#include "core/Looks.h"
#include "core/Style.h"
#include "widgets/Painting.h"

#include <QPainter>

void TierDot::paint(QPainter& p, const QRectF& rect, std::optional<SafetyTier> tier) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    const QRectF r(rect.center().x() - size / 2, rect.center().y() - size / 2, size, size);
    p.setPen(Qt::NoPen);
    p.setBrush(Painting::color(tier ? Looks::tint(*tier) : InkRef(Ink::Name::grey)));
    p.drawEllipse(r);
    Painting::strokeInside(p, r, size / 2, Style::b(2), Painting::color(Ink::black()));
    p.restore();
}

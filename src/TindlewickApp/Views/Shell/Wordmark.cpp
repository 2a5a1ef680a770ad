/*
 * Paints the name as ten tilted letter tiles that rise and turn further under the pointer. Pointer
 * moves go through tileAt and the hover tracker to enterTile and leaveTile, whose retarget sets
 * one spring per tile; the springs' changed signals cause the repaints.
 */
#include "Shell/Wordmark.h"

#include "core/Style.h"
#include "widgets/Motion.h"
#include "widgets/Painting.h"
#include "widgets/SpringValue.h"
#include "widgets/Typeface.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

// Letter, fill and tilt are looked up with the same index, so the three must keep ten entries
// each, as must the loops below.
const QString letters = "Tindlewick";
const std::array<Ink::Name, 10> fills = {Ink::Name::pink, Ink::Name::mint,  Ink::Name::blue, Ink::Name::orange,
                                         Ink::Name::lilac, Ink::Name::cyan, Ink::Name::pink, Ink::Name::mint,
                                         Ink::Name::blue, Ink::Name::orange};
constexpr std::array<double, 10> tilts = {-5, 3, -3, 5, -4, 3, -5, 4, -3, 5};

} // namespace

Wordmark::Wordmark(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    for (auto& lift : lift_) {
        lift = new SpringValue(0, 0.25, 0.4, this);
        connect(lift, &SpringValue::changed, this, qOverload<>(&QWidget::update));
    }
}

void Wordmark::retarget() {
    // At most one tile has target 1. Under reduced motion all have 0, and the tiles keep their
    // resting tilt.
    for (size_t i = 0; i < lift_.size(); ++i) lift_[i]->setTarget(hover_.hovered() == int(i) && !Motion::reduced() ? 1 : 0);
}

QSize Wordmark::sizeHint() const {
    // Room for the tiles' shadows, their tilt and the lift.
    return QSize(int(10 * tile.width() + 9 * spacing) + 8, int(tile.height()) + 16);
}

QRectF Wordmark::tileRect(int index) const {
    // At the hinted height about 8 pixels stay free above the tile, enough for the 4 of a full
    // lift.
    const double top = (height() - tile.height()) / 2;
    return QRectF(index * (tile.width() + spacing), top, tile.width(), tile.height());
}

std::optional<int> Wordmark::tileAt(QPointF point) const {
    // Each hit area takes half the gap on either side, so neighbours meet and the hover does not
    // drop out between letters. On a shared edge the lower index wins.
    for (int i = 0; i < 10; ++i)
        if (tileRect(i).adjusted(-spacing / 2, -6, spacing / 2, 6).contains(point)) return i;
    return std::nullopt;
}

void Wordmark::enterTile(int index) {
    hover_.enter(index);
    retarget();
}

void Wordmark::leaveTile(int index) {
    hover_.leave(index);
    retarget();
}

void Wordmark::mouseMoveEvent(QMouseEvent* event) { follow(tileAt(event->position())); }

void Wordmark::leaveEvent(QEvent*) { follow(std::nullopt); }

void Wordmark::follow(std::optional<int> at) {
    hover_.follow(at, [this](int i) { leaveTile(i); }, [this](int i) { enterTile(i); });
}

void Wordmark::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QFont font = Typeface::display(18);
    for (int i = 0; i < 10; ++i) {
        const double lift = lift_[size_t(i)]->value();
        const QRectF r = tileRect(i).translated(0, -4 * lift);
        p.save();
        p.translate(r.center());
        // Tile 0 rests at -5 and at full lift is given -5 + 8 = 3, so it swings over to the other
        // side.
        p.rotate(Style::tilt(tilts[size_t(i)] + 8 * lift));
        const QRectF local(-r.width() / 2, -r.height() / 2, r.width(), r.height());
        paintBrutalCard(p, local, fills[size_t(i)], 4, 2, 2);
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(local, Qt::AlignCenter, letters.mid(i, 1));
        p.restore();
    }
}

/*
 * Animates one burst of paper pieces on top of a parent widget. Chance enters only at
 * construction, in makePieces(); frame() then computes every outline from the pieces, the elapsed
 * time and the canvas size, so no state is carried between frames and a late tick does no harm.
 * The first showEvent() starts the clock, and tick() keeps the timer going and asks for repaints
 * until the burst is over.
 */
#include "Cleanup/Confetti.h"

#include "Cleanup/MonotonicSeconds.h"

#include "core/Style.h"
#include "widgets/Motion.h"
#include "widgets/Painting.h"

#include <QEvent>
#include <QPainter>
#include <QRandomGenerator>

#include <array>
#include <cmath>

namespace {


// The clamp keeps the result between low and high even if a supplied generator returns a number
// outside 0 to 1.
double between(const Confetti::Random& random, double low, double high) {
    return low + std::clamp(random(), 0.0, 1.0) * (high - low);
}

constexpr std::array<Ink::Name, 5> colors = {Ink::Name::pink, Ink::Name::mint, Ink::Name::blue, Ink::Name::orange,
                                             Ink::Name::lilac};

} // namespace

// start_ is initialised by calling clock_, so clock_ must stay declared before it in the class.
Confetti::Confetti(QWidget* parent, Random random, Clock clock)
    : QWidget(parent), clock_(clock ? std::move(clock) : Clock(monotonicSeconds)), start_(clock_()) {
    if (!random) random = [] { return QRandomGenerator::global()->generateDouble(); };
    pieces_ = makePieces(Style::calm() ? 26 : 46, random);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    timer_.setInterval(25);
    connect(&timer_, &QTimer::timeout, this, &Confetti::tick);
    if (parent) {
        parent->installEventFilter(this);
        setGeometry(parent->rect());
    }
}

bool Confetti::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    // The event is only observed; returning true would keep the parent from handling its own
    // resize.
    return false;
}

std::vector<Confetti::Piece> Confetti::makePieces(int count, const Random& random) {
    std::vector<Piece> out;
    out.reserve(std::size_t(std::max(count, 0)));
    for (int i = 0; i < count; ++i) {
        Piece piece;
        piece.x = between(random, 0, 1);
        piece.speed = between(random, 0.45, 0.95);
        piece.drift = between(random, -0.12, 0.12);
        piece.size = between(random, 6, 11);
        // A draw of exactly 1 gives 5, which is cut to 4, the last index of the colour table.
        piece.color = std::min(int(between(random, 0, 5)), 4);
        piece.spin = between(random, -3, 3);
        out.push_back(piece);
    }
    return out;
}

std::vector<Confetti::Shape> Confetti::frame(const std::vector<Piece>& pieces, double t, double w, double h) {
    std::vector<Shape> out;
    // Written as a negation so that a NaN time also gives no shapes.
    if (!(t < burst)) return out;
    t = std::max(t, 0.0);
    const double opacity = std::max(1 - t / burst, 0.0);
    const double fall = 190 * t * t * 0.4;
    out.reserve(pieces.size());
    for (const Piece& piece : pieces) {
        const double px = (piece.x + piece.drift * t) * w;
        // Pieces start 20 above the top edge and speed up as they fall. With speed 0.5, h 600 and
        // t 1 this is 165 - 20 + 76 = 221, at an opacity of about 0.62.
        const double py = piece.speed * t * h * 0.55 - 20 + fall;
        QTransform placed;
        placed.translate(px, py);
        // Rotating after the translation turns the piece about its own position, not about the
        // canvas corner.
        placed.rotateRadians(piece.spin * t);
        const QRectF shape(-0.5 * piece.size, -0.5 * piece.size, piece.size, 0.6 * piece.size);
        out.push_back({placed.map(QPolygonF(shape)), piece.color, opacity});
    }
    return out;
}

void Confetti::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!shownOnce_) {
        shownOnce_ = true;
        // Only the first show restarts the clock; a widget shown again picks the burst up at the
        // time reached by then.
        start_ = clock_();
    }
    tick();
}

void Confetti::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    timer_.stop();
}

void Confetti::tick() {
    if (Motion::reduced() || elapsed() >= burst) timer_.stop();
    else if (!timer_.isActive()) timer_.start();
    // Also needed after the timer stops: this last repaint clears the remaining pieces.
    update();
}

void Confetti::paintEvent(QPaintEvent*) {
    if (Motion::reduced()) return;
    const auto shapes = frame(pieces_, elapsed(), width(), height());
    if (shapes.empty()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QPen outline(Painting::color(Ink::black()), Style::borderWidth(1.5));
    p.setPen(outline);
    for (const Shape& shape : shapes) {
        p.setOpacity(shape.opacity);
        p.setBrush(Painting::color(Ink::of(colors[std::size_t(shape.color)])));
        p.drawPolygon(shape.outline);
    }
}

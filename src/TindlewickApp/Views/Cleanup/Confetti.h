#pragma once
#include <QPolygonF>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <vector>

// A short burst of falling paper pieces over the whole of its parent (it follows the parent's size): 46 pieces (26 in the calm
// look) drawn at most 40 times a second for 2.6 s, fading out, then nothing and no timer. Clicks pass
// through. Under reduced motion it draws nothing at all.
class Confetti : public QWidget {
    Q_OBJECT
public:
    using Random = std::function<double()>;  // uniform in [0, 1]
    using Clock = std::function<double()>;   // seconds, monotonic

    struct Piece {
        double x, speed, drift, size;
        int color;
        double spin;
    };
    // One piece as drawn: its outline, colour index and opacity.
    struct Shape {
        QPolygonF outline;
        int color;
        double opacity;
    };

    static constexpr double burst = 2.6;

    explicit Confetti(QWidget* parent = nullptr, Random random = {}, Clock clock = {});

    static std::vector<Piece> makePieces(int count, const Random& random);
    // The pieces `t` seconds into the burst on a canvas of w by h; none from 2.6 s on.
    static std::vector<Shape> frame(const std::vector<Piece>& pieces, double t, double w, double h);

    const std::vector<Piece>& pieces() const { return pieces_; }
    bool ticking() const { return timer_.isActive(); }
    double elapsed() const { return clock_() - start_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void tick();

    std::vector<Piece> pieces_;
    Clock clock_;
    double start_;
    bool shownOnce_ = false;
    QTimer timer_;
};

// Interface kit benchmark: computations and processor time, no screen timings (kit_bench.sh reads the
// gallery's start back from the X server with app_start_bench's screen watch).
//   kit_bench stripes [frames]   one 600 × 28 striped-bar frame painted into an image, per frame (computation)
//   kit_bench bars [seconds]     four animated 600 × 28 bars in a window: paint events and processor time as a
//                                share of one core (not what reaches the screen)
// Runs on whatever Qt platform the environment names (offscreen when none is set).
#include "core/StripeGeometry.h"
#include "widgets/Motion.h"
#include "widgets/StripedBar.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

int stripes(int frames) {
    StripedBar bar;
    bar.resize(600, 28);
    QImage image(600, 28, QImage::Format_ARGB32_Premultiplied);
    std::vector<double> us;
    us.reserve(size_t(frames));
    for (int i = 0; i < frames + 50; ++i) {
        QElapsedTimer t;
        t.start();
        QPainter p(&image);
        bar.paintFrame(p, (i % 22) + 0.5);
        p.end();
        if (i >= 50) us.push_back(t.nsecsElapsed() / 1e3);  // the first frames warm caches up
    }
    std::sort(us.begin(), us.end());
    double sum = 0;
    for (double v : us) sum += v;
    std::printf("striped bar 600x28 painted into an image (computation, no window): %d frames, mean %.1f us, median %.1f us, p95 %.1f us per frame\n", frames,
                sum / frames, us[us.size() / 2], us[us.size() * 95 / 100]);
    return 0;
}

int bars(double seconds) {
    Motion::setReducedOverride(false);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    for (int i = 0; i < 4; ++i) {
        auto* bar = new StripedBar;
        bar->setFixedSize(600, 28);
        layout->addWidget(bar);
    }
    window.show();
    QApplication::processEvents();
    int frames = 0;
    struct Counter : QObject {
        int* n;
        explicit Counter(int* frames) : n(frames) {}
        bool eventFilter(QObject* o, QEvent* e) override {
            if (e->type() == QEvent::Paint) ++*n;
            return QObject::eventFilter(o, e);
        }
    } counter(&frames);
    for (QWidget* child : window.findChildren<StripedBar*>()) child->installEventFilter(&counter);
    const double cpu0 = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QTimer::singleShot(int(seconds * 1000), qApp, &QApplication::quit);
    QApplication::exec();
    const double cpu = cpuSeconds() - cpu0;
    const double elapsed = wall.nsecsElapsed() / 1e9;
    std::printf("four animated bars for %.1f s (processor time, not a screen figure): %d bar paint events (%.1f per bar per second), processor %.3f s = %.2f %% of one core\n",
                elapsed, frames, frames / 4.0 / elapsed, cpu, 100 * cpu / elapsed);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    const QString mode = argc > 1 ? QString::fromUtf8(argv[1]) : QStringLiteral("stripes");
    if (mode == QStringLiteral("stripes")) return stripes(argc > 2 ? std::atoi(argv[2]) : 5000);
    if (mode == QStringLiteral("bars")) return bars(argc > 2 ? std::atof(argv[2]) : 10);
    std::fprintf(stderr, "usage: kit_bench stripes [frames] | bars [seconds]\n");
    return 2;
}

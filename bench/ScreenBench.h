#pragma once
// Window benchmarks on a real X server (a bare Xvfb of their own, QT_QPA_PLATFORM=xcb): the window under test
// sits at the screen's left edge, and beside it a plain Qt window of the same size is the floor. Each figure
// is a change made in this process (data published, a click, a keystroke) read back from the X server
// (ScreenWatch::watchAction, RGB only), round by round alternating with the floor's change (its fill colour
// flips), with the first visible change and the complete frame of both. Medians, with the load average.
#include "FrameStats.h"
#include "ScreenWatch.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPalette>
#include <QWidget>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

class ScreenBench {
public:
    struct Series {
        Stats first, complete, floorFirst, floorComplete;
        int failed = 0; // rounds whose picture never changed or never settled
    };

    // `size` is the largest window the benchmark places; the floor window takes that size.
    explicit ScreenBench(QSize size) : size_(size) {
        floor_ = std::make_unique<QWidget>();
        floor_->setWindowTitle("floor");
        floor_->setAutoFillBackground(true);
        setFloorColour(false);
        floor_->setGeometry(size.width() + gap, 0, size.width(), size.height());
        floor_->show();
        pump(200);
    }

    // Runs the event loop for `ms` milliseconds.
    static void pump(int ms) {
        QElapsedTimer t;
        t.start();
        do QApplication::processEvents(QEventLoop::AllEvents, std::max(1, ms - int(t.elapsed())));
        while (t.elapsed() < ms);
    }

    // Shows `window` at the screen's left edge, at its own size (at most the benchmark's size).
    void place(QWidget& window) {
        window.move(0, 0);
        window.show();
        window.raise();
        pump(200);
    }

    // The screen region of a top-level window.
    static ScreenWatch::Options regionOf(const QWidget& window, int settleMs) {
        return regionOf(window.frameGeometry(), settleMs);
    }
    static ScreenWatch::Options regionOf(const QRect& r, int settleMs) {
        ScreenWatch::Options options;
        options.x = std::max(0, r.x());
        options.y = std::max(0, r.y());
        options.width = r.width();
        options.height = r.height();
        options.settleMs = settleMs;
        options.timeoutMs = 5000; // a change that never shows fails its round after this long
        options.tolerancePixels = 0;
        return options;
    }

    // `rounds` rounds: `prepare(round)` puts the window in its state before the change (not timed), then
    // `act(round)` makes the change and the screen is read back over `window`; the floor's change is measured
    // the same way in every round, before or after (alternating).
    Series compare(QWidget& window, int rounds, const std::function<void(int)>& prepare,
                   const std::function<void(int)>& act, int settleMs = 300) {
        return compare([&window] { return window.frameGeometry(); }, rounds, prepare, act, settleMs);
    }
    // The same over a region of the screen (for a window that the change itself makes), given after `prepare`.
    Series compare(const std::function<QRect()>& region, int rounds, const std::function<void(int)>& prepare,
                   const std::function<void(int)>& act, int settleMs = 300) {
        Series s;
        const auto pumpFor = [](int ms) { pump(ms); };
        for (int round = 0; round < rounds; ++round) {
            for (int part = 0; part < 2; ++part) {
                const bool floorNow = (part == 0) == (round % 2 == 0);
                if (floorNow) {
                    const ScreenWatch::Result r = watch_.watchAction(
                        [this] { setFloorColour(!floorLit_); }, pumpFor, regionOf(*floor_, settleMs));
                    if (!r.ok) ++s.failed;
                    else {
                        s.floorFirst.add(r.firstChangeMs);
                        s.floorComplete.add(r.completeMs);
                    }
                } else {
                    if (prepare) prepare(round);
                    const ScreenWatch::Result r =
                        watch_.watchAction([&] { act(round); }, pumpFor, regionOf(region(), settleMs));
                    if (!r.ok) ++s.failed;
                    else {
                        s.first.add(r.firstChangeMs);
                        s.complete.add(r.completeMs);
                    }
                }
            }
        }
        return s;
    }

    // One line of figures: "what: first visible change ... complete ...; floor ...; load".
    static void print(const std::string& what, Series& s, const std::string& target = {}) {
        std::printf("%s: first visible change median %.1f ms, complete median %.1f ms (worst %.1f ms) over %zu rounds",
                    what.c_str(), s.first.median(), s.complete.median(), s.complete.worst(), s.complete.values.size());
        if (s.failed) std::printf(", %d round(s) with no settled change", s.failed);
        std::printf("; floor (plain Qt window of the same size, fill colour flipped): first %.1f ms, complete %.1f ms",
                    s.floorFirst.median(), s.floorComplete.median());
        if (!target.empty()) std::printf(" (target %s)", target.c_str());
        std::printf("; load %s\n", load().c_str());
        std::fflush(stdout);
    }

    static std::string load() {
        char buffer[64] = {};
        if (FILE* f = std::fopen("/proc/loadavg", "r")) {
            if (!std::fgets(buffer, sizeof buffer, f)) buffer[0] = 0;
            std::fclose(f);
        }
        std::string text(buffer);
        const size_t third = text.find(' ', text.find(' ', text.find(' ') + 1) + 1);
        return third == std::string::npos ? text : text.substr(0, third);
    }

    ScreenWatch& watch() { return watch_; }
    QWidget& floorWindow() { return *floor_; }

    static constexpr int gap = 16;

private:
    void setFloorColour(bool lit) {
        floorLit_ = lit;
        QPalette palette = floor_->palette();
        palette.setColor(QPalette::Window, lit ? QColor(0xf4, 0xe9, 0xd2) : QColor(0x2f, 0x6f, 0xa8));
        floor_->setPalette(palette);
        floor_->update();
    }

    QSize size_;
    ScreenWatch watch_;
    std::unique_ptr<QWidget> floor_;
    bool floorLit_ = false;
};

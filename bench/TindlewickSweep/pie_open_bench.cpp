// The Quick Sweep pie's speed:
//   pie_open_bench press <helper> <presses>  the shortcut pressed through XTest on a connection of our own;
//                                            the panel's rectangle read back from the X server (RGB only)
//                                            until it first changes and until it equals the settled pie,
//                                            beside a trivial X client mapping a window there, round by
//                                            round (needs an X display and a bus)
//   pie_open_bench show-pie <helper> <runs>  `--show-pie` to the process's exit with the helper running,
//                                            beside dbus-send of one call
//   pie_open_bench hostile <presses> [control]  presses with a 64 MiB damaged sweep.json: the GUI thread's
//                                            worst stall; `control`: the same with the small "scanning"
//                                            placeholder in its place
//   pie_open_bench paint <runs>              one full paint of the view (offscreen)
//   pie_open_bench sweep <items>             a sweep of that many real files with the real checks in this
//                                            process: the GUI thread's worst stall (the lateness of a 5 ms
//                                            timer), how soon a hover reaches the screen meanwhile, and the
//                                            undo time of the whole batch (needs an X display and a bus)
// HOME and the XDG folders must point at a scratch folder (the script does that).
#include "PiePanel.h"
#include "PieView.h"
#include "ScreenWatch.h"
#include "SweepDelegate.h"
#include "SweepProgram.h"
#include "audit/AuditLog.h"
#include "index/Index.h"
#include "platform/PreferencesStore.h"
#include "platform/UserFolders.h"
#include "scan/DiskScanner.h"
#include "sweep/QuickSweepSettings.h"
#include "sweep/SweepSnapshot.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDateTime>
#include <QElapsedTimer>
#include <QPainter>
#include <QProcess>
#include <QRect>
#include <QThread>
#include <QTimer>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void report(const char* what, std::vector<double> values, double target, const char* stat = "p95") {
    std::sort(values.begin(), values.end());
    const double p95 = values[std::min(values.size() - 1, size_t(std::ceil(values.size() * 0.95)) - 1)];
    std::printf("  %s: median %.2f ms, p95 %.2f ms, max %.2f ms over %zu (target: %s under %.0f ms)\n", what,
                values[values.size() / 2], p95, values.back(), values.size(), stat, target);
}

// The user at the keyboard and the eye on the screen: a second X connection.
class Desk {
public:
    Desk() {
        c_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(c_)) {
            xcb_disconnect(c_);
            c_ = nullptr;
            return;
        }
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        symbols_ = xcb_key_symbols_alloc(c_);
    }
    ~Desk() {
        if (symbols_) xcb_key_symbols_free(symbols_);
        if (c_) xcb_disconnect(c_);
    }
    bool ok() const { return c_ != nullptr; }
    void moveTo(int x, int y) {
        xcb_test_fake_input(c_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_, int16_t(x), int16_t(y), 0);
        xcb_flush(c_);
    }
    // Ctrl+Alt+D: the D goes down last; returns when the press is on its way.
    void shortcut() {
        const uint8_t keys[] = {code(0xffe3), code(0xffe9), code(0x64)};
        for (uint8_t k : keys) xcb_test_fake_input(c_, XCB_KEY_PRESS, k, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(c_);
        for (int i = 2; i >= 0; --i)
            xcb_test_fake_input(c_, XCB_KEY_RELEASE, keys[i], XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(c_);
    }
    // The screen's pixels in a rectangle, as 32-bit words.
    std::vector<uint32_t> read(int x, int y, int w, int h) {
        xcb_get_image_reply_t* r = xcb_get_image_reply(
            c_, xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, int16_t(x), int16_t(y), uint16_t(w), uint16_t(h), ~0u),
            nullptr);
        std::vector<uint32_t> out;
        if (r) {
            const auto* data = reinterpret_cast<const uint32_t*>(xcb_get_image_data(r));
            out.assign(data, data + xcb_get_image_data_length(r) / 4);
            std::free(r);
        }
        return out;
    }

private:
    uint8_t code(uint32_t keysym) {
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols_, keysym);
        const uint8_t c = codes ? codes[0] : 0;
        std::free(codes);
        return c;
    }
    xcb_connection_t* c_ = nullptr;
    uint32_t root_ = 0;
    xcb_key_symbols_t* symbols_ = nullptr;
};

bool waitUntil(const std::function<bool()>& done, int milliseconds) {
    const auto end = Clock::now() + std::chrono::milliseconds(milliseconds);
    while (Clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return done();
}

SweepSnapshot fiveSlices() {
    SweepSnapshot s;
    s.writtenAt = double(QDateTime::currentSecsSinceEpoch());
    s.scanID = s.writtenAt - 60;
    s.reviewCount = 4;
    const char* names[] = {"Developer caches & build data", "App caches & logs", "Downloads",
                           "Stale project dependencies", "Other safe junk"};
    int64_t id = 10;
    for (const char* name : names) {
        SweepSlice slice{name, "Rebuilt when needed.", 0, {}};
        for (int i = 0; i < 20; ++i, ++id) {
            slice.items.push_back(SweepItem{id, "/nowhere/" + std::to_string(id), 1'000'000});
            slice.bytes += 1'000'000;
        }
        s.slices.push_back(slice);
    }
    return s;
}

// RGB only: the top byte of a 32-bit pixel carries nothing on a 24-bit screen.
constexpr uint32_t rgbMask = 0x00ffffff;
bool sameRgb(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if ((a[i] & rgbMask) != (b[i] & rgbMask)) return false;
    return true;
}

// How long after `act` the rectangle first differs from what it showed before (any pixel) and first shows its
// final picture: what it shows once `settleMs` have passed without a change. Read back as the window
// benchmarks do (ScreenWatch.h): after each of the server's damage reports, through shared memory.
struct Seen {
    double firstChange = -1;
    double complete = -1;
};
ScreenWatch::Options panelRegion(QRect r, int settleMs = 700) {
    ScreenWatch::Options options;
    options.x = r.x();
    options.y = r.y();
    options.width = r.width();
    options.height = r.height();
    options.settleMs = settleMs;
    options.timeoutMs = 5000;
    options.tolerancePixels = 0; // the pie has no cursor blinking: complete means equal
    return options;
}
Seen watchRect(const ScreenWatch& watch, QRect r, const std::function<void()>& act, int settleMs = 700) {
    const ScreenWatch::Result result = watch.watchAction(
        act, [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }, panelRegion(r, settleMs));
    Seen seen;
    if (!result.ok || result.finalChangedPixels == 0) return seen; // nothing showed
    seen.firstChange = result.firstChangeMs;
    seen.complete = result.completeMs;
    return seen;
}

// The floor: a trivial X client that maps a plain white window of the panel's size over the same spot.
class PlainWindow {
public:
    explicit PlainWindow(QRect r) : r_(r) {
        c_ = xcb_connect(nullptr, nullptr);
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        w_ = xcb_generate_id(c_);
        const uint32_t values[] = {screen->white_pixel, 1};
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, w_, screen->root, int16_t(r.x()), int16_t(r.y()),
                          uint16_t(r.width()), uint16_t(r.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_flush(c_);
    }
    ~PlainWindow() { xcb_disconnect(c_); }
    void map() {
        xcb_map_window(c_, w_);
        xcb_flush(c_);
    }
    void unmap() {
        xcb_unmap_window(c_, w_);
        std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    }

private:
    QRect r_;
    xcb_connection_t* c_ = nullptr;
    uint32_t w_ = 0;
};

void reportSeen(const char* what, const std::vector<Seen>& seen, double target) {
    std::vector<double> first, complete;
    for (const Seen& s : seen) {
        first.push_back(s.firstChange);
        complete.push_back(s.complete);
    }
    std::printf("  %s\n", what);
    report("    first visible change", first, target);
    report("    complete frame", complete, target);
}

int press(const QString& helper, int presses) {
    Desk desk;
    if (!desk.ok()) return 1;
    fiveSlices().write(SweepSnapshot::standardURL());
    PreferencesStore shared(QuickSweepSettings::suiteName);
    shared.remove("quickSweep.shortcutUnavailable");
    QProcess p;
    p.start(helper, {});
    if (!waitUntil([&] { return shared.contains("quickSweep.shortcutUnavailable"); }, 10000) ||
        shared.boolean("quickSweep.shortcutUnavailable")) {
        std::printf("  the helper did not hold the shortcut\n");
        return 1;
    }
    desk.moveTo(700, 450);
    // The panel's rectangle for a pie at (700, 450); read whole from the X server each time.
    const QRect panel(420, 240, 560, 530);
    const ScreenWatch watch;
    auto rect = [&] { return watch.grab(panelRegion(panel)); };
    const std::vector<uint32_t> empty = rect();
    PlainWindow plain(panel);
    std::vector<Seen> pies, floors;
    for (int i = 0; i < presses; ++i) {
        // Round by round: the floor, then the pie, on the same screen at the same moment.
        floors.push_back(watchRect(watch, panel, [&] { plain.map(); }));
        plain.unmap();
        waitUntil([&] { return sameRgb(rect(), empty); }, 5000);
        const Seen seen = watchRect(watch, panel, [&] { desk.shortcut(); });
        if (seen.complete < 0) {
            std::printf("  press %d: the pie never showed\n", i + 1);
            return 1;
        }
        pies.push_back(seen);
        desk.shortcut();  // closes again
        if (!waitUntil([&] { return sameRgb(rect(), empty); }, 5000)) {
            std::printf("  press %d: the panel did not close\n", i + 1);
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::printf("  pixels read back from the X server (RGB only), %d presses, no compositor:\n", presses);
    reportSeen("the shortcut to the pie", pies, 50);
    reportSeen("the floor: a trivial X client maps a white window of the same size", floors, 50);
    QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
        "com.tindlewick.sweep", "/com/tindlewick/sweep", "com.tindlewick.sweep", "Quit"));
    if (!p.waitForFinished(10000)) p.kill();
    return 0;
}

// `tindlewick-sweep --show-pie` with the helper running, to the process's end, against a bare D-Bus call
// from its own process (dbus-send), interleaved.
int showPie(const QString& helper, int runs) {
    fiveSlices().write(SweepSnapshot::standardURL());
    PreferencesStore shared(QuickSweepSettings::suiteName);
    shared.remove("quickSweep.shortcutUnavailable");
    QProcess p;
    p.start(helper, {});
    if (!waitUntil([&] { return shared.contains("quickSweep.shortcutUnavailable"); }, 10000)) return 1;
    const QString dbusSend = QStringLiteral("/usr/bin/dbus-send");
    const bool haveDbusSend = fs::exists(dbusSend.toStdString());
    std::vector<double> ours, bare;
    auto timeRun = [](const QString& program, const QStringList& args) {
        QProcess run;
        const auto start = Clock::now();
        run.start(program, args);
        run.waitForFinished(10000);
        return run.exitCode() == 0 ? ms(Clock::now() - start) : -1.0;
    };
    auto close = [] {
        QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
            "com.tindlewick.sweep", "/com/tindlewick/sweep", "com.tindlewick.sweep", "Quit"));
    };
    for (int i = 0; i < runs; ++i) {
        ours.push_back(timeRun(helper, {"--show-pie"}));
        if (haveDbusSend)
            bare.push_back(timeRun(dbusSend, {"--session", "--print-reply", "--dest=org.freedesktop.DBus",
                                               "/org/freedesktop/DBus", "org.freedesktop.DBus.GetId"}));
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    report("tindlewick-sweep --show-pie, helper running, to its exit", ours, 100);
    if (!bare.empty()) report("the floor: dbus-send of one call, to its exit", bare, 100, "for reference");
    close();
    if (!p.waitForFinished(10000)) p.kill();
    return 0;
}

// A hostile sweep.json (64 MiB of "[") under the helper in this process: the GUI thread's worst stall over
// presses that open and close the pie, and how soon the pie says what is wrong.
int hostile(int presses, bool control) {
    Desk desk;
    if (!desk.ok()) return 1;
    fs::create_directories(fs::path(SweepSnapshot::standardURL()).parent_path());
    if (control) SweepSnapshot::scanning(double(QDateTime::currentSecsSinceEpoch())).write(SweepSnapshot::standardURL());
    else std::ofstream(SweepSnapshot::standardURL()) << std::string(64u << 20, '[');
    std::ofstream(UserFolders::dataFile("scan.sqlite")) << "";
    SweepDelegate::Services services = SweepProgram::desktopServices();
    services.quit = [] {};
    SweepDelegate delegate(std::make_shared<QuickSweepSettings>(QuickSweepSettings::openSharedSuite()), services);
    if (!delegate.launch()) return 1;
    desk.moveTo(700, 450);
    double worst = 0;
    QElapsedTimer tick;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        worst = std::max(worst, double(tick.nsecsElapsed()) / 1e6 - 5);
        tick.restart();
    });
    tick.start();
    timer.start();
    std::vector<double> opens;
    for (int i = 0; i < presses; ++i) {
        const auto start = Clock::now();
        delegate.press();
        while (!delegate.isOpen() && ms(Clock::now() - start) < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        opens.push_back(ms(Clock::now() - start));
        QElapsedTimer wait;
        wait.start();
        while (wait.elapsed() < 100) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        delegate.press();
        wait.restart();
        while (wait.elapsed() < 50) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    timer.stop();
    report(control ? "control: a press to the panel with the small placeholder sweep.json"
                   : "a press to the panel with a 64 MiB damaged sweep.json (the first reads it)",
           opens, 50);
    std::printf("  the GUI thread's worst stall meanwhile: %.2f ms (target under 50 ms)\n", worst);
    return 0;
}

std::shared_ptr<PieModel> benchModel(std::optional<SweepSnapshot> snapshot, std::shared_ptr<SweepRunnerProtocol> runner) {
    auto dir = fs::temp_directory_path() / ("pie-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    return std::make_shared<PieModel>(std::move(snapshot), 60'000'000'000, 500'000'000'000, std::move(runner),
                                      double(QDateTime::currentSecsSinceEpoch()),
                                      QuickSweepSettings(QuickSweepSettings::openSharedSuite()),
                                      (dir / "sweep.json").string(), std::chrono::milliseconds(3000), [] {});
}

struct NoRunner : SweepRunnerProtocol {
    SweepResult sweep(const std::vector<SweepSlice>&, const SweepSnapshot&) override { return {}; }
    int64_t undo(const Uuid&) override { return 0; }
};

int paint(int runs) {
    PieView::warmUp();
    auto model = benchModel(fiveSlices(), std::make_shared<NoRunner>());
    PieView view(model, 0.7, false, QSizeF(0, 0));
    view.show();
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        model->setHovered(i % 2 ? std::optional<int>(i % 6) : std::nullopt);  // a different picture each time
        image.fill(Qt::transparent);
        const auto start = Clock::now();
        view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        times.push_back(ms(Clock::now() - start));
    }
    report("one full paint of the view", times, 5, "every paint");
    return 0;
}

int sweep(int items) {
    Desk desk;
    if (!desk.ok()) return 1;
    const std::string home = UserFolders::home();
    std::vector<std::string> paths;
    for (int i = 0; i < items; ++i) {
        const std::string p = home + "/.npm/_cacache/bench/f" + std::to_string(i);
        fs::create_directories(fs::path(p).parent_path());
        std::ofstream(p) << std::string(4096, 'x');
        paths.push_back(p);
    }
    ScanOptions options;
    options.root = home;
    options.excluded = {home + "/.local", home + "/.config"};
    const std::string indexPath = UserFolders::dataFile("scan.sqlite");
    fs::create_directories(fs::path(indexPath).parent_path());
    const ScanSummary summary = DiskScanner(options, Index::create(indexPath)).run();
    auto index = Index::open(indexPath, true);
    SweepSnapshot snapshot;
    snapshot.writtenAt = double(QDateTime::currentSecsSinceEpoch());
    snapshot.scanID = summary.started;
    snapshot.reviewCount = 2;
    SweepSlice slice{"Developer caches & build data", "Rebuilt when needed.", 0, {}};
    for (const std::string& p : paths) {
        slice.items.push_back(SweepItem{index->resolve(p).value_or(0), p, 4096});
        slice.bytes += 4096;
    }
    snapshot.slices = {slice};
    snapshot.write(SweepSnapshot::standardURL());
    index.reset();

    SweepDelegate::Services services = SweepProgram::desktopServices();
    services.quit = [] {};
    SweepDelegate delegate(std::make_shared<QuickSweepSettings>(QuickSweepSettings::openSharedSuite()), services);
    if (!delegate.launch()) return 1;
    desk.moveTo(700, 450);
    QThread::msleep(50);
    delegate.press();
    PiePanel* panel = nullptr;
    QElapsedTimer wait;
    wait.start();
    while (!panel && wait.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* candidate = qobject_cast<PiePanel*>(w); candidate && candidate->isVisible()) panel = candidate;
    }
    if (!panel || !panel->model) return 1;
    auto model = panel->model;
    // Let the pie appear and settle before measuring.
    wait.restart();
    while (wait.elapsed() < 800) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);

    // The GUI thread's stalls: how late a 5 ms timer fires.
    double worst = 0;
    QElapsedTimer tick;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        worst = std::max(worst, double(tick.nsecsElapsed()) / 1e6 - 5);
        tick.restart();
    });
    // The eye: hovers the two slices in turn and waits for the dial's text to change on screen.
    std::atomic<bool> watching{true};
    std::vector<double> hovers;
    std::mutex hoversLock;
    auto watch = [&] {
        Desk hand;
        const int xs[2] = {760, 640};  // right half: the safe slice; left half: the needs-call slice
        int turn = 0;
        while (watching) {
            const std::vector<uint32_t> before = hand.read(656, 420, 88, 60);
            const auto start = Clock::now();
            hand.moveTo(xs[turn++ % 2], 330);
            if (waitUntil([&] { return hand.read(656, 420, 88, 60) != before; }, 1000)) {
                std::lock_guard<std::mutex> lock(hoversLock);
                hovers.push_back(ms(Clock::now() - start));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    };
    // The same without a sweep first, for the machine's own noise.
    {
        std::thread eye(watch);
        tick.start();
        timer.start();
        wait.restart();
        while (wait.elapsed() < 3000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        timer.stop();
        watching = false;
        eye.join();
        std::printf("  without a sweep, for comparison: worst stall %.2f ms\n", worst);
        if (!hovers.empty()) report("a hover without a sweep to the screen", hovers, 16, "every hover");
    }
    worst = 0;
    hovers.clear();
    watching = true;
    std::thread eye(watch);
    const auto start = Clock::now();
    tick.start();
    timer.start();
    model->sweepAll();
    while (model->busy()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double sweepMs = ms(Clock::now() - start);
    timer.stop();
    watching = false;
    eye.join();
    const auto removed = std::count_if(paths.begin(), paths.end(), [](const std::string& p) { return !fs::exists(p); });
    std::printf("  a sweep of %d files: %.0f ms, %ld moved to the Trash\n", items, sweepMs, long(removed));
    std::printf("  the GUI thread's worst stall meanwhile: %.2f ms (target under 50 ms)\n", worst);
    if (!hovers.empty()) report("a hover during the sweep to the screen", hovers, 16, "every hover");
    const auto undoStart = Clock::now();
    model->undo();
    const double undoMs = ms(Clock::now() - undoStart);
    const auto back = std::count_if(paths.begin(), paths.end(), [](const std::string& p) { return fs::exists(p); });
    std::printf("  undo of the batch: %.0f ms, %ld put back\n", undoMs, long(back));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "press" && argc > 3) return press(QString::fromLocal8Bit(argv[2]), std::stoi(argv[3]));
    if (mode == "paint" && argc > 2) return paint(std::stoi(argv[2]));
    if (mode == "show-pie" && argc > 3) return showPie(QString::fromLocal8Bit(argv[2]), std::stoi(argv[3]));
    if (mode == "hostile" && argc > 2) return hostile(std::stoi(argv[2]), argc > 3 && std::string(argv[3]) == "control");
    if (mode == "sweep" && argc > 2) return sweep(std::stoi(argv[2]));
    std::fprintf(stderr, "usage: pie_open_bench press <helper> <presses> | show-pie <helper> <runs> | paint <runs> | "
                         "sweep <items> | hostile <presses> [control]\n");
    return 2;
}

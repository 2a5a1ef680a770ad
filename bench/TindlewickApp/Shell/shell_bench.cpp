// Main window benchmark, in two processes. `shell_bench make ENTRIES` writes a synthesised index of that many
// entries where the program keeps its index and marks onboarding and the Quick Sweep offer as done.
// `shell_bench run` is the main window over that index (real model, real operations) on a real X server (run
// by shell_bench.sh on an Xvfb of its own). Read back from the screen (ScreenBench.h: first visible change and
// complete frame, with a plain Qt window of the same size as the floor in the same run): a look switch until
// the new body is on screen. Clocks on the GUI thread (no screen figure): the worst stall (a 5 ms watchdog
// timer's lateness) while scan progress arrives every 5,000 files, while the side divider is dragged, while
// the window is resized and while a search is typed. The program's start on screen is app_start_bench's.
#include "Model/AppModel.h"
#include "Shell/Body.h"
#include "Shell/ContentView.h"
#include "Shell/PaneDivider.h"
#include "Common/LinuxDesktopActions.h"
#include "Shell/MainWindow.h"
#include "Explorer/SearchBar.h"
#include "Explorer/Treemap/TreemapArea.h"
#include "core/QtTaskRunner.h"
#include "core/Style.h"

#include "FrameStats.h"
#include "ScreenBench.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

// The model's test door, as the model's tests have it: puts scan progress in place without a scan.
struct AppModelTestAccess {
    static AppState& state(AppModel& model) { return model.state_; }
};

namespace {

int64_t wallNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Folders of 30 files and 5 subfolders, breadth first, below a few top folders; sizes roll up.
void makeIndex(size_t entries, const std::string& path) {
    std::vector<Row> rows;
    rows.reserve(entries + 16);
    auto add = [&rows](int64_t parent, std::string name, bool folder, uint64_t bytes) {
        Row r;
        r.id = int64_t(rows.size()) + 1;
        if (parent) r.parentID = parent;
        r.name = std::move(name);
        r.kind = folder ? EntryKind::directory : EntryKind::file;
        r.mtime = 1'700'000'000 - double(r.id % 500) * 86'400;
        r.allocSize = bytes;
        r.totalAlloc = bytes;
        r.logicalSize = bytes;
        r.rawAlloc = bytes;
        r.fileCount = folder ? 0 : 1;
        r.nlink = folder ? 0 : 1;
        rows.push_back(r);
        return r.id;
    };
    const int64_t root = add(0, "/", true, 0);
    std::vector<int64_t> queue;
    for (const char* top : {"home", "usr", "var", "opt", "srv"}) queue.push_back(add(root, top, true, 0));
    for (size_t next = 0; rows.size() < entries && next < queue.size(); ++next) {
        const int64_t folder = queue[next];
        for (int f = 0; f < 30 && rows.size() < entries; ++f)
            add(folder, "file" + std::to_string(f) + ".dat", false, 4096ull * (1 + (rows.size() * 2654435761u) % 400));
        for (int d = 0; d < 5 && rows.size() < entries; ++d) queue.push_back(add(folder, "dir" + std::to_string(d), true, 0));
    }
    for (size_t i = rows.size(); i-- > 1;) {
        Row& parent = rows[size_t(*rows[i].parentID - 1)];
        parent.totalAlloc += rows[i].totalAlloc;
        parent.fileCount += rows[i].kind == EntryKind::directory ? rows[i].fileCount : 1;
        if (rows[i].kind != EntryKind::directory) parent.selfAlloc += rows[i].allocSize;
    }
    auto index = Index::createInMemory();
    index->limitSize(8ull << 30);
    index->append(std::move(rows));
    ScanSummary summary;
    summary.root = "/";
    index->finish(summary);
    index->persist(path);
}

// Runs the event loop until `done` holds or `limitMs` passes; true when it held.
bool waitFor(const std::function<bool()>& done, int limitMs = 20'000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > limitMs) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Notes when a widget of a kind is painted.
class PaintWatch : public QObject {
public:
    std::function<bool(QObject*)> match;
    int64_t paintedAt = 0;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !paintedAt && match && match(watched)) paintedAt = wallNs();
        return false;
    }
};

// The lateness of a 5 ms timer while `work` runs for `ms` milliseconds.
double worstStall(int ms, const std::function<void(int step)>& work, int workEveryMs) {
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    double worst = 0;
    QTimer watchdog;
    watchdog.setTimerType(Qt::PreciseTimer);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        worst = std::max(worst, double(now - last) / 1e6 - 5);
        last = now;
    });
    watchdog.start(5);
    int step = 0;
    QTimer worker;
    QObject::connect(&worker, &QTimer::timeout, [&] { work(step++); });
    worker.start(workEveryMs);
    while (clock.elapsed() < ms) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    worker.stop();
    watchdog.stop();
    return worst;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::string(argv[1]) == "make") {
        QCoreApplication app(argc, argv);
        AppServices services = AppServices::system();
        services.preferences->setBool("onboarded", true);
        services.preferences->setBool("quickSweepOffered", true);
        AppModel model(services, std::make_shared<QtTaskRunner>());
        QElapsedTimer t;
        t.start();
        makeIndex(std::stoul(argv[2]), model.dbPath());
        std::printf("index of %s entries written in %.0f ms\n", argv[2], double(t.elapsed()));
        return 0;
    }
    if (argc < 2 || std::string(argv[1]) != "run") {
        std::fprintf(stderr, "usage: shell_bench make ENTRIES | shell_bench run\n");
        return 2;
    }

    QApplication app(argc, argv);
    Style::setOwnSuite(AppServices::ownSuiteName);
    MainWindow::applyLook();
    AppServices services = AppServices::system();
    services.hook.applyWindowColor = &MainWindow::applyWindowColor;
    auto preferences = services.preferences;
    AppModel model(std::move(services), std::make_shared<QtTaskRunner>());
    LinuxDesktopActions desktop;
    ShellOperations operations;
    operations.loadExisting = [&model] { model.loadExisting(); };
    operations.startScan = [&model] { model.startScan(); };

    PaintWatch explorer;
    explorer.match = [](QObject* o) {
        auto* area = qobject_cast<TreemapArea*>(o);
        return area && !area->cells().empty();
    };
    app.installEventFilter(&explorer);

    MainWindow window(ShellContext{model, operations, desktop, preferences, ScreenFactory()});
    window.resize(1280, 820);
    ScreenBench bench(window.size());
    bench.place(window);
    if (!waitFor([&] { return explorer.paintedAt != 0; })) {
        std::printf("the explorer was never painted\n");
        return 1;
    }
    app.removeEventFilter(&explorer);
    bench.pump(1500);

    ScreenBench::Series look = bench.compare(window, 8, {}, [&](int) { model.setCalm(!model.state().calm); }, 900);
    ScreenBench::print("look switch (calm and lively in turn), the new body on screen", look, "150 ms");

    const double idle = worstStall(1000, [](int) {}, 50);
    std::printf("GUI-thread clocks, not screen figures:\nworst watchdog lateness, idle: %.1f ms\n", idle);

    AppState& state = AppModelTestAccess::state(model);
    state.scanning = true;
    emit model.changed(AppState::Field::scanning);
    const double progress = worstStall(3000, [&](int step) {
        state.progress = ScanProgress{uint64_t(step + 1) * 5000, uint64_t(step) * 200, uint64_t(step + 1) * 5000 * 40000};
        emit model.changed(AppState::Field::progress);
    }, 20);
    state.scanning = false;
    state.progress.reset();
    emit model.changed(AppState::Field::scanning);
    std::printf("worst watchdog lateness, progress every 5,000 files (every 20 ms): %.1f ms (target 50)\n", progress);

    PaneDivider* divider = window.content()->body()->sideDivider();
    const QPointF grip = divider->mapToGlobal(QPoint(6, 200));
    auto mouse = [divider](QEvent::Type type, QPointF global, Qt::MouseButtons buttons) {
        QMouseEvent e(type, divider->mapFromGlobal(global), global, Qt::LeftButton, buttons, {});
        QApplication::sendEvent(divider, &e);
    };
    mouse(QEvent::MouseButtonPress, grip, Qt::LeftButton);
    const double drag = worstStall(3000, [&](int step) {
        mouse(QEvent::MouseMove, grip + QPointF(-150 * std::sin(step / 15.0), 0), Qt::LeftButton);
    }, 10);
    mouse(QEvent::MouseButtonRelease, grip, Qt::NoButton);
    std::printf("worst watchdog lateness, side divider dragged (a move every 10 ms): %.1f ms (target 50)\n", drag);

    const double resize = worstStall(3000, [&](int step) {
        window.resize(1200 + (step % 30) * 10, 800 + (step % 20) * 5);
    }, 10);
    std::printf("worst watchdog lateness, window resized (every 10 ms): %.1f ms (target 50)\n", resize);

    model.setMode(SideMode::browse);
    QApplication::processEvents();
    QLineEdit* field = nullptr;
    for (SearchBar* bar : window.findChildren<SearchBar*>())
        if (bar->isVisibleTo(&window)) field = bar->field();
    const QString typed = "file12.dat";
    const double search = worstStall(4000, [&](int step) {
        if (field && step < typed.size()) QTest::keyClick(field, typed.at(step).toLatin1());
    }, 120);
    std::printf("worst watchdog lateness, search typed (a key every 120 ms, %zu hits): %.1f ms (target 50)\n",
                model.state().searchHits.size(), search);
    window.close();
    return 0;
}

// Timings of the main program's start and of its GUI thread while a scan and the analyses run.
//
//   app_start_bench stall TREE    scan TREE as the model scans the disk (into the model's index file),
//                                 then the analyses the installation starts plus the old-files and
//                                 duplicate searches; prints the longest gap of a 10 ms GUI heartbeat
//   app_start_bench start         start as the program does (preferences, model, main window) over the
//                                 index file left by `stall`; prints the time from process start to the
//                                 first painted frame and the GUI-thread part of loadExisting()
//
// Run it with HOME and the XDG folders pointing at a scratch folder. Prints "key value" lines that
// bench/app_start_bench.sh reads.
#include "Model/AppModel.h"
#include "Common/LinuxDesktopActions.h"
#include "Shell/MainWindow.h"

#include "core/QtTaskRunner.h"
#include "core/Style.h"
#include "scan/DiskScanner.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

double msBetween(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// Milliseconds since this process was started, from its start time in /proc (10 ms resolution).
double msSinceProcessStart() {
    std::ifstream in("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    unsigned long long startTicks = 0;
    for (int i = 3; i <= 22 && fields >> field; ++i)
        if (i == 22) startTicks = std::stoull(field);
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    const double nowMs = now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
    return nowMs - startTicks * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Counts the longest gap between ticks of a 10 ms timer on the GUI thread.
class Heartbeat {
public:
    Heartbeat() {
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const auto now = Clock::now();
            const double gap = msBetween(last_, now);
            longest_ = std::max(longest_, gap);
            if (gap > 50) ++over50_;
            ++ticks_;
            last_ = now;
        });
        last_ = Clock::now();
        timer_.start(10);
    }
    double longest() const { return longest_; }
    int over50() const { return over50_; }
    int ticks() const { return ticks_; }

private:
    QTimer timer_;
    Clock::time_point last_;
    double longest_ = 0;
    int over50_ = 0;
    int ticks_ = 0;
};

bool spinUntil(const std::function<bool()>& done, int seconds) {
    QElapsedTimer timer;
    timer.start();
    // Sleeps until something arrives (the heartbeat at the latest), as the program's own loop does.
    while (!done() && timer.elapsed() < seconds * 1000LL) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return done();
}

int stall(int argc, char** argv, const std::string& tree) {
    QCoreApplication app(argc, argv);
    AppServices services = AppServices::system();
    services.scan = [tree](const ScanOptions& options, const std::string& indexPath,
                           DiskScanner::ProgressFunction onProgress) {
        ScanOptions mine = options;
        mine.root = tree;
        return DiskScanner::scanResilient(mine, indexPath, std::move(onProgress));
    };
    AppModel model(std::move(services), std::make_shared<QtTaskRunner>());
    int progressReports = 0;
    QObject::connect(&model, &AppModel::changed, [&](AppState::Field f) {
        if (f == AppState::Field::progress) ++progressReports;
    });

    Heartbeat heartbeat;
    const auto start = Clock::now();
    model.startScan();
    if (!spinUntil([&] { return !model.state().scanning; }, 1800)) return 1;
    const auto scanned = Clock::now();
    if (!model.state().index) {
        std::fprintf(stderr, "app_start_bench: the scan failed: %s\n", model.state().scanError.value_or("").c_str());
        return 1;
    }
    model.findOldFiles();
    model.findDuplicates();
    const bool analysed = spinUntil(
        [&] {
            const AppState& s = model.state();
            return s.report && !s.analyzing && s.oldFiles && s.dupGroups && !s.dupStatus;
        },
        1800);
    spinUntil([] { return false; }, 1); // the biggest files and the reconciliation settle
    const auto end = Clock::now();
    std::printf("index_entries %llu\nscan_seconds %.2f\nanalyses_seconds %.2f\nprogress_reports %d\n",
                static_cast<unsigned long long>(model.state().summary ? model.state().summary->entryCount : 0),
                msBetween(start, scanned) / 1000, msBetween(scanned, end) / 1000, progressReports);
    std::printf("longest_gui_gap_ms %.1f\nheartbeats %d\ngaps_over_50_ms %d\n", heartbeat.longest(), heartbeat.ticks(),
                heartbeat.over50());
    std::fflush(stdout);
    std::quick_exit(analysed ? 0 : 1);
}

int start(int argc, char** argv) {
    QApplication app(argc, argv);
    Style::setOwnSuite(AppServices::ownSuiteName);
    AppServices services = AppServices::system();
    auto preferences = services.preferences;
    auto* model = new AppModel(std::move(services), std::make_shared<QtTaskRunner>());
    LinuxDesktopActions desktop;
    ShellOperations operations;
    operations.loadExisting = [model] { model->loadExisting(); };
    MainWindow window(ShellContext{*model, operations, desktop, preferences, ScreenFactory()});

    Clock::time_point showAt;
    double loadExistingMs = 0;
    double firstFrameMs = 0;
    struct Filter : QObject {
        std::function<void(QEvent*)> onEvent;
        bool eventFilter(QObject*, QEvent* event) override {
            onEvent(event);
            return false;
        }
    } filter;
    filter.onEvent = [&](QEvent* event) {
        if (event->type() == QEvent::Show && showAt == Clock::time_point{}) showAt = Clock::now();
        if (event->type() == QEvent::Paint && firstFrameMs == 0) {
            firstFrameMs = msSinceProcessStart();
            QTimer::singleShot(0, &app, &QCoreApplication::quit);
        }
    };
    window.installEventFilter(&filter);
    window.setOnFirstShown([&] { loadExistingMs = msBetween(showAt, Clock::now()); });
    window.show();
    QTimer::singleShot(10'000, &app, &QCoreApplication::quit);
    app.exec();
    std::printf("index_entries %llu\n",
                static_cast<unsigned long long>(model->state().summary ? model->state().summary->entryCount : 0));
    std::printf("start_to_first_frame_ms %.1f\nload_existing_gui_ms %.1f\n", firstFrameMs, loadExistingMs);
    std::fflush(stdout);
    std::quick_exit(firstFrameMs > 0 && model->state().index ? 0 : 1);
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "stall" && argc == 3) return stall(argc, argv, argv[2]);
    if (mode == "start" && argc == 2) return start(argc, argv);
    std::fprintf(stderr, "usage: app_start_bench stall TREE | start\n");
    return 2;
}

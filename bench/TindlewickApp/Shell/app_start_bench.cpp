// Timings of the main program's start and of its GUI thread while a scan and the analyses run.
//
//   app_start_bench stall TREE    scan TREE as the model scans the disk (into the model's index file),
//                                 then the analyses the installation starts plus the old-files and
//                                 duplicate searches; prints the longest gap of a 10 ms GUI heartbeat
//   app_start_bench prepare TREE  only the scan of `stall`: leaves the index file and a finished welcome
//   app_start_bench load          start as the program does (preferences, model, the index opened, then the
//                                 main window made with the explorer, offscreen) over the index file left by
//                                 `stall` or `prepare`; prints the GUI-thread part of loadExisting() and the
//                                 making of the window (clocks on the GUI thread, not screen figures)
//   app_start_bench screen [--png FILE] [--log FILE] [--pictures PREFIX] [--settle-ms N] [--timeout-ms N]
//                          [--unsettled-ok 1] [--part NAME=X,Y,W,H]... -- PROGRAM [ARGS...]
//                                 starts PROGRAM as a whole process on the X display and reads the root
//                                 window back until the picture settles; prints the time from process start
//                                 to the first visible change, to the nearly complete and to the complete
//                                 frame (see ScreenWatch.h), and of each part of the screen named (with the
//                                 least of its final detail a frame showed, so an empty pane is seen); with
//                                 --unsettled-ok 1 a picture still changing at the time limit (an
//                                 animation) gives its figures too, with "settled 0"
//
// Run it with HOME and the XDG folders pointing at a scratch folder. Prints "key value" lines that
// app_start_bench.sh reads.
#include "Model/AppModel.h"
#include "Common/LinuxDesktopActions.h"
#include "Shell/MainWindow.h"

#include "core/QtTaskRunner.h"
#include "core/Style.h"
#include "scan/DiskScanner.h"

#include "ScreenWatch.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msBetween(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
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

// The system's services, with every scan walking the benchmark's tree instead of the disk.
AppServices servicesOverTree(const std::string& tree) {
    AppServices services = AppServices::system();
    services.scan = [tree](const ScanOptions& options, const std::string& indexPath,
                           DiskScanner::ProgressFunction onProgress) {
        ScanOptions mine = options;
        mine.root = tree;
        return DiskScanner::scanResilient(mine, indexPath, std::move(onProgress));
    };
    return services;
}

int stall(int argc, char** argv, const std::string& tree) {
    QCoreApplication app(argc, argv);
    AppModel model(servicesOverTree(tree), std::make_shared<QtTaskRunner>());
    model.setQuickSweepOffered(true); // as in prepare()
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

int prepare(int argc, char** argv, const std::string& tree) {
    QCoreApplication app(argc, argv);
    AppModel model(servicesOverTree(tree), std::make_shared<QtTaskRunner>());
    // A returning user has answered the Quick Sweep offer; otherwise it opens over the window at every start.
    model.setQuickSweepOffered(true);
    const auto start = Clock::now();
    model.startScan();
    if (!spinUntil([&] { return !model.state().scanning; }, 1800) || !model.state().index) {
        std::fprintf(stderr, "app_start_bench: the scan failed: %s\n", model.state().scanError.value_or("").c_str());
        std::quick_exit(1);
    }
    std::printf("index_entries %llu\nscan_seconds %.2f\n",
                static_cast<unsigned long long>(model.state().summary ? model.state().summary->entryCount : 0),
                msBetween(start, Clock::now()) / 1000);
    std::fflush(stdout);
    std::quick_exit(0);
}

int load(int argc, char** argv) {
    QApplication app(argc, argv);
    Style::setOwnSuite(AppServices::ownSuiteName);
    AppServices services = AppServices::system();
    auto preferences = services.preferences;
    auto* model = new AppModel(std::move(services), std::make_shared<QtTaskRunner>());
    // As the program does: the index is opened before the window is made; then the window with the explorer.
    const auto start = Clock::now();
    model->loadExisting();
    const double loadExistingMs = msBetween(start, Clock::now());
    LinuxDesktopActions desktop;
    ShellOperations operations;
    MainWindow window(ShellContext{*model, operations, desktop, preferences, ScreenFactory()});
    const double windowMs = msBetween(start, Clock::now()) - loadExistingMs;
    std::printf("index_entries %llu\n",
                static_cast<unsigned long long>(model->state().summary ? model->state().summary->entryCount : 0));
    std::printf("load_existing_gui_ms %.1f\nwindow_made_ms %.1f\n", loadExistingMs, windowMs);
    std::fflush(stdout);
    std::quick_exit(model->state().index ? 0 : 1);
}

int screen(int argc, char** argv) {
    ScreenWatch::Options options;
    std::string png;
    std::string pictures; // a file name prefix for every distinct picture
    bool unsettledOk = false; // a picture that keeps changing (an animation) still gives its figures
    int i = 2;
    for (; i < argc && std::string(argv[i]) != "--"; ++i) {
        const std::string option = argv[i];
        if (i + 1 >= argc) return 2;
        if (option == "--png") png = argv[++i];
        else if (option == "--log") options.childLog = argv[++i];
        else if (option == "--pictures") {
            pictures = argv[++i];
            options.keepAll = true;
        }
        else if (option == "--settle-ms") options.settleMs = std::stoi(argv[++i]);
        else if (option == "--timeout-ms") options.timeoutMs = std::stoi(argv[++i]);
        else if (option == "--unsettled-ok") {
            unsettledOk = argv[++i] == std::string("1");
        }
        else if (option == "--part") {
            const std::string text = argv[++i];
            const size_t equals = text.find('=');
            ScreenWatch::Options::Part part;
            if (equals == std::string::npos ||
                std::sscanf(text.c_str() + equals + 1, "%d,%d,%d,%d", &part.x, &part.y, &part.width, &part.height) != 4)
                return 2;
            part.name = text.substr(0, equals);
            options.parts.push_back(part);
        }
        else return 2;
    }
    if (i + 1 >= argc) return 2;
    const std::vector<std::string> program(argv + i + 1, argv + argc);
    try {
        ScreenWatch watch;
        const ScreenWatch::Result r = watch.watchStart(program, options);
        std::printf("read_back %s\n", watch.followsDamage() ? "damage" : "poll");
        std::printf("screen %dx%d\nfirst_change_ms %.1f\nnearly_complete_ms %.1f\ncomplete_ms %.1f\npictures %zu\npoll_median_ms %.1f\n"
                    "final_changed_pixels %zu\nfinal_box %d,%d-%d,%d\n",
                    watch.width(), watch.height(), r.firstChangeMs, r.nearlyCompleteMs, r.completeMs, r.pictures, r.pollMedianMs,
                    r.finalChangedPixels, r.left, r.top, r.right, r.bottom);
        for (const auto& part : r.parts)
            std::printf("part_%s_first_ms %.1f\npart_%s_complete_ms %.1f\npart_%s_least_detail %.3f\n"
                        "part_%s_least_detail_ms %.1f\n",
                        part.name.c_str(), part.firstChangeMs, part.name.c_str(), part.completeMs, part.name.c_str(),
                        part.leastDetail, part.name.c_str(), part.leastDetailMs);
        if (!png.empty() && !r.finalPicture.empty() && !watch.save(r.finalPicture, png))
            std::fprintf(stderr, "app_start_bench: could not write %s\n", png.c_str());
        for (size_t n = 0; n < r.all.size(); ++n) {
            const std::string path = pictures + std::to_string(n) + "-" + std::to_string(int(r.all[n].first)) + "ms.png";
            if (!watch.save(r.all[n].second, path)) std::fprintf(stderr, "app_start_bench: could not write %s\n", path.c_str());
        }
        std::printf("settled %d\n", r.ok ? 1 : 0);
        if (!r.ok) std::fprintf(stderr, "app_start_bench: the screen did not settle (or never changed)\n");
        return r.ok || (unsettledOk && r.pictures > 1) ? 0 : 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "app_start_bench: %s\n", error.what());
        return 1;
    }
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "stall" && argc == 3) return stall(argc, argv, argv[2]);
    if (mode == "prepare" && argc == 3) return prepare(argc, argv, argv[2]);
    if (mode == "load" && argc == 2) return load(argc, argv);
    if (mode == "screen") {
        const int status = screen(argc, argv);
        if (status != 2) return status;
    }
    std::fprintf(stderr, "usage: app_start_bench stall TREE | prepare TREE | load |\n"
                         "       app_start_bench screen [--png FILE] [--log FILE] [--pictures PREFIX] [--settle-ms N]\n"
                         "                       [--timeout-ms N] [--unsettled-ok 1] [--part NAME=X,Y,W,H]...\n"
                         "                       -- PROGRAM [ARGS...]\n");
    return 2;
}

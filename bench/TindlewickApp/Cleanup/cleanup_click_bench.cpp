// Cleanup click benchmark: a cleanup to the Trash of N files (default 30,000) in the window, from the click on
// the review page's confirm button to the result page on screen, read back from a real X server (run by
// cleanup_click_bench.sh on an Xvfb of its own; ScreenWatch.h), beside the core's run with its plan (the
// cleaner's plan and run of the same number of new files, with the same rules and the same checks of the
// running system), round by round in turns, medians, with the load. Motion is reduced, so the result page
// has no confetti or count-up; its stamp drops into place whatever the setting (a spring that comes to rest
// about 1.1 s after it starts). The result page counts as on screen at the frame from which all of it but the
// stamp's band is final (the page complete, the stamp on its way in); the stamp's landing, the last change of
// the whole picture, is printed beside it.
//
// Each round makes its files anew under ~/.cache/click-bench (folders of 100), scans the home into an index
// and hands it to the model; the review sheet of the plan is on screen before the click. Also printed per
// round: the model's report (the moment the run's report reaches the session on the GUI thread).
//
// Usage: cleanup_click_bench [FILES] [ROUNDS]   (run by cleanup_click_bench.sh with a private HOME)
#include "Model/AppModel.h"
#include "Cleanup/CleanupSheet.h"
#include "Cleanup/ReviewPage.h"
#include "Cleanup/StampView.h"
#include "audit/AuditLog.h"
#include "core/QtTaskRunner.h"
#include "core/Style.h"
#include "platform/UserFolders.h"
#include "scan/DiskScanner.h"
#include "util/UtcDate.h"
#include "widgets/BrutalButton.h"
#include "widgets/Motion.h"

#include <QApplication>
#include <QElapsedTimer>

#include "FrameStats.h"
#include "ScreenBench.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// The benchmark hands the model the index a scan made, as a scan would.
struct AppModelTestAccess {
    static AppState& state(AppModel& model) { return model.state_; }
};

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point since) { return std::chrono::duration<double, std::milli>(Clock::now() - since).count(); }

// The plan's clock, two hours ahead as in the core's cleanup bench: files made a moment ago are not "changed
// in the last hour" to the plan (the run checks them with the real clock).
double planTime() { return UtcDate::now() + 7200; }

std::string home() { return UserFolders::canonicalHome(); }
std::string junk() { return home() + "/.cache/click-bench"; }

std::vector<std::string> makeFiles(int count) {
    std::vector<std::string> paths;
    paths.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const std::string dir = junk() + "/d" + std::to_string(i / 100);
        if (i % 100 == 0) fs::create_directories(dir);
        paths.push_back(dir + "/f" + std::to_string(i) + ".bin");
        std::ofstream(paths.back()) << "0123456789";
    }
    return paths;
}

// Scans the home into a new index; the selection of `files` as the index knows them.
std::shared_ptr<Index> scan(const std::string& indexPath, const std::vector<std::string>& files,
                            std::vector<EntryInfo>& selection) {
    fs::remove(indexPath);
    ScanOptions options;
    options.root = home();
    options.enteredMounts = std::vector<std::string>{};
    std::shared_ptr<Index> index = DiskScanner::scanResilient(options, indexPath).index;
    selection.clear();
    selection.reserve(files.size());
    const Index::ReadHold reads = index->holdReads();
    for (const auto& f : files)
        if (auto id = index->resolve(f)) selection.push_back(*index->entry(*id));
    return index;
}

void clearAway() {
    fs::remove_all(home() + "/.local/share/Trash");
    fs::remove_all(junk());
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30'000;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    Style::setOwnSuite("com.tindlewick.app");
    Style::setCalm(false);
    Motion::setReducedOverride(true);
    fs::create_directories(UserFolders::dataHome() + "/Tindlewick");
    const std::string work = UserFolders::dataHome() + "/click-bench";
    fs::create_directories(work);

    AppServices services = AppServices::system();
    services.now = planTime;
    AppModel model(services, std::make_shared<QtTaskRunner>());
    ScreenBench bench(CleanupSheet::sheetSize);
    std::printf("cleanup_click_bench: %d files in folders of 100, %d rounds, load %s\n", count, rounds,
                ScreenBench::load().c_str());

    Stats windowMs, landedMs, reportMs, coreMs, corePlanMs, ratios;
    int failed = 0;
    for (int round = 0; round < rounds; ++round) {
        for (int part = 0; part < 2; ++part) {
            const bool windowNow = (part == 0) == (round % 2 == 0);
            std::vector<EntryInfo> selection;
            const std::vector<std::string> files = makeFiles(count);
            std::shared_ptr<Index> index = scan(work + "/scan-" + std::to_string(round) + "-" + std::to_string(part) + ".sqlite",
                                                files, selection);
            if (!windowNow) {
                // The core: the plan and the run, with the model's rules and the system's checks.
                const Cleaner cleaner(index, model.classifier(), home(), AuditLog::standard(), Cleaner::defaultIsAppRunning,
                                      Cleaner::defaultRunningApps, Cleaner::defaultOpenFileUsers,
                                      Cleaner::defaultRunCommand);
                const auto start = Clock::now();
                const CleanupPlan plan = cleaner.plan(selection, planTime());
                const double planned = msSince(start);
                const CleanupReport report = cleaner.execute(plan, RemovalMode::trash, false);
                const double total = msSince(start);
                size_t done = 0;
                for (const auto& o : report.outcomes) done += o.status.isDone();
                std::printf("round %d, load %s: core plan + run %.0f ms (plan %.0f ms, %zu of %zu planned items done)\n",
                            round + 1, ScreenBench::load().c_str(), total, planned, done, plan.items.size());
                coreMs.add(total);
                corePlanMs.add(planned);
            } else {
                AppModelTestAccess::state(model).index = index;
                model.beginCleanup(selection);
                QElapsedTimer waited;
                waited.start();
                while (!model.state().session && waited.elapsed() < 120'000) QApplication::processEvents(QEventLoop::AllEvents, 20);
                if (!model.state().session) {
                    std::printf("round %d: no plan came\n", round + 1);
                    return 1;
                }
                auto* sheet = new CleanupSheet(model, CleanupSheet::modelActions(model, {}));
                bench.place(*sheet);
                ScreenBench::pump(300);
                BrutalButton* go = sheet->reviewPage()->goButton();
                ScreenWatch::Options options = ScreenBench::regionOf(*sheet, 12'000);
                options.timeoutMs = 180'000;
                // The page below the stamp's band: the stamp heads the result page, which fills the sheet.
                {
                    const int band = StampView(QStringLiteral("Cleaned!"), Ink::Name::mint, false).sizeHint().height();
                    const QPoint inside = sheet->geometry().topLeft() - sheet->frameGeometry().topLeft();
                    options.parts.push_back({"page", 0, inside.y() + band, options.width,
                                             options.height - inside.y() - band});
                }
                // CLICK_BENCH_PICTURES=prefix: every distinct picture of the round is written as prefix-R-N-Tms.png.
                const char* pictures = std::getenv("CLICK_BENCH_PICTURES");
                options.keepAll = pictures != nullptr;
                Clock::time_point clicked;
                double reported = -1;
                QMetaObject::Connection watchReport = QObject::connect(&model, &AppModel::changed, [&](AppState::Field f) {
                    if (f == AppState::Field::session && reported < 0 && model.state().session && model.state().session->report)
                        reported = msSince(clicked);
                });
                const ScreenWatch::Result r = bench.watch().watchAction(
                    [&] {
                        clicked = Clock::now();
                        go->click();
                    },
                    [](int ms) { ScreenBench::pump(ms); }, options);
                QObject::disconnect(watchReport);
                for (size_t n = 0; pictures && n < r.all.size(); ++n) {
                    const std::string path = std::string(pictures) + "-" + std::to_string(round + 1) + "-" + std::to_string(n) + "-" +
                                             std::to_string(int(r.all[n].first)) + "ms.png";
                    std::printf("picture %s\n", path.c_str());
                    bench.watch().save(r.all[n].second, path, options);
                }
                size_t done = 0;
                if (const auto& s = model.state().session; s && s->report)
                    for (const auto& o : s->report->outcomes) done += o.status.isDone();
                if (!r.ok || reported < 0) {
                    ++failed;
                    std::printf("round %d: the result page never settled on screen\n", round + 1);
                } else {
                    std::printf("round %d, load %s: window click to result page on screen %.0f ms (first change %.0f ms; "
                                "report in the session %.0f ms; stamp landed %.0f ms; %zu done)\n",
                                round + 1, ScreenBench::load().c_str(), r.parts[0].completeMs, r.firstChangeMs, reported,
                                r.completeMs, done);
                    windowMs.add(r.parts[0].completeMs);
                    landedMs.add(r.completeMs);
                    reportMs.add(reported);
                }
                sheet->reject();
                delete sheet;
                model.waitForRemovalWork();
                ScreenBench::pump(200);
                AppModelTestAccess::state(model).index.reset();
            }
            index.reset();
            clearAway();
            if (part == 1 && windowMs.values.size() == size_t(round + 1) && coreMs.values.size() == size_t(round + 1))
                ratios.add(windowMs.values.back() / coreMs.values.back());
        }
    }
    std::printf("cleanup_click_bench: %d files, medians over %d rounds%s, load %s at the end\n", count, rounds,
                failed ? " (some failed)" : "", ScreenBench::load().c_str());
    std::printf("window, click to result page on screen: %.0f ms (report in the session %.0f ms; stamp landed %.0f ms)\n",
                windowMs.median(), reportMs.median(), landedMs.median());
    std::printf("core, plan + run of the same number of files: %.0f ms (plan %.0f ms)\n", coreMs.median(), corePlanMs.median());
    std::printf("window / core %.2f (median of the rounds' ratios; target at most 1.20)\n", ratios.median());
    fs::remove_all(work);
    return 0;
}

// Pie model speed: the GUI thread's longest pause while a 2-second sweep runs (target: under 16 ms), making
// a model from a five-slice snapshot of 20,000 items (target: under 5 ms), applying the result of sweeping
// all of them on the GUI thread (target: under 10 ms) and the real undo of a 1,000-item sweep (it blocks
// the GUI thread by design; reported).
// Usage: pie_model_bench WORK_FOLDER   (everything, the Trash included, stays inside WORK_FOLDER)
#include "core/ManualTaskRunner.h"
#include "core/PieModel.h"

#include "audit/AuditLog.h"
#include "index/Index.h"
#include "platform/PreferencesStore.h"
#include "rules/Classifier.h"
#include "scan/DiskScanner.h"
#include "sweep/SweepRunner.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

double msSince(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

struct Figures {
    std::vector<double> ms;
    double median() {
        std::sort(ms.begin(), ms.end());
        return ms[ms.size() / 2];
    }
    double max() { return *std::max_element(ms.begin(), ms.end()); }
};

// Answers every sweep with all the given items swept, after `delay`.
class ScriptedRunner : public SweepRunnerProtocol {
public:
    explicit ScriptedRunner(std::chrono::milliseconds delay) : delay_(delay) {}
    SweepResult sweep(const std::vector<SweepSlice>& slices, const SweepSnapshot&) override {
        std::this_thread::sleep_for(delay_);
        SweepResult result;
        result.batch = Uuid::random();
        for (const auto& slice : slices)
            for (const auto& item : slice.items) {
                result.sweptIDs.insert(item.id);
                result.freedBytes += item.bytes;
            }
        return result;
    }
    int64_t undo(const Uuid&) override { return 0; }

private:
    std::chrono::milliseconds delay_;
};

SweepSnapshot bigSnapshot(int slices, int itemsPerSlice, double now) {
    SweepSnapshot s;
    s.writtenAt = now;
    s.scanID = now - 600;
    int64_t id = 1;
    for (int i = 0; i < slices; ++i) {
        SweepSlice slice{"Group " + std::to_string(i), "Rebuilt when needed.", 0, {}};
        for (int j = 0; j < itemsPerSlice; ++j, ++id) {
            slice.items.push_back(SweepItem{id, "/home/me/.cache/group" + std::to_string(i) + "/item" + std::to_string(j),
                                            uint64_t(4096 * (itemsPerSlice - j))});
            slice.bytes += slice.items.back().bytes;
        }
        s.slices.push_back(std::move(slice));
    }
    return s;
}

void waitWhileBusy(const PieModel& model) {
    while (model.busy()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: pie_model_bench WORK_FOLDER\n");
        return 2;
    }
    const std::string work = fs::absolute(argv[1]).string();
    fs::remove_all(work);
    fs::create_directories(work + "/home");
    // A private home, data folder (and so Trash) and configuration for everything below.
    ::setenv("HOME", (work + "/home").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (work + "/data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (work + "/config").c_str(), 1);
    fs::create_directories(work + "/data");
    QCoreApplication app(argc, argv);

    const double now = static_cast<double>(QDateTime::currentSecsSinceEpoch());
    const std::string snapshotPath = work + "/sweep.json";
    QuickSweepSettings settings(std::make_shared<PreferencesStore>("pie-bench", work + "/shared.sqlite"));
    auto noChange = [] {};

    // 1. The GUI thread while a sweep takes 2 s on the thread pool.
    {
        PieModel model(bigSnapshot(5, 20, now), 1, 2, std::make_shared<ScriptedRunner>(2000ms), now, settings,
                       snapshotPath, 3000ms, noChange);
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        ticker.setInterval(5);
        auto last = Clock::now();
        double longest = 0;
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            longest = std::max(longest, msSince(last));
            last = Clock::now();
        });
        ticker.start();
        const auto start = Clock::now();
        model.sweepAll();
        last = Clock::now();
        waitWhileBusy(model);
        std::printf("sweep of 2 s on the pool: %.0f ms until applied; longest GUI-thread gap %.2f ms (target < 16)\n",
                    msSince(start), longest);
    }

    // 2. Making a model from a five-slice snapshot of 20,000 items.
    const SweepSnapshot big = bigSnapshot(5, 4000, now);
    {
        Figures make;
        for (int i = 0; i < 30; ++i) {
            auto copy = big; // the helper hands over the snapshot it just read
            const auto t = Clock::now();
            PieModel model(std::move(copy), 1, 2, std::make_shared<ScriptedRunner>(0ms), now, settings, snapshotPath,
                           3000ms, noChange, std::make_shared<ManualTaskRunner>());
            make.ms.push_back(msSince(t));
        }
        std::printf("model from 5 slices of 20,000 items: median %.2f ms, max %.2f ms (target < 5)\n", make.median(),
                    make.max());
    }

    // 3. Applying the result of sweeping all 20,000 on the GUI thread (the job itself runs beforehand).
    {
        Figures apply;
        for (int i = 0; i < 15; ++i) {
            auto tasks = std::make_shared<ManualTaskRunner>();
            PieModel model(big, 1, 2, std::make_shared<ScriptedRunner>(0ms), now, settings, snapshotPath, 3000ms,
                           noChange, tasks);
            model.sweepAll();
            tasks->runJobs();
            const auto t = Clock::now();
            tasks->runPosts();
            apply.ms.push_back(msSince(t));
            if (model.swept().size() != 5) std::printf("warning: %zu slices swept\n", model.swept().size());
        }
        std::printf("applying a sweep of 20,000 items: median %.2f ms, max %.2f ms (target < 10)\n", apply.median(),
                    apply.max());
    }

    // 4. The real undo of a 1,000-item sweep, on a scanned tree and the private Trash.
    {
        const std::string home = work + "/home";
        const int count = 1000;
        for (int i = 0; i < count; ++i) {
            fs::create_directories(home + "/junk");
            std::ofstream(home + "/junk/f" + std::to_string(i) + ".tmp") << std::string(1000, 'x');
        }
        const std::string indexPath = work + "/scan.sqlite";
        ScanOptions options;
        options.root = home;
        const ScanSummary summary = DiskScanner(options, Index::create(indexPath)).run();
        SweepSnapshot snapshot;
        snapshot.writtenAt = now;
        snapshot.scanID = summary.started;
        SweepSlice slice{"Junk", "Old junk.", 0, {}};
        {
            auto index = Index::open(indexPath, true);
            for (int i = 0; i < count; ++i) {
                const std::string path = home + "/junk/f" + std::to_string(i) + ".tmp";
                slice.items.push_back(SweepItem{*index->resolve(path), path, 4096});
            }
        }
        snapshot.slices = {slice};
        Rule rule;
        rule.id = "bench:junk";
        rule.name = "Junk";
        rule.description = "Old junk.";
        rule.tier = SafetyTier::safe;
        rule.paths = {"~/junk"};
        auto runner = std::make_shared<SweepRunner>(indexPath, home, std::make_shared<AuditLog>(work + "/audit.jsonl"));
        runner->classifier = std::make_shared<const Classifier>(std::vector<Rule>{rule}, home);

        PieModel model(snapshot, 1, 2, runner, now, settings, snapshotPath, 3000ms, noChange);
        auto t = Clock::now();
        model.activate(0);
        waitWhileBusy(model);
        const double sweepMs = msSince(t);
        const std::string swept = model.toast() ? model.toast()->text.toStdString() : "no toast";
        t = Clock::now();
        model.undo();
        const double undoMs = msSince(t);
        const std::string undone = model.toast() ? model.toast()->text.toStdString() : "no toast";
        std::printf("real sweep of %d items: %.0f ms (\"%s\"); its undo on the GUI thread: %.0f ms (\"%s\")\n", count,
                    sweepMs, swept.c_str(), undoMs, undone.c_str());
    }
    return 0;
}

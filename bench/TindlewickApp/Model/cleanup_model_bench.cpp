// Timings of the application model's cleanup work on the GUI thread, over a large index.
//
//   cleanup_model_bench run ROOT INDEX ITEMS   scan ROOT (HOME, holding ~/junk with ITEMS files and a large
//                                              tree) into INDEX, then: plan the ITEMS files on the runner with a
//                                              1 ms GUI heartbeat (longest gap), run the plan to the Trash off
//                                              the GUI thread and apply its completion on it (timed), put the
//                                              batch back with undoBatch (the time to its message, and the
//                                              longest gap of the heartbeat meanwhile)
//   cleanup_model_bench history LINES          buildHistory over an audit log of LINES records (cold and warm)
//
// Run it with HOME and the XDG folders pointing at a scratch folder (the model's preferences, rules, audit
// log and Trash live there); bench/cleanup_model_bench.sh does. The checks of running programs and open
// files answer at once, so the timings are the model's own. Prints "key value" lines.
#include "Model/AppModel.h"

#include "audit/AuditLog.h"
#include "core/QtTaskRunner.h"
#include "platform/UserFolders.h"
#include "scan/DiskScanner.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// The benchmark puts an index and a report in place the way a scan does, and applies a run's completion
// directly so that only the GUI-thread part is timed.
struct AppModelTestAccess {
    static AppState& state(AppModel& model) { return model.state_; }
    // The worker's part (what the run means for the lists) is timed apart from the GUI thread's part (the
    // report into the session, then the lists folded in once the result page has been shown).
    static double finish(AppModel& model, const Uuid& session, const CleanupPlan& plan, const CleanupReport& report) {
        const auto start = std::chrono::steady_clock::now();
        AppModel::RunFolding folding = AppModel::runFolding(plan, report);
        const double workerMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        const int64_t generation = model.state_.generation;
        AppModel::ProgressReading progress;
        progress.cleanedBytes = report.succeededBytes();
        model.finishCleanup(session, report, folding, generation, std::move(progress));
        model.foldInRun(folding, generation);
        return workerMs;
    }
};

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point since) {
    return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

AppServices quickChecks() {
    AppServices s = AppServices::system();
    s.isAppRunning = [](const std::string&) { return false; };
    s.runningApps = [] { return std::vector<RunningApp>{}; };
    s.openFileUsers = [](const std::string&) { return OpenFileResult{}; };
    s.post = [](QuickSweepSignal) {};
    return s;
}

// Runs the event loop with a 1 ms heartbeat until `done` holds; the longest gap between beats.
double longestGapUntil(const std::function<bool()>& done) {
    double longest = 0;
    auto last = Clock::now();
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    heartbeat.setInterval(1);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        longest = std::max(longest, msSince(last));
        last = Clock::now();
        if (done()) QCoreApplication::quit();
    });
    heartbeat.start();
    QTimer::singleShot(600'000, QCoreApplication::instance(), &QCoreApplication::quit);
    QCoreApplication::exec();
    return longest;
}

int run(const std::string& root, const std::string& indexPath, int items) {
    ScanOptions options;
    options.root = root;
    options.enteredMounts = std::vector<std::string>{};
    auto start = Clock::now();
    ScanResult scanned = DiskScanner::scanResilient(options, indexPath);
    std::printf("scan_seconds %.1f\nindex_entries %llu\n", msSince(start) / 1000,
                static_cast<unsigned long long>(scanned.summary.entryCount));
    const std::shared_ptr<Index> index = scanned.index;

    auto model = std::make_unique<AppModel>(quickChecks(), std::make_shared<QtTaskRunner>());
    AppState& state = AppModelTestAccess::state(*model);
    state.index = index;
    const auto junk = index->resolve(root + "/junk");
    if (!junk) {
        std::fprintf(stderr, "cleanup_model_bench: %s/junk is not in the index\n", root.c_str());
        return 1;
    }
    std::vector<EntryInfo> entries = index->children(*junk, items);
    // A report as large as a real one: the files to clean, and as many others in other groups.
    SuggestionReport report;
    report.groups.push_back({"Junk", {}});
    for (const EntryInfo& e : entries) {
        Suggestion s;
        s.entry = e;
        s.path = index->path(e.id);
        s.classification.tier = SafetyTier::safe;
        s.bytes = e.totalAlloc;
        report.groups[0].items.push_back(s);
    }
    for (int g = 0; g < 20; ++g) {
        SuggestionGroup group{"Group " + std::to_string(g), {}};
        for (int i = 0; i < 50; ++i) {
            Suggestion s;
            s.entry.id = -(g * 100 + i + 1);
            s.classification.tier = i % 2 ? SafetyTier::review : SafetyTier::safe;
            s.bytes = 1000;
            group.items.push_back(s);
        }
        report.groups.push_back(std::move(group));
    }
    state.report = report;
    model->navigateTo(*junk);

    model->beginCleanup(entries);
    const double planGap = longestGapUntil([&] { return model->state().session.has_value(); });
    const CleanupSession session = *model->state().session;
    std::printf("planned_items %zu\nplanning_longest_gui_gap_ms %.1f\n", session.plan->items.size(), planGap);

    // The run itself belongs to the runner; only its completion is the GUI thread's.
    const Cleaner cleaner(index, model->classifier(), UserFolders::canonicalHome(), AuditLog::standard(),
                          [](const std::string&) { return false; }, [] { return std::vector<RunningApp>{}; },
                          [](const std::string&) { return OpenFileResult{}; }, Cleaner::defaultRunCommand);
    const CleanupReport done = cleaner.execute(*session.plan, RemovalMode::trash, false);
    start = Clock::now();
    const double foldingMs = AppModelTestAccess::finish(*model, session.id, *session.plan, done);
    std::printf("run_outcomes %zu\nfolding_worker_ms %.1f\ncompletion_ms %.1f\n", done.outcomes.size(), foldingMs,
                msSince(start) - foldingMs);
    // For the breakdown: the volume refresh alone, and the audit log's restorable items within it, right
    // after the run (the Trash's information folder has just changed, so every item is examined).
    start = Clock::now();
    model->refreshVolume();
    std::printf("volume_refresh_after_ms %.1f\n", msSince(start));
    start = Clock::now();
    AuditLog::standard()->restorable();
    std::printf("restorable_ms %.1f\n", msSince(start));

    // The batch comes back on the runner: the GUI thread's longest gap meanwhile, and the time to the message.
    start = Clock::now();
    model->undoBatch(done.batch);
    const double undoGap = longestGapUntil([&] { return model->state().historyMessage.has_value(); });
    std::printf("undo_ms %.1f\nundo_longest_gui_gap_ms %.1f\nundo_message %s\n", msSince(start), undoGap,
                model->state().historyMessage->c_str());
    model->waitForRemovalWork();
    return 0;
}

AuditRecord record(const Uuid& batch, int i) {
    AuditRecord r;
    r.id = Uuid::random();
    r.batch = batch;
    r.date = 1'700'000'000 + i;
    r.kind = "clean";
    r.path = "/home/someone/.cache/thing/" + std::to_string(i);
    r.trashedTo = "/home/someone/.local/share/Trash/files/" + std::to_string(i);
    r.bytes = 4096;
    r.method = i % 10 ? "trash" : "delete";
    r.tier = "safe";
    r.status = "done";
    return r;
}

int history(int lines) {
    {
        auto log = AuditLog::standard();
        std::vector<AuditRecord> batch;
        Uuid id = Uuid::random();
        for (int i = 0; i < lines; ++i) {
            if (i % 100 == 0) id = Uuid::random();
            batch.push_back(record(id, i));
            if (batch.size() == 10'000) log->append(batch), batch.clear();
        }
        log->append(batch);
    }
    for (const char* pass : {"cold", "warm"}) {
        auto log = AuditLog::standard();
        const auto start = Clock::now();
        const std::vector<HistoryBatch> batches = AppModel::buildHistory(*log);
        std::printf("history_%s_ms %.1f\nhistory_batches %zu\n", pass, msSince(start), batches.size());
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const std::vector<std::string> args(argv + 1, argv + argc);
    // As the program does, the process ends without running its background work down: the model's last
    // reads of the audit log may still run on the pool while static objects would be destroyed.
    if (args.size() == 4 && args[0] == "run") {
        const int status = run(args[1], args[2], std::stoi(args[3]));
        std::fflush(stdout);
        std::quick_exit(status);
    }
    if (args.size() == 2 && args[0] == "history") return history(std::stoi(args[1]));
    std::fprintf(stderr, "usage: cleanup_model_bench run ROOT INDEX ITEMS | history LINES\n");
    return 2;
}

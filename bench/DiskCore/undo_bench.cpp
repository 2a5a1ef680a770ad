// Undo speed: N files (default 16,000) in nested folders are cleaned to the Trash by the real Cleaner and
// then put back by its undo (TrashedItems::restore, then Cleaner::reindexRestored, timed apart), side by
// side with the floor: the same files, cleaned to the Trash the same way, renamed back by a plain loop that
// also unlinks their .trashinfo files, with no checks and no records.
// Usage: undo_bench WORK_FOLDER [FILES] [--runs N]
// (everything, the Trash included, stays inside WORK_FOLDER; with --runs the pairs are run N times in turn,
// each run's figures and load printed, then the medians)
#include "audit/AuditLog.h"
#include "cleanup/Cleaner.h"
#include "cleanup/TrashedItems.h"
#include "index/Index.h"
#include "platform/Trash.h"
#include "BenchRules.h"
#include "rules/Classifier.h"
#include "scan/DiskScanner.h"
#include "util/UtcDate.h"
#include "RunStats.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Files in folders of 100, ten of those per folder above them: junk/aA/bB/fN.bin.
std::vector<std::string> makeFiles(const std::string& home, int files) {
    std::vector<std::string> paths;
    paths.reserve(static_cast<size_t>(files));
    for (int i = 0; i < files; ++i) {
        const std::string dir = home + "/junk/a" + std::to_string(i / 1000) + "/b" + std::to_string(i / 100);
        if (i % 100 == 0) fs::create_directories(dir);
        paths.push_back(dir + "/f" + std::to_string(i) + ".bin");
        std::ofstream(paths.back()) << "0123456789";
    }
    return paths;
}

struct Cleaned {
    std::shared_ptr<Index> index;
    std::shared_ptr<AuditLog> audit;
    std::unique_ptr<Cleaner> cleaner;
    Uuid batch;
    size_t done = 0;
};

// Scans the home, then cleans `files` to the Trash with the real checks.
Cleaned cleanToTrash(const std::string& work, const std::string& home, const std::vector<std::string>& files) {
    Cleaned c;
    const std::string indexPath = work + "/scan.sqlite";
    ScanOptions options;
    options.root = home;
    DiskScanner::scanResilient(options, indexPath);
    c.index = Index::open(indexPath, false);
    const std::vector<Rule> rules = benchRules();
    auto classifier = std::make_shared<const Classifier>(rules, home);
    c.audit = std::make_shared<AuditLog>(work + "/audit.jsonl");
    c.cleaner = std::make_unique<Cleaner>(c.index, classifier, home, c.audit, Cleaner::defaultIsAppRunning,
                                          Cleaner::defaultRunningApps, Cleaner::defaultOpenFileUsers,
                                          Cleaner::defaultRunCommand);
    std::vector<EntryInfo> selection;
    selection.reserve(files.size());
    for (const auto& f : files)
        if (auto id = c.index->resolve(f)) selection.push_back(*c.index->entry(*id));
    const CleanupPlan plan = c.cleaner->plan(selection, UtcDate::now() + 7200);
    const CleanupReport report = c.cleaner->execute(plan, RemovalMode::trash, false);
    c.batch = report.batch;
    for (const auto& o : report.outcomes) c.done += o.status.isDone();
    return c;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: undo_bench WORK_FOLDER [FILES] [--runs N]\n");
        return 2;
    }
    const std::string work = fs::absolute(argv[1]).string();
    const int count = argc > 2 ? std::atoi(argv[2]) : 16000;
    int runs = 1;
    for (int i = 3; i < argc; ++i)
        if (std::string(argv[i]) == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
    const std::string home = work + "/home";
    fs::remove_all(work);
    fs::create_directories(home);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    fs::create_directories(home + "/.local/share/Tindlewick");
    const std::string trash = home + "/.local/share/Trash";
    auto reset = [&] {
        fs::remove_all(trash);
        fs::remove_all(home + "/junk");
        fs::remove(work + "/audit.jsonl");
        fs::remove_all(work + "/audit.jsonl.runs");
        fs::remove(work + "/scan.sqlite");
    };

    std::vector<double> cleanRuns, restoreRuns, reindexRuns, undoRuns, floorRuns, ratios;
    for (int round = 1; round <= runs; ++round) {
        // Ours: the undo of the cleanup, the restore and the index apart.
        std::vector<std::string> files = makeFiles(home, count);
        auto t = Clock::now();
        Cleaned ours = cleanToTrash(work, home, files);
        const double cleanSeconds = secondsSince(t);
        t = Clock::now();
        TrashedItems::RestoreResult restored = TrashedItems::restore(*ours.audit, ours.batch);
        const double restoreSeconds = secondsSince(t);
        t = Clock::now();
        const std::int64_t unindexed = Cleaner::reindexRestored(*ours.index, restored.paths);
        const double reindexSeconds = secondsSince(t);
        const size_t cleaned = ours.done;
        ours = {};
        reset();

        // The floor: the same files cleaned the same way, put back by a plain loop.
        files = makeFiles(home, count);
        Cleaned peer = cleanToTrash(work, home, files);
        std::vector<std::pair<std::string, std::string>> moves; // (in the Trash, original)
        for (const auto& r : peer.audit->records())
            if (r.kind == "clean" && r.status == "done" && r.trashedTo) moves.emplace_back(*r.trashedTo, r.path);
        peer = {};
        t = Clock::now();
        size_t floorDone = 0;
        for (const auto& [from, to] : moves) {
            if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) continue;
            ::unlink(Trash::infoFileFor(from)->c_str());
            ++floorDone;
        }
        const double floorSeconds = secondsSince(t);
        reset();

        const double undoSeconds = restoreSeconds + reindexSeconds;
        std::printf("run %d, load %s: cleaned %zu to the Trash in %.2f s; undo: restore %.2f s (%lld back, %zu failed), "
                    "index %.2f s (%lld not indexed), together %.2f s; plain loop %.2f s (%zu back); undo / plain %.1f\n",
                    round, loadAverage().c_str(), cleaned, cleanSeconds, restoreSeconds,
                    static_cast<long long>(restored.restored), restored.failed.size(), reindexSeconds,
                    static_cast<long long>(unindexed), undoSeconds, floorSeconds, floorDone, undoSeconds / floorSeconds);
        cleanRuns.push_back(cleanSeconds);
        restoreRuns.push_back(restoreSeconds);
        reindexRuns.push_back(reindexSeconds);
        undoRuns.push_back(undoSeconds);
        floorRuns.push_back(floorSeconds);
        ratios.push_back(undoSeconds / floorSeconds);
    }
    std::printf("undo_bench: %d files in folders of 100, %d run%s, medians, load average %s at the end\n", count, runs,
                runs == 1 ? "" : "s", loadAverage().c_str());
    std::printf("cleanup to the Trash (scan, plan, run) %.2f s; undo: restore %.2f s, index %.2f s, together %.2f s; "
                "plain loop %.2f s; undo / plain %.1f\n",
                median(cleanRuns), median(restoreRuns), median(reindexRuns), median(undoRuns), median(floorRuns),
                median(ratios));
    fs::remove_all(work);
    return 0;
}

// Cleanup speed: a whole run of N selected files (default 30,000) with the real checks (running
// applications and open files from /proc, an index on disk, the audit log ahead of the disk), to the
// Trash and for good, side by side with plain moves of the same files in the same run: `gio trash` (or
// `mv` into the Trash folder where gio is missing) and `rm -r`.
// Usage: cleanup_speed_bench WORK_FOLDER [FILES] [--for-good-only] [--wide] [--runs N]
// (everything, the Trash included, stays inside WORK_FOLDER; --for-good-only leaves out the Trash half;
// --wide puts all the files in one folder instead of folders of 100; with --runs the pairs are run N times
// in turn, each run's figures and load printed, then the medians)
#include "audit/AuditLog.h"
#include "cleanup/Cleaner.h"
#include "index/Index.h"
#include "rules/BuiltInRules.h"
#include "rules/Classifier.h"
#include "scan/DiskScanner.h"
#include "util/UtcDate.h"
#include "RunStats.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

int filesPerFolder = 100;

std::vector<std::string> makeFiles(const std::string& home, int files) {
    std::vector<std::string> paths;
    paths.reserve(static_cast<size_t>(files));
    for (int i = 0; i < files; ++i) {
        const std::string dir = home + "/junk/d" + std::to_string(i / filesPerFolder);
        if (i % filesPerFolder == 0) fs::create_directories(dir);
        paths.push_back(dir + "/f" + std::to_string(i) + ".bin");
        std::ofstream(paths.back()) << "0123456789";
    }
    return paths;
}

// Runs argv (a program from a fixed folder) to its end; false when it failed.
bool run(std::vector<std::string> argv) {
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return false;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The files handed to one program in runs of a few thousand (as xargs would).
bool runOver(const std::vector<std::string>& head, const std::vector<std::string>& files) {
    for (size_t at = 0; at < files.size(); at += 4000) {
        std::vector<std::string> argv = head;
        for (size_t i = at; i < std::min(files.size(), at + 4000); ++i) argv.push_back(files[i]);
        if (!run(argv)) return false;
    }
    return true;
}

struct Run {
    double planSeconds = 0;
    double executeSeconds = 0;
    size_t done = 0;
};

Run cleanup(const std::string& work, const std::string& home, const std::vector<std::string>& files, RemovalMode mode) {
    const std::string indexPath = work + "/scan.sqlite";
    ScanOptions options;
    options.root = home;
    DiskScanner::scanResilient(options, indexPath);
    auto index = Index::open(indexPath, false);

    std::vector<Rule> rules = BuiltInRules::rules();
    Rule junk;
    junk.id = "bench.junk";
    junk.name = "Bench junk";
    junk.description = "Files made for the benchmark.";
    junk.tier = SafetyTier::safe;
    junk.paths = {"~/junk"};
    rules.push_back(junk);
    auto classifier = std::make_shared<const Classifier>(rules, home);
    auto audit = std::make_shared<AuditLog>(work + "/audit.jsonl");
    Cleaner cleaner(index, classifier, home, audit, Cleaner::defaultIsAppRunning, Cleaner::defaultRunningApps,
                    Cleaner::defaultOpenFileUsers, Cleaner::defaultRunCommand);
    std::vector<EntryInfo> selection;
    selection.reserve(files.size());
    for (const auto& f : files)
        if (auto id = index->resolve(f)) selection.push_back(*index->entry(*id));

    Run r;
    auto t = Clock::now();
    const CleanupPlan plan = cleaner.plan(selection, UtcDate::now() + 7200);
    r.planSeconds = secondsSince(t);
    t = Clock::now();
    const CleanupReport report = cleaner.execute(plan, mode, false);
    r.executeSeconds = secondsSince(t);
    for (const auto& o : report.outcomes) r.done += o.status.isDone();
    if (!plan.blocked.empty()) std::printf("  (%zu blocked: %s)\n", plan.blocked.size(), plan.blocked[0].reason.c_str());
    return r;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: cleanup_speed_bench WORK_FOLDER [FILES] [--for-good-only] [--runs N]\n");
        return 2;
    }
    const std::string work = fs::absolute(argv[1]).string();
    const int count = argc > 2 ? std::atoi(argv[2]) : 30000;
    bool forGoodOnly = false;
    int runs = 1;
    for (int i = 3; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--for-good-only") forGoodOnly = true;
        else if (arg == "--wide") filesPerFolder = std::max(1, count);
        else if (arg == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
    }
    const std::string home = work + "/home";
    fs::remove_all(work);
    fs::create_directories(home);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    fs::create_directories(home + "/.local/share/Tindlewick");
    const std::string trash = home + "/.local/share/Trash";
    const bool haveGio = fs::exists("/usr/bin/gio");
    const char* plainName = haveGio ? "gio trash" : "mv";

    // Each run: the cleaner to the Trash, the plain moves of the same files, the cleaner for good, rm -r of
    // the same tree; the runs one after another, so every pair meets the same load.
    std::vector<double> trashRuns, plainRuns, trashRatios, goodRuns, rmRuns, goodRatios;
    for (int round = 1; round <= runs; ++round) {
        std::vector<std::string> files;
        if (!forGoodOnly) {
            files = makeFiles(home, count);
            const Run toTrash = cleanup(work, home, files, RemovalMode::trash);
            fs::remove_all(trash);
            fs::remove_all(home + "/junk");
            files = makeFiles(home, count);
            fs::create_directories(trash + "/files");
            fs::create_directories(trash + "/info");
            const auto t = Clock::now();
            const bool plainOk = haveGio ? runOver({"/usr/bin/gio", "trash", "--"}, files)
                                         : runOver({"/usr/bin/mv", "-t", trash + "/files", "--"}, files);
            const double plainSeconds = secondsSince(t);
            fs::remove_all(trash);
            fs::remove_all(home + "/junk");
            fs::remove(work + "/audit.jsonl");
            std::printf("run %d, load %s: to the Trash: plan %.2f s, run %.2f s (%zu done); %s of the same files %.2f s%s; "
                        "run / plain %.2f\n",
                        round, loadAverage().c_str(), toTrash.planSeconds, toTrash.executeSeconds, toTrash.done, plainName,
                        plainSeconds, plainOk ? "" : " (failed)", toTrash.executeSeconds / plainSeconds);
            trashRuns.push_back(toTrash.executeSeconds);
            plainRuns.push_back(plainSeconds);
            trashRatios.push_back(toTrash.executeSeconds / plainSeconds);
        }

        files = makeFiles(home, count);
        fs::remove(work + "/audit.jsonl");
        const Run permanent = cleanup(work, home, files, RemovalMode::permanent);
        fs::remove_all(home + "/junk");
        files = makeFiles(home, count);
        const auto t = Clock::now();
        const bool rmOk = run({"/usr/bin/rm", "-r", "--", home + "/junk"});
        const double rmSeconds = secondsSince(t);
        fs::remove(work + "/audit.jsonl");
        std::printf("run %d, load %s: for good: plan %.2f s, run %.2f s (%zu done); rm -r of the same tree %.2f s%s; "
                    "run / rm %.2f\n",
                    round, loadAverage().c_str(), permanent.planSeconds, permanent.executeSeconds, permanent.done,
                    rmSeconds, rmOk ? "" : " (failed)", permanent.executeSeconds / rmSeconds);
        goodRuns.push_back(permanent.executeSeconds);
        rmRuns.push_back(rmSeconds);
        goodRatios.push_back(permanent.executeSeconds / rmSeconds);
    }

    std::printf("cleanup_speed_bench: %d files in folders of %d, %d run%s, medians, load average %s at the end\n",
                count, std::min(count, filesPerFolder), runs, runs == 1 ? "" : "s", loadAverage().c_str());
    if (!forGoodOnly)
        std::printf("to the Trash: run %.2f s; %s of the same files %.2f s; run / plain %.2f\n", median(trashRuns),
                    plainName, median(plainRuns), median(trashRatios));
    std::printf("for good:     run %.2f s; rm -r of the same tree %.2f s; run / rm %.2f\n", median(goodRuns),
                median(rmRuns), median(goodRatios));
    fs::remove_all(work);
    return 0;
}

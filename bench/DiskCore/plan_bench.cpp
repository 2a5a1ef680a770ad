// The plan a cleanup makes before its review sheet shows: N selected files (default 30,000, in folders of
// 100 under HOME/junk) beside whatever HOME holds already (plan_bench.sh puts a make-tree tree there), scanned
// into an index on disk, planned with the real checks (running applications and open files from /proc).
// Nothing is removed; HOME/junk and the index are removed at the end.
// Usage: plan_bench HOME [FILES] [--runs N]
// (each run plans the same selection again and prints its time and the load, then the median)
#include "cleanup/Cleaner.h"
#include "index/Index.h"
#include "BenchRules.h"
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
#include <string>
#include <time.h>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Processor time of the whole process so far (all threads), in seconds.
double cpuSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: plan_bench HOME [FILES] [--runs N]\n");
        return 2;
    }
    // The cleaner refuses paths that hold "." or ".." parts, so HOME is taken resolved.
    const std::string home = fs::canonical(argv[1]).string();
    const int count = argc > 2 ? std::atoi(argv[2]) : 30000;
    int runs = 3;
    for (int i = 3; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
    }
    fs::remove_all(home + "/junk");
    fs::create_directories(home + "/.local/share/Tindlewick");
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    std::vector<std::string> files;
    for (int i = 0; i < count; ++i) {
        const std::string dir = home + "/junk/d" + std::to_string(i / 100);
        if (i % 100 == 0) fs::create_directories(dir);
        files.push_back(dir + "/f" + std::to_string(i) + ".bin");
        std::ofstream(files.back()) << "0123456789";
    }

    const std::string indexPath = home + "/../plan-bench-index.sqlite";
    ScanOptions options;
    options.root = home;
    DiskScanner::scanResilient(options, indexPath);
    auto index = Index::open(indexPath, false);

    const std::vector<Rule> rules = benchRules();
    auto classifier = std::make_shared<const Classifier>(rules, home);
    Cleaner cleaner(index, classifier, home, nullptr, Cleaner::defaultIsAppRunning, Cleaner::defaultRunningApps,
                    Cleaner::defaultOpenFileUsers, Cleaner::defaultRunCommand);
    std::vector<EntryInfo> selection;
    selection.reserve(files.size());
    for (const auto& f : files)
        if (auto id = index->resolve(f)) selection.push_back(*index->entry(*id));

    std::vector<double> times, cpuTimes;
    size_t planned = 0, blocked = 0;
    for (int round = 1; round <= runs; ++round) {
        const auto t = Clock::now();
        const double cpu = cpuSeconds();
        const CleanupPlan plan = cleaner.plan(selection, UtcDate::now() + 7200);
        times.push_back(secondsSince(t));
        cpuTimes.push_back(cpuSeconds() - cpu);
        planned = plan.items.size();
        blocked = plan.blocked.size();
        std::printf("plan_bench: run %d, load %s: plan %.3f s, processor %.3f s (%zu planned, %zu blocked%s%s)\n",
                    round, loadAverage().c_str(), times.back(), cpuTimes.back(), planned, blocked, blocked ? ": " : "",
                    blocked ? plan.blocked[0].reason.c_str() : "");
    }
    const auto summary = index->summary();
    std::printf("plan_bench: %zu items of an index of %llu entries, %d runs: median plan %.3f s, processor %.3f s "
                "(target under 0.25 s)\n",
                selection.size(), summary ? static_cast<unsigned long long>(summary->entryCount) : 0ULL, runs,
                median(times), median(cpuTimes));
    index.reset();
    fs::remove_all(home + "/junk");
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) fs::remove(indexPath + suffix);
    return 0;
}

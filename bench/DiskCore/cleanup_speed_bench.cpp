// Cleanup speed: a whole run of N selected files (default 30,000) with the real checks (running
// applications and open files from /proc, an index on disk, the audit log ahead of the disk), to the
// Trash and for good, side by side with plain moves of the same files in the same run: `gio trash` (or
// `mv` into the Trash folder where gio is missing), a plain `mv` into the Trash's files folder, a minimal
// move to the Trash in this process (per file: its .trashinfo made with O_EXCL and written, then the
// rename; the Trash's own sync policy) and `rm -r`.
// Usage: cleanup_speed_bench WORK_FOLDER [FILES] [--for-good-only] [--trash-only] [--core-only]
//        [--minimal-only] [--wide] [--synced] [--runs N]
// (everything, the Trash included, stays inside WORK_FOLDER; --for-good-only leaves out the Trash half,
// --trash-only the for-good half, --core-only everything but our run to the Trash and --minimal-only
// everything but the minimal move (to profile either); --wide puts all the files in one folder instead of
// folders of 100; --synced writes each made tree out to the disk (syncfs) before anything acts on it, so
// that every removal, ours and the peers', meets files whose blocks are on the disk, as old files' are (by
// default a tree is removed right after it was made, its data maybe not yet written; each round then
// tells the disk's discards during either removal, which show whether it met written-out files); with
// --runs the rounds are run N times in turn, each run's figures and load printed, then the medians). Each round also prints the CPU time per item (every thread of this process) of our
// run and of the minimal move; with TINDLEWICK_BENCH_MARKS set, a trace (strace -f) shows where each of
// the two begins and ends, to count their system calls per item.
#include "audit/AuditLog.h"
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
#include <ctime>
#include <filesystem>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <tuple>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

int filesPerFolder = 100;

// The CPU time of this process so far (every thread, user and system), in seconds.
double cpuSeconds() {
    rusage use{};
    ::getrusage(RUSAGE_SELF, &use);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return seconds(use.ru_utime) + seconds(use.ru_stime);
}

// With TINDLEWICK_BENCH_MARKS set, a look for a file of this name (which never exists) marks where a run
// begins and ends in a trace of the process's system calls (strace -f), so they can be counted per item.
// With TINDLEWICK_BENCH_PERF_CTL naming the control FIFO of a `perf record --control=fifo:...` started
// disabled (-D -1), each run's begin enables the profile and its end disables it again.
void mark(const char* what) {
    static const bool marks = std::getenv("TINDLEWICK_BENCH_MARKS") != nullptr;
    if (marks) {
        ::faccessat(AT_FDCWD, (std::string("/.bench-mark-") + what).c_str(), F_OK, 0);
        // (and the moment, on the clock `perf record -k CLOCK_MONOTONIC` stamps its samples with)
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        std::fprintf(stderr, "mark %s %ld.%09ld\n", what, static_cast<long>(now.tv_sec), now.tv_nsec);
    }
    static const int perfControl = [] {
        const char* fifo = std::getenv("TINDLEWICK_BENCH_PERF_CTL");
        return fifo ? ::open(fifo, O_WRONLY | O_CLOEXEC) : -1;
    }();
    if (perfControl < 0) return;
    const std::string_view command = std::string_view(what).ends_with("-begin") ? "enable\n" : "disable\n";
    if (::write(perfControl, command.data(), command.size()) < 0) std::fprintf(stderr, "cleanup_speed_bench: perf control failed\n");
}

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

// Writes the file system holding `folder` out to the disk and waits for it.
void settle(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || ::syncfs(fd) != 0) std::fprintf(stderr, "cleanup_speed_bench: syncfs of %s failed\n", folder.c_str());
    if (fd >= 0) ::close(fd);
}

// The discard requests the disk holding `folder` has completed so far (its block statistics; -1 where
// they cannot be read). On a file system mounted with `discard`, a removed file whose blocks were already
// written out costs a discard, one that was still only in memory none: a removal that meets the tree
// after it was written out (by anything that wrote the disk out meanwhile) is several times slower, so
// each round shows how many discards went by during our run and during `rm -r` (the whole disk's, the
// other programs' included).
long long discardsSoFar(const std::string& folder) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) return -1;
    std::ifstream in("/sys/dev/block/" + std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev)) + "/stat");
    long long field = -1;
    for (int i = 0; i < 12 && (in >> field); ++i) {}
    return in ? field : -1;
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

// The floor of a move to the Trash: for each file its .trashinfo is made with O_EXCL in Trash/info and
// written, then the file is renamed into Trash/files (no replacing). The same sync policy as the
// cleaner's Trash: neither the .trashinfo nor the rename is synced (the cleaner's own log is synced once
// per group, which this floor leaves out). False when any file failed.
bool minimalTrash(const std::string& trash, const std::vector<std::string>& files) {
    fs::create_directories(trash + "/files");
    fs::create_directories(trash + "/info");
    const int filesFd = ::open((trash + "/files").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int infoFd = ::open((trash + "/info").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    bool ok = filesFd >= 0 && infoFd >= 0;
    char date[32];
    const time_t now = ::time(nullptr);
    std::tm tm{};
    ::localtime_r(&now, &tm);
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &tm);
    for (size_t i = 0; ok && i < files.size(); ++i) {
        const std::string& path = files[i];
        const std::string name = path.substr(path.rfind('/') + 1);
        const std::string text = "[Trash Info]\nPath=" + path + "\nDeletionDate=" + date + "\n";
        const int out = ::openat(infoFd, (name + ".trashinfo").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (out < 0) { ok = false; break; }
        ok = ::write(out, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        ::close(out);
        ok = ok && ::renameat2(AT_FDCWD, path.c_str(), filesFd, name.c_str(), RENAME_NOREPLACE) == 0;
    }
    if (filesFd >= 0) ::close(filesFd);
    if (infoFd >= 0) ::close(infoFd);
    return ok;
}

struct Run {
    double planSeconds = 0;
    double executeSeconds = 0;
    double executeCpu = 0; // CPU seconds of the run, every thread
    size_t done = 0;
    long long discards = 0; // the disk's, during the run
};

Run cleanup(const std::string& work, const std::string& home, const std::vector<std::string>& files, RemovalMode mode) {
    const std::string indexPath = work + "/scan.sqlite";
    ScanOptions options;
    options.root = home;
    DiskScanner::scanResilient(options, indexPath);
    auto index = Index::open(indexPath, false);

    const std::vector<Rule> rules = benchRules();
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
    const double cpu = cpuSeconds();
    mark("run-begin");
    const long long discardsBefore = discardsSoFar(work);
    const CleanupReport report = cleaner.execute(plan, mode, false);
    mark("run-end");
    r.discards = discardsSoFar(work) - discardsBefore;
    r.executeCpu = cpuSeconds() - cpu;
    r.executeSeconds = secondsSince(t);
    for (const auto& o : report.outcomes) r.done += o.status.isDone();
    if (!plan.blocked.empty()) std::printf("  (%zu blocked: %s)\n", plan.blocked.size(), plan.blocked[0].reason.c_str());
    return r;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: cleanup_speed_bench WORK_FOLDER [FILES] [--for-good-only] [--trash-only] [--core-only] [--minimal-only] [--wide] [--synced] [--runs N]\n");
        return 2;
    }
    const std::string work = fs::absolute(argv[1]).string();
    const int count = argc > 2 ? std::atoi(argv[2]) : 30000;
    bool forGoodOnly = false, trashOnly = false, synced = false;
    int onlyOne = -1; // --core-only, --minimal-only: only that one of the four moves (to profile it)
    int runs = 1;
    for (int i = 3; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--for-good-only") forGoodOnly = true;
        else if (arg == "--trash-only") trashOnly = true;
        else if (arg == "--core-only") trashOnly = true, onlyOne = 0;
        else if (arg == "--minimal-only") trashOnly = true, onlyOne = 3;
        else if (arg == "--synced") synced = true;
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

    // Each run: the cleaner to the Trash, `gio trash` (or mv), a plain mv and the minimal move of the same
    // files (in an order that turns each run), the cleaner for good, rm -r of the same tree; the runs one
    // after another, so every pair meets the same load.
    std::vector<double> trashRuns, plainRuns, trashRatios, goodRuns, rmRuns, goodRatios, mvRuns, mvRatios, minimalRuns,
        minimalRatios, trashCpu, minimalCpus;
    // (the rounds in which neither our run nor rm -r saw discards for a tenth of the files or more)
    std::vector<double> unwrittenGoodRuns, unwrittenRmRuns, unwrittenGoodRatios;
    for (int round = 1; round <= runs; ++round) {
        std::vector<std::string> files;
        if (!forGoodOnly) {
            Run toTrash;
            double plainSeconds = 0, mvSeconds = 0, minimalSeconds = 0, minimalCpu = 0;
            bool plainOk = true, mvOk = true, minimalOk = true;
            auto clear = [&] {
                fs::remove_all(trash);
                fs::remove_all(home + "/junk");
                fs::remove(work + "/audit.jsonl");
            };
            auto timed = [&](auto&& act) {
                const auto t = Clock::now();
                const bool ok = act();
                return std::pair(ok, secondsSince(t));
            };
            for (int k = 0; k < 4; ++k) {
                const int which = (k + round - 1) % 4;
                if (onlyOne >= 0 && which != onlyOne) continue;
                files = makeFiles(home, count);
                if (synced) settle(home);
                if (which == 0) {
                    toTrash = cleanup(work, home, files, RemovalMode::trash);
                } else {
                    fs::create_directories(trash + "/files");
                    fs::create_directories(trash + "/info");
                    if (which == 1)
                        std::tie(plainOk, plainSeconds) = timed([&] {
                            return haveGio ? runOver({"/usr/bin/gio", "trash", "--"}, files)
                                           : runOver({"/usr/bin/mv", "-t", trash + "/files", "--"}, files);
                        });
                    else if (which == 2)
                        std::tie(mvOk, mvSeconds) =
                            timed([&] { return runOver({"/usr/bin/mv", "-t", trash + "/files", "--"}, files); });
                    else
                        std::tie(minimalOk, minimalSeconds) = timed([&] {
                            const double cpu = cpuSeconds();
                            mark("minimal-begin");
                            const bool ok = minimalTrash(trash, files);
                            mark("minimal-end");
                            minimalCpu = cpuSeconds() - cpu;
                            return ok;
                        });
                }
                clear();
            }
            std::printf("run %d, load %s: to the Trash: plan %.2f s, run %.2f s (%zu done); %s %.2f s%s, mv %.2f s%s, "
                        "minimal rename + .trashinfo %.2f s%s; run / %s %.2f, run / mv %.2f, run / minimal %.2f\n",
                        round, loadAverage().c_str(), toTrash.planSeconds, toTrash.executeSeconds, toTrash.done, plainName,
                        plainSeconds, plainOk ? "" : " (failed)", mvSeconds, mvOk ? "" : " (failed)", minimalSeconds,
                        minimalOk ? "" : " (failed)", plainName, toTrash.executeSeconds / plainSeconds,
                        toTrash.executeSeconds / mvSeconds, toTrash.executeSeconds / minimalSeconds);
            const double perItem = 1e6 / std::max(1, count);
            std::printf("  CPU per item: run %.1f us, minimal %.1f us\n", toTrash.executeCpu * perItem, minimalCpu * perItem);
            std::fflush(stdout);
            trashRuns.push_back(toTrash.executeSeconds);
            plainRuns.push_back(plainSeconds);
            trashRatios.push_back(toTrash.executeSeconds / plainSeconds);
            mvRuns.push_back(mvSeconds);
            mvRatios.push_back(toTrash.executeSeconds / mvSeconds);
            minimalRuns.push_back(minimalSeconds);
            minimalRatios.push_back(toTrash.executeSeconds / minimalSeconds);
            trashCpu.push_back(toTrash.executeCpu * 1e6 / std::max(1, count));
            minimalCpus.push_back(minimalCpu * 1e6 / std::max(1, count));
        }
        if (trashOnly) continue;

        files = makeFiles(home, count);
        if (synced) settle(home);
        fs::remove(work + "/audit.jsonl");
        const Run permanent = cleanup(work, home, files, RemovalMode::permanent);
        fs::remove_all(home + "/junk");
        files = makeFiles(home, count);
        if (synced) settle(home);
        const long long rmDiscardsBefore = discardsSoFar(work);
        const auto t = Clock::now();
        const bool rmOk = run({"/usr/bin/rm", "-r", "--", home + "/junk"});
        const double rmSeconds = secondsSince(t);
        const long long rmDiscards = discardsSoFar(work) - rmDiscardsBefore;
        fs::remove(work + "/audit.jsonl");
        std::printf("run %d, load %s: for good: plan %.2f s, run %.2f s (%zu done); rm -r of the same tree %.2f s%s; "
                    "run / rm %.2f; discards meanwhile: run %lld, rm %lld\n",
                    round, loadAverage().c_str(), permanent.planSeconds, permanent.executeSeconds, permanent.done,
                    rmSeconds, rmOk ? "" : " (failed)", permanent.executeSeconds / rmSeconds, permanent.discards, rmDiscards);
        goodRuns.push_back(permanent.executeSeconds);
        rmRuns.push_back(rmSeconds);
        goodRatios.push_back(permanent.executeSeconds / rmSeconds);
        if (permanent.discards >= 0 && rmDiscards >= 0 && std::max(permanent.discards, rmDiscards) < count / 10) {
            unwrittenGoodRuns.push_back(permanent.executeSeconds);
            unwrittenRmRuns.push_back(rmSeconds);
            unwrittenGoodRatios.push_back(permanent.executeSeconds / rmSeconds);
        }
    }

    std::printf("cleanup_speed_bench: %d files in folders of %d%s, %d run%s, medians, load average %s at the end\n",
                count, std::min(count, filesPerFolder), synced ? ", each tree written out before it is removed" : "", runs,
                runs == 1 ? "" : "s", loadAverage().c_str());
    if (!forGoodOnly) {
        std::printf("to the Trash: run %.2f s; %s of the same files %.2f s; run / plain %.2f\n", median(trashRuns),
                    plainName, median(plainRuns), median(trashRatios));
        std::printf("to the Trash: run %.2f s; mv into Trash/files %.2f s; run / mv %.2f\n", median(trashRuns),
                    median(mvRuns), median(mvRatios));
        std::printf("to the Trash: run %.2f s; minimal rename + .trashinfo %.2f s; run / minimal %.2f (target at most 1.20)\n"
                    "  (sync policy, ours and the minimal one's alike: no fsync of a .trashinfo nor of a rename; our run "
                    "also syncs its audit log once per group of up to 1,024 items)\n",
                    median(trashRuns), median(minimalRuns), median(minimalRatios));
        std::printf("to the Trash: CPU per item (every thread): run %.1f us, minimal %.1f us\n", median(trashCpu),
                    median(minimalCpus));
    }
    if (!trashOnly) std::printf("for good:     run %.2f s; rm -r of the same tree %.2f s; run / rm %.2f\n", median(goodRuns),
                median(rmRuns), median(goodRatios));
    if (!trashOnly && !synced)
        std::printf("for good, the %zu rounds without discards for a tenth of the files (neither removal met written-out "
                    "files): run %.2f s; rm -r %.2f s; run / rm %.2f\n",
                    unwrittenGoodRuns.size(), median(unwrittenGoodRuns), median(unwrittenRmRuns), median(unwrittenGoodRatios));
    fs::remove_all(work);
    return 0;
}

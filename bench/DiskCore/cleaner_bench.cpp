// Cleaner speed: the /proc open-file check for one path, the running-applications list, planning 1,000
// selected items (with the system checks and with no-op checks) and carrying them out.
// Usage: cleaner_bench WORK_FOLDER [ITEMS]   (everything, the Trash included, stays inside WORK_FOLDER)
#include "audit/AuditLog.h"
#include "BenchRules.h"
#include "rules/Classifier.h"
#include "cleanup/Cleaner.h"
#include "scan/DiskScanner.h"
#include "index/Index.h"
#include "platform/ProcessTable.h"
#include "util/UtcDate.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double msSince(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

// Times of repeated runs in milliseconds. Both methods need at least one value. The median sorts
// in place, so the order of the runs is lost, and for an even count it takes the upper middle: of
// 30 values, the 16th smallest.
struct Figures {
    std::vector<double> ms;
    double median() { std::sort(ms.begin(), ms.end()); return ms[ms.size() / 2]; }
    double max() { return *std::max_element(ms.begin(), ms.end()); }
};

// Keeps the time of every run, with no warm-up left out, so a slow first run shows in the maximum
// while the median hardly moves.
template <typename F>
Figures repeat(int times, F&& f) {
    Figures fig;
    for (int i = 0; i < times; ++i) {
        auto t = Clock::now();
        f();
        fig.ms.push_back(msSince(t));
    }
    return fig;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: cleaner_bench WORK_FOLDER [ITEMS]\n");
        return 2;
    }
    // Made absolute once, because the index, the child's command and the environment variables all
    // build on this path.
    const std::string work = fs::absolute(argv[1]).string();
    const int items = argc > 2 ? std::atoi(argv[2]) : 1000;
    const std::string home = work + "/home";
    // Wipes whatever the folder given on the command line holds, and the end of main() does so
    // again, so it must be a folder kept for this benchmark.
    fs::remove_all(work);
    fs::create_directories(home);
    // The Trash and the data folder live inside the work folder, never in the real home.
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    fs::create_directories(home + "/.local/share/Tindlewick");

    for (int i = 0; i < items; ++i) {
        // Spreads the files over 20 folders, so 1,000 items make 50 per folder. The later loops
        // that look the files up or make them again repeat this path formula; all of them must
        // change together.
        const std::string dir = home + "/junk/d" + std::to_string(i % 20);
        fs::create_directories(dir);
        std::ofstream(dir + "/f" + std::to_string(i) + ".bin") << std::string(100, 'x');
    }
    // Item 0 falls in d0 because 0 % 20 is 0, so this file exists as soon as there is one item.
    const std::string held = home + "/junk/d0/f0.bin";

    // A child that holds one of the files open for the whole run.
    const std::string holdCommand = "exec 3<'" + held + "'; exec sleep 600";
    // The first exec in the command opens the file as descriptor 3 of the shell, and the second
    // replaces the shell with sleep, which inherits it. The process id therefore stays the one
    // spawned, and killing it at the end ends the holder itself. The argument list must close with
    // a null pointer.
    std::vector<char*> childArgv{const_cast<char*>("/bin/sh"), const_cast<char*>("-c"),
                                 const_cast<char*>(holdCommand.c_str()), nullptr};
    pid_t child = 0;
    ::posix_spawn(&child, "/bin/sh", nullptr, nullptr, childArgv.data(), environ);
    // The spawn returns before the shell has opened the file; without the pause the first
    // open-file check could run too early to find it.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    // Held in memory, so the figures below contain no disk writes of the index.
    auto index = Index::createInMemory();
    ScanOptions options;
    options.root = home;
    DiskScanner(options, index).run();

    const std::vector<Rule> rules = benchRules();
    auto classifier = std::make_shared<const Classifier>(rules, home);
    // Lies beside home rather than in it, so the second scan further down does not pick up the
    // log.
    auto audit = std::make_shared<AuditLog>(work + "/audit.jsonl");

    std::vector<EntryInfo> selection;
    // A path the index does not know is skipped, so the selection can be shorter than the number
    // of items; the figures printed later use its real size.
    for (int i = 0; i < items; ++i)
        if (auto id = index->resolve(home + "/junk/d" + std::to_string(i % 20) + "/f" + std::to_string(i) + ".bin"))
            selection.push_back(*index->entry(*id));

    auto reading = ProcessTable::readFiles();
    size_t processes = reading.processes.size(), paths = 0;
    // A path held by two processes counts twice in this sum.
    for (const auto& p : reading.processes) paths += p.paths.size();
    std::printf("cleaner_bench: %zu processes of this user holding %zu paths (fds, executables, mapped files)\n",
                processes, paths);

    OpenFileResult found;
    // Asks about the folder, although the child holds a file two levels below it; the next check
    // names that file directly. Each run overwrites the result, so the text shows the last one.
    Figures open = repeat(30, [&] { found = ProcessTable::openFileUsers(home + "/junk"); });
    std::printf("open-file check, one folder:     median %.2f ms, max %.2f ms (30 runs; found %s)\n", open.median(),
                open.max(), found.users.empty() ? "nobody" : found.users[0].c_str());
    Figures openFile = repeat(30, [&] { found = ProcessTable::openFileUsers(held); });
    std::printf("open-file check, one file:       median %.2f ms, max %.2f ms (30 runs)\n", openFile.median(),
                openFile.max());
    Figures apps = repeat(30, [] { ProcessTable::runningApps(); });
    std::printf("running applications:            median %.2f ms, max %.2f ms (30 runs)\n", apps.median(), apps.max());

    Cleaner system(index, classifier, home, audit, Cleaner::defaultIsAppRunning, Cleaner::defaultRunningApps,
                   Cleaner::defaultOpenFileUsers, Cleaner::defaultRunCommand);
    // Shares the index, classifier and audit log with the cleaner above but answers "nothing
    // running, nothing open" at once. The difference between the two plan times is thus the price
    // of the system checks.
    Cleaner quiet(
        index, classifier, home, audit, [](const std::string&) { return false; },
        [] { return std::vector<RunningApp>{}; }, [](const std::string&) { return OpenFileResult{}; },
        Cleaner::defaultRunCommand);

    // Two hours ahead of the real clock, so that files made moments ago count as about two hours
    // old when the plan is made.
    const double later = UtcDate::now() + 7200;
    CleanupPlan plan;
    // The plan of the last of the three runs is kept, and both the dry run and the real run below
    // carry it out.
    Figures planSystem = repeat(3, [&] { plan = system.plan(selection, later); });
    std::printf("plan %zu items, system checks:  median %.1f ms (3 runs; %zu planned, %zu blocked%s%s)\n",
                selection.size(), planSystem.median(), plan.items.size(), plan.blocked.size(),
                plan.blocked.empty() ? "" : ": ", plan.blocked.empty() ? "" : plan.blocked[0].reason.c_str());
    Figures planQuiet = repeat(3, [&] { quiet.plan(selection, later); });
    std::printf("plan %zu items, no-op checks:   median %.1f ms (3 runs)\n", selection.size(), planQuiet.median());

    auto t = Clock::now();
    // Goes before the real run, since a dry run leaves the files where they are and the same plan
    // can then be used again.
    CleanupReport dry = system.execute(plan, RemovalMode::trash, true);
    const double dryMs = msSince(t);
    // The lower bound of 1 avoids a division by zero when the plan came out empty; the same guard
    // is used for the later figures.
    std::printf("execute %zu items, dry run:     %.1f ms (%.2f ms per item: each is checked again, /proc read afresh)\n",
                dry.outcomes.size(), dryMs, dryMs / std::max<size_t>(1, dry.outcomes.size()));
    t = Clock::now();
    CleanupReport report = system.execute(plan, RemovalMode::trash, false);
    const double trashMs = msSince(t);
    size_t done = 0;
    // Adds 1 for each item that was really carried out, so failed ones show as a gap to the number
    // of outcomes.
    for (const auto& o : report.outcomes) done += o.status.isDone();
    std::printf("execute %zu items to the Trash: %.1f ms (%zu done, %.2f ms per item)\n", report.outcomes.size(),
                trashMs, done, trashMs / std::max<size_t>(1, report.outcomes.size()));

    // The removal itself: the same files made again, planned and carried out with no-op checks, so the
    // figure is the cost of the moves (the Trash's bookkeeping, the index and the audit log).
    for (int i = 0; i < items; ++i)
        std::ofstream(home + "/junk/d" + std::to_string(i % 20) + "/f" + std::to_string(i) + ".bin") << std::string(100, 'x');
    // The first index describes the files already moved away, so the new ones need a scan of their
    // own. A file that stayed behind was simply overwritten in the loop above, which brings the
    // set back to full size.
    auto fresh = Index::createInMemory();
    DiskScanner(options, fresh).run();
    std::vector<EntryInfo> again;
    for (int i = 0; i < items; ++i)
        if (auto id = fresh->resolve(home + "/junk/d" + std::to_string(i % 20) + "/f" + std::to_string(i) + ".bin"))
            again.push_back(*fresh->entry(*id));
    // A cleaner works on the index it was built with, hence a third one instead of reusing the
    // quiet one above.
    Cleaner quietFresh(
        fresh, classifier, home, audit, [](const std::string&) { return false; },
        [] { return std::vector<RunningApp>{}; }, [](const std::string&) { return OpenFileResult{}; },
        Cleaner::defaultRunCommand);
    // Planned before the clock is restarted, so the last figure holds the execution alone.
    CleanupPlan quietPlan = quietFresh.plan(again, later);
    t = Clock::now();
    CleanupReport moved = quietFresh.execute(quietPlan, RemovalMode::trash, false);
    const double movedMs = msSince(t);
    done = 0;
    for (const auto& o : moved.outcomes) done += o.status.isDone();
    std::printf("execute %zu items to the Trash, no-op checks: %.1f ms (%zu done, %.3f ms per item)\n",
                moved.outcomes.size(), movedMs, done, movedMs / std::max<size_t>(1, moved.outcomes.size()));

    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // Takes the remade files, the Trash and the audit log with it, after the child has been killed
    // and reaped.
    fs::remove_all(work);
    return 0;
}

// Speed of the audit log at the size of a heavy user's history: reading a 100,000-line log, and the
// restorable check the main program repeats every few seconds.
// Usage: audit_bench <scratch folder> [lines] [items in the Trash]
#include "AuditLog.h"
#include "UtcDate.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Uses steady_clock, which does not jump when the system time is changed, so the difference can't
// come out negative. The result is in fractional milliseconds.
double millis(const std::function<void()>& f) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// The median of `runs` timings.
double median(int runs, const std::function<void()>& f) {
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) t.push_back(millis(f));
    std::sort(t.begin(), t.end());
    // With 5 runs this picks index 2 and with 9 runs index 4, the middle of the sorted list; an
    // even count would give the upper of the two middle values. At least one run is needed.
    return t[t.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <scratch folder> [lines] [items in the Trash]\n", argv[0]);
        return 2;
    }
    const std::string root = argv[1];
    const size_t lines = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 100000;
    const size_t present = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 1000;
    // The scratch folder is deleted with everything in it, here and again at the end, so it must
    // not hold anything worth keeping. Starting empty also keeps the items of an earlier run out
    // of the counts.
    fs::remove_all(root);
    const std::string trash = root + "/.Trash-" + std::to_string(::getuid());
    fs::create_directories(trash + "/files");
    fs::create_directories(trash + "/info");

    // Clean records of items moved to the Trash; `present` of them are still there. One in ten batches
    // was undone later, so restore records are mixed in.
    const std::string logPath = root + "/audit.jsonl";
    {
        // The stream lives only in this block, so the log is flushed and closed before its size is
        // taken and it is read back.
        std::ofstream out(logPath, std::ios::binary);
        Uuid batch = Uuid::random();
        std::vector<AuditRecord> undo;
        for (size_t i = 0; i < lines; ++i) {
            if (i % 20 == 0) batch = Uuid::random();
            AuditRecord r;
            r.id = Uuid::random();
            r.batch = batch;
            r.date = 1780000000 + static_cast<double>(i);
            r.kind = "clean";
            r.path = "/home/someone/.cache/some-application/cache-folder/item-" + std::to_string(i);
            r.bytes = 4096 * (i % 97 + 1);
            r.method = "trash";
            r.ruleID = "app-caches";
            r.tier = "safe";
            r.status = "done";
            const std::string name = "item-" + std::to_string(i);
            r.trashedTo = trash + "/files/" + name;
            // With the defaults the step is 100000 / 1000 = 100, so items 0, 100, up to 99900 get
            // a real file. When `present` is 0, max() keeps the divisor at 1 and the second test
            // turns item 0 away.
            if (i % (lines / std::max<size_t>(present, 1)) == 0 && i / (lines / std::max<size_t>(present, 1)) < present) {
                // Both streams are temporaries that close at the end of their statement, so the
                // item is on disk before its inode is looked up below.
                std::ofstream(*r.trashedTo) << "x";
                std::ofstream(trash + "/info/" + name + ".trashinfo") << "[Trash Info]\nPath=" << r.path
                                                                       << "\nDeletionDate=2026-01-01T00:00:00\n";
                r.trashedInode = AuditLog::inode(*r.trashedTo);
            } else {
                // There is no file behind this record, so it gets a number of its own instead of a
                // real inode.
                r.trashedInode = 1000000 + i;
            }
            if (i % 200 == 1) {
                // Copied after trashedTo is set, so the restore record keeps the batch, date and
                // paths of the record it undoes and points back to it by id.
                AuditRecord u = r;
                u.id = Uuid::random();
                u.kind = u.method = "restore";
                u.restoredRecord = r.id;
                u.trashedInode.reset();
                undo.push_back(u);
            }
            out << r.toJsonLine().value() << '\n';
            // Restore records wait until ten are gathered, so each lands after the clean record it
            // undoes: those for items 1, 201, up to 1801 are written right after item 1801. The
            // last pass writes what is left.
            if (undo.size() == 10 || i + 1 == lines) {
                for (const auto& u : undo) out << u.toJsonLine().value() << '\n';
                undo.clear();
            }
        }
    }
    const auto bytes = fs::file_size(logPath);
    // A Trash folder that changed within the last two seconds is listed on every call; measure the
    // steady state the periodic refresh sees.
    ::sleep(3);

    // Reading from scratch: each run reads a fresh copy, so nothing is cached.
    int copy = 0;
    // Each timing also covers copying the file and building the AuditLog, not the decoding alone.
    double cold = median(5, [&] {
        const std::string p = root + "/copy-" + std::to_string(copy++) + ".jsonl";
        fs::copy_file(logPath, p);
        AuditLog log(p);
        if (log.records().empty()) std::abort();
    });
    // This one object serves the timings below, and their order matters: the first read has to
    // come before the repeated ones, and the same holds for restorable().
    AuditLog log(logPath);
    size_t count = 0;
    double first = millis([&] { count = log.records().size(); });
    double warmCopy = median(9, [&] { log.records(); });
    double warmVisit = median(9, [&] { size_t n = 0; log.forEachRecord([&](const AuditRecord&) { ++n; }); });
    double restorableFirst = millis([&] { log.restorable(); });
    size_t restorable = 0;
    double restorableWarm = median(9, [&] { restorable = log.restorable().size(); });
    double restorableStandardWarm = median(9, [&] { AuditLog(logPath).restorable(); });

    // One more cleanup appended: only the new lines are decoded.
    std::vector<AuditRecord> batch(10);
    // Each record is a batch of its own, and all ten name one Trash path that does not exist until
    // the file is created further down.
    for (auto& r : batch) {
        r.id = r.batch = Uuid::random();
        r.date = UtcDate::now();
        r.kind = "clean";
        r.path = "/home/someone/new";
        r.method = "trash";
        r.tier = "safe";
        r.status = "done";
        r.trashedTo = trash + "/files/new";
    }
    double appendTime = millis([&] { log.append(batch); });
    double restorableAfterTrashChange = 0;
    double afterAppend = millis([&] { log.records(); });
    double restorableAfterAppend = millis([&] { log.restorable(); });
    // Creating the file changes the Trash folder while the log stays as it was, so the next call
    // is timed against a folder that has just been modified.
    std::ofstream(trash + "/files/new") << "y";
    restorableAfterTrashChange = millis([&] { log.restorable(); });

    // By default lines / 200 adds the 500 restore records, giving 100500 lines. The size was taken
    // before the append, so the ten new records are in neither figure.
    std::printf("audit log: %zu lines (%zu records read), %.1f MB, %zu items still in the Trash, %zu restorable\n",
                lines + lines / 200, count, static_cast<double>(bytes) / 1e6, present, restorable);
    std::printf("  records(), nothing cached (median of 5):      %8.1f ms\n", cold);
    std::printf("  records(), first read of this file:           %8.1f ms\n", first);
    std::printf("  records(), file unchanged (copy of the list): %8.1f ms\n", warmCopy);
    std::printf("  forEachRecord(), file unchanged:              %8.1f ms\n", warmVisit);
    std::printf("  restorable(), first call:                     %8.1f ms\n", restorableFirst);
    std::printf("  restorable(), file unchanged:                 %8.1f ms\n", restorableWarm);
    std::printf("  restorable() on a new object (as standard):   %8.1f ms\n", restorableStandardWarm);
    std::printf("  append() of a 10-record batch:                %8.2f ms\n", appendTime);
    std::printf("  records() after that append:                  %8.1f ms\n", afterAppend);
    std::printf("  restorable() after that append:               %8.1f ms\n", restorableAfterAppend);
    std::printf("  restorable() right after the Trash changed:   %8.1f ms\n", restorableAfterTrashChange);
    fs::remove_all(root);
    return 0;
}

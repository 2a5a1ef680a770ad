// Speed of the audit log at the size of a heavy user's history: reading a 100,000-line log, and the
// restorable check the main program repeats every few seconds.
// Usage: audit_bench <scratch folder> [lines] [items in the Trash] [keep-heap]
// With "keep-heap" the allocator keeps freed memory instead of giving it back to the system, so the
// figures show the code's own cost apart from the first touch of fresh memory (which some virtual
// machines make very slow).
#include "HeavyAuditLog.h"
#include "audit/AuditLog.h"
#include "util/UtcDate.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <malloc.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Wall-clock time and this thread's processor time, in milliseconds. On a busy machine the second
// tells what the code costs when it gets a processor.
struct Timing {
    double wall = 0;
    double cpu = 0;
};

double cpuNow() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

Timing millis(const std::function<void()>& f) {
    auto t0 = std::chrono::steady_clock::now();
    double c0 = cpuNow();
    f();
    return {std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count(), cpuNow() - c0};
}

// The run with the median wall time of `runs`.
Timing median(int runs, const std::function<void()>& f) {
    std::vector<Timing> t;
    for (int i = 0; i < runs; ++i) t.push_back(millis(f));
    std::sort(t.begin(), t.end(), [](const Timing& a, const Timing& b) { return a.wall < b.wall; });
    return t[t.size() / 2];
}

std::string localDate(double secondsSince1970) {
    const time_t t = static_cast<time_t>(secondsSince1970);
    std::tm tm{};
    ::localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
    return buf;
}

// Changes both parts of a Trash folder, as a cleanup that just moved items there does: the listing and
// every information file are read afresh.
void touchTrash(const std::string& trash) {
    for (const char* part : {"/files/", "/info/"}) {
        const std::string p = trash + part + "touch";
        std::ofstream(p) << "";
        fs::remove(p);
    }
}

void show(const char* what, Timing t) { std::printf("  %-46s %8.2f ms wall %8.2f ms cpu\n", what, t.wall, t.cpu); }

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <scratch folder> [lines] [items in the Trash]\n", argv[0]);
        return 2;
    }
    const std::string root = argv[1];
    const size_t lines = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 100000;
    const size_t present = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 1000;
    const bool keepHeap = argc > 4 && std::string(argv[4]) == "keep-heap";
    if (keepHeap) {
        ::mallopt(M_MMAP_MAX, 0);
        ::mallopt(M_TRIM_THRESHOLD, 1 << 30);
    }
    fs::remove_all(root);
    const std::string trash = root + "/.Trash-" + std::to_string(::getuid());
    fs::create_directories(trash + "/files");
    fs::create_directories(trash + "/info");

    // Clean records of items moved to the Trash; `present` of them are still there. One in ten batches
    // was undone later, so restore records are mixed in.
    const std::string logPath = root + "/audit.jsonl";
    {
        const size_t step = lines / std::max<size_t>(present, 1);
        std::ofstream(logPath, std::ios::binary) << heavyAuditLog(lines, trash + "/files", [&](size_t i, AuditRecord& r) {
            if (i % step != 0 || i / step >= present) return;
            const std::string name = "item-" + std::to_string(i);
            std::ofstream(*r.trashedTo) << "x";
            // The information file as the Trash writes it: the record's path, trashed at the record's date.
            std::ofstream(trash + "/info/" + name + ".trashinfo") << "[Trash Info]\nPath=" << r.path
                                                                   << "\nDeletionDate=" << localDate(r.date) << "\n";
            r.trashedInode = AuditLog::inode(*r.trashedTo);
        });
    }
    const auto bytes = fs::file_size(logPath);
    // Right after a cleanup: both parts of the Trash folder changed a moment ago (the log itself is read
    // once before, so only the Trash's cost is measured). Its information files were written while the log
    // was made, each with its own date.
    Timing restorableFresh;
    {
        AuditLog log(logPath);
        log.restorable();
        restorableFresh = median(5, [&] {
            touchTrash(trash);
            log.restorable();
        });
    }
    // A Trash folder that changed a moment ago is listed on every call; measure the
    // steady state the periodic refresh sees.
    ::sleep(3);

    // Reading from scratch: each run reads a fresh copy, so nothing is cached.
    int copy = 0;
    Timing cold = median(5, [&] {
        const std::string p = root + "/copy-" + std::to_string(copy++) + ".jsonl";
        fs::copy_file(logPath, p);
        AuditLog log(p);
        if (log.records().empty()) std::abort();
    });
    AuditLog log(logPath);
    size_t count = 0;
    Timing first = millis([&] { count = log.records().size(); });
    Timing warmCopy = median(9, [&] { log.records(); });
    Timing warmVisit = median(9, [&] { size_t n = 0; log.forEachRecord([&](const AuditRecord&) { ++n; }); });
    Timing restorableFirst = millis([&] { log.restorable(); });
    size_t restorable = 0;
    Timing restorableWarm = median(9, [&] { restorable = log.restorable().size(); });
    Timing restorableStandardWarm = median(9, [&] { AuditLog(logPath).restorable(); });

    // One more cleanup appended: only the new lines are decoded.
    std::vector<AuditRecord> batch(10);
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
    Timing appendTime = millis([&] { log.append(batch); });
    Timing restorableAfterTrashChange;
    Timing afterAppend = millis([&] { log.records(); });
    Timing restorableAfterAppend = millis([&] { log.restorable(); });
    std::ofstream(trash + "/files/new") << "y";
    restorableAfterTrashChange = millis([&] { log.restorable(); });
    // A cleanup just moved something to the Trash that already held the older items.
    Timing restorableOlderItems = median(5, [&] {
        touchTrash(trash);
        log.restorable();
    });

    std::printf("audit log: %zu lines (%zu records read), %.1f MB, %zu items still in the Trash, %zu restorable%s\n",
                lines + lines / 200, count, static_cast<double>(bytes) / 1e6, present, restorable,
                keepHeap ? "; freed memory kept" : "");
    show("records(), nothing cached (median of 5)", cold);
    show("records(), first read of this file", first);
    show("records(), file unchanged (a copy)", warmCopy);
    show("forEachRecord(), file unchanged", warmVisit);
    show("restorable(), first call", restorableFirst);
    show("restorable(), file unchanged (median of 9)", restorableWarm);
    show("restorable() on a new object, as standard()", restorableStandardWarm);
    show("append() of a 10-record batch", appendTime);
    show("records() after that append", afterAppend);
    show("restorable() after that append", restorableAfterAppend);
    show("restorable() right after the Trash changed", restorableAfterTrashChange);
    show("restorable(), Trash folders just changed (median of 5)", restorableFresh);
    show("  the same, its items trashed over 2 s before", restorableOlderItems);
    fs::remove_all(root);
    return 0;
}

// scan_bench ROOT INDEX_PATH: the resilient scan of ROOT (default exclusions, three parallel levels)
// into INDEX_PATH, as the program runs it. Progress goes to stderr; stdout gets the summary and one last
// line "entries=N bytes=B seconds=S" for scripts.
// scan_bench --walk ROOT: the bare walk for comparison: every folder read with the same bulk reader
// (getdents64 + statx) on all cores, mount points not entered, nothing kept but a count.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <exception>
#include <mutex>
#include <string>
#include <unistd.h>

#include "platform/BulkDir.h"
#include "platform/HeapSettings.h"
#include "scan/DiskScanner.h"

#include <tbb/task_group.h>

namespace {

struct BareWalk {
    tbb::task_group group;
    std::atomic<uint64_t> entries{1};

    void walk(std::string path) {
        BulkDir::Result read = BulkDir::read(path);
        entries.fetch_add(read.entries.size(), std::memory_order_relaxed);
        for (RawEntry& e : read.entries) {
            if (e.type != RawEntry::typeDirectory || e.isMountPoint) continue;
            std::string child = path == "/" ? "/" + e.name : path + "/" + e.name;
            group.run([this, child = std::move(child)] { walk(child); });
        }
    }
};

int bareWalk(const std::string& root) {
    const auto start = std::chrono::steady_clock::now();
    BareWalk w;
    w.group.run([&] { w.walk(root); });
    w.group.wait();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("entries=%llu seconds=%.3f\n", static_cast<unsigned long long>(w.entries.load()), seconds);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--walk") return bareWalk(argv[2]);
    if (argc != 3) {
        std::fprintf(stderr, "usage: scan_bench ROOT INDEX_PATH | scan_bench --walk ROOT\n");
        return 2;
    }
    // Set up as the programs set it up (the bare walk keeps the allocator's defaults).
    HeapSettings::applyAtStart();
    ScanOptions options;
    options.root = argv[1];
    options.excluded = ScanOptions::defaultExcluded();
    options.parallelDepth = 3;

    const bool tty = ::isatty(2);
    std::mutex printLock;
    auto lastPrint = std::chrono::steady_clock::now() - std::chrono::seconds(1);
    auto onProgress = [&](const ScanProgress& p) {
        std::lock_guard guard(printLock);
        auto now = std::chrono::steady_clock::now();
        if (now - lastPrint < std::chrono::milliseconds(tty ? 100 : 2000)) return;
        lastPrint = now;
        std::fprintf(stderr, "%s%llu files, %llu folders, %.2f GB%s", tty ? "\r" : "",
                     static_cast<unsigned long long>(p.files), static_cast<unsigned long long>(p.directories),
                     static_cast<double>(p.bytes) / 1e9, tty ? "   " : "\n");
    };

    const auto start = std::chrono::steady_clock::now();
    try {
        // SCAN_BENCH_KEPT_MIB sets how many MiB of encoded rows the page writer keeps in memory before it
        // writes them to its temporary file (for trying other limits side by side; unset: the program's own).
        DiskScanner::Environment environment;
        if (const char* kept = std::getenv("SCAN_BENCH_KEPT_MIB"))
            environment.prepareOnDiskIndex = [mib = std::strtoull(kept, nullptr, 10)](Index& index) {
                index.limitRowsInMemory(mib << 20);
            };
        ScanResult result = DiskScanner::scanResilient(options, argv[2], onProgress, environment);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (tty) std::fprintf(stderr, "\n");
        const ScanSummary& s = result.summary;
        std::printf("root %s: %llu entries, %.2f GB counted, %llu unreadable folders\n", s.root.c_str(),
                    static_cast<unsigned long long>(s.entryCount), static_cast<double>(s.totalAlloc) / 1e9,
                    static_cast<unsigned long long>(s.errorCount));
        std::printf("volume: %.2f GB total, %.2f GB free\n", static_cast<double>(s.volumeTotal) / 1e9,
                    static_cast<double>(s.volumeFree) / 1e9);
        std::printf("index: %s\n", result.savedToDisk ? argv[2] : "kept in memory (not saved)");
        std::printf("entries=%llu bytes=%llu seconds=%.3f\n", static_cast<unsigned long long>(s.entryCount),
                    static_cast<unsigned long long>(s.totalAlloc), seconds);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "\nscan_bench: %s\n", e.what());
        return 1;
    }
}

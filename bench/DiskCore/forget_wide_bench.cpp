// Taking a wide folder's files out of the index, as a removal run for good does: FILES files (default
// 200,000) made in one folder and scanned, then forgotten in batches of BATCH (default 4,096) through
// forgetCheckedAll with their known ids. Prints the time and CPU time per item, and checks the totals.
// Usage: forget_wide_bench WORK_FOLDER [FILES] [BATCH] [--rounds N]
#include "index/Index.h"
#include "scan/DiskScanner.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <numeric>
#include <fcntl.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {
double cpuSeconds() {
    rusage use{};
    ::getrusage(RUSAGE_SELF, &use);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return seconds(use.ru_utime) + seconds(use.ru_stime);
}
// With TINDLEWICK_BENCH_PERF_CTL naming the control FIFO of a `perf record --control=fifo:...` started
// disabled (-D -1), the profile covers the forgetting only.
void perfControl(const char* command) {
    static const int fd = [] {
        const char* fifo = std::getenv("TINDLEWICK_BENCH_PERF_CTL");
        return fifo ? ::open(fifo, O_WRONLY | O_CLOEXEC) : -1;
    }();
    if (fd >= 0 && ::write(fd, command, std::strlen(command)) < 0) std::fprintf(stderr, "forget_wide_bench: perf control failed\n");
}
} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: forget_wide_bench WORK_FOLDER [FILES] [BATCH] [--rounds N]\n");
        return 2;
    }
    const std::string work = fs::absolute(argv[1]).string();
    const int count = argc > 2 ? std::atoi(argv[2]) : 200000;
    const size_t batch = argc > 3 ? static_cast<size_t>(std::atol(argv[3])) : 4096;
    int rounds = 1;
    for (int i = 4; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--rounds") rounds = std::max(1, std::atoi(argv[i + 1]));
    const std::string home = work + "/home";
    fs::remove_all(work);
    fs::create_directories(home + "/junk/wide");
    std::vector<std::string> files;
    for (int i = 0; i < count; ++i) {
        files.push_back(home + "/junk/wide/f" + std::to_string(i) + ".bin");
        std::ofstream(files.back()) << "0123456789";
    }
    const std::string indexPath = work + "/scan.sqlite";
    for (int round = 1; round <= rounds; ++round) {
        ScanOptions options;
        options.root = home;
        DiskScanner::scanResilient(options, indexPath);
        auto index = Index::open(indexPath, false);
        std::vector<std::optional<int64_t>> ids = index->resolveAll(files);
        // (in the order of their rows, as a run takes a wide folder's items)
        std::vector<size_t> order(files.size());
        std::iota(order.begin(), order.end(), size_t{0});
        std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return ids[a] < ids[b]; });
        std::vector<std::string> sortedFiles;
        std::vector<std::optional<int64_t>> sortedIds;
        for (size_t i : order) {
            sortedFiles.push_back(files[i]);
            sortedIds.push_back(ids[i]);
        }
        files = std::move(sortedFiles);
        ids = std::move(sortedIds);
        const auto before = index->entry(*index->resolve(home));
        const auto t = Clock::now();
        const double cpu = cpuSeconds();
        perfControl("enable\n");
        size_t removed = 0;
        for (size_t at = 0; at < files.size(); at += batch) {
            const size_t end = std::min(files.size(), at + batch);
            std::vector<std::string> paths(files.begin() + static_cast<std::ptrdiff_t>(at), files.begin() + static_cast<std::ptrdiff_t>(end));
            std::vector<std::optional<int64_t>> known(ids.begin() + static_cast<std::ptrdiff_t>(at), ids.begin() + static_cast<std::ptrdiff_t>(end));
            for (ForgetResult r : index->forgetCheckedAll(paths, known)) removed += r == ForgetResult::removed;
        }
        perfControl("disable\n");
        const double seconds = std::chrono::duration<double>(Clock::now() - t).count();
        const double used = cpuSeconds() - cpu;
        const auto after = index->entry(*index->resolve(home));
        std::printf("round %d: %zu forgotten in %.2f s (%.1f us an item, CPU %.1f us); home: %llu -> %llu files, "
                    "%llu -> %llu bytes\n",
                    round, removed, seconds, seconds * 1e6 / count, used * 1e6 / count,
                    static_cast<unsigned long long>(before->fileCount), static_cast<unsigned long long>(after->fileCount),
                    static_cast<unsigned long long>(before->totalAlloc), static_cast<unsigned long long>(after->totalAlloc));
        std::fflush(stdout);
    }
    fs::remove_all(work);
    return 0;
}

// Timings of the analyses over the index.
//
//   analyses_bench duplicates TREE INDEX     scan TREE (a real folder) into INDEX, then find its duplicates
//                                            once (TREE as the home folder, minBytes 0): one whole process,
//                                            timed from outside beside another duplicate finder
//   analyses_bench duplicates-from-index TREE INDEX
//                                            the same from the existing INDEX of TREE, without the scan
//   analyses_bench suggestions ENTRIES INDEX build a synthetic index of ENTRIES rows at INDEX, shaped like a
//                                            developer's disk, then time the suggestion walk (minBytes
//                                            50,000,000) with the built-in rules
//
// Prints "key value" lines that bench/analyses_bench.sh reads.
#include "rules/Classifier.h"
#include "scan/DiskScanner.h"
#include "index/Index.h"
#include "analysis/Suggester.h"
#include "platform/HeapSettings.h"
#include "util/UtcDate.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The process's peak resident memory so far, in MiB.
double peakMiB() {
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Children come after their parents, so one backward pass gives every folder its totals.
void sumUp(std::vector<Row>& rows) {
    for (size_t i = rows.size(); i-- > 1;) {
        Row& r = rows[i];
        Row& parent = rows[static_cast<size_t>(*r.parentID) - 1];
        parent.totalAlloc += r.totalAlloc;
        parent.fileCount += r.fileCount;
        if (r.kind != EntryKind::directory) parent.selfAlloc += r.allocSize;
    }
}

int duplicates(const std::string& tree, const std::string& indexPath, bool fromIndex) {
    std::string root = tree;
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    auto start = std::chrono::steady_clock::now();
    std::shared_ptr<Index> index;
    if (fromIndex) {
        index = Index::open(indexPath, true);
    } else {
        ScanOptions options;
        options.root = root;
        const ScanResult scan = DiskScanner::scanResilient(options, indexPath);
        std::printf("scan_seconds %.3f\nindex_entries %llu\nscan_peak_mib %.1f\n", seconds(start),
                    static_cast<unsigned long long>(scan.summary.entryCount), peakMiB());
        index = scan.index;
    }
    Suggester suggester(index, Classifier::standard(root, {}), root, {});
    int partial = 0, full = 0;
    start = std::chrono::steady_clock::now();
    const std::vector<DuplicateGroup> groups = suggester.duplicates(0, [&](const DuplicateStage& s) {
        if (s.kind == DuplicateStage::Kind::partialHash) partial = s.total;
        if (s.kind == DuplicateStage::Kind::fullHash) full = s.total;
    });
    std::printf("duplicates_seconds %.3f\npeak_mib %.1f\n", seconds(start), peakMiB());
    // The files the finder reads: every candidate of a repeated size once (its first block), and those
    // whose first blocks match once more in full.
    std::printf("files_compared_first_block %d\nfiles_compared_in_full %d\n", partial, full);
    uint64_t files = 0, wasted = 0;
    for (const auto& g : groups) {
        files += g.files.size();
        wasted += g.wastedBytes();
    }
    std::printf("groups %zu\nfiles_in_groups %llu\nwasted_bytes %llu\n", groups.size(),
                static_cast<unsigned long long>(files), static_cast<unsigned long long>(wasted));
    return 0;
}

// "f123.txt" (built with snprintf: GCC 12 warns falsely about std::string concatenations here).
std::string numbered(const char* prefix, size_t n, const std::string& suffix) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s%zu%s", prefix, n, suffix.c_str());
    return buf;
}

// A synthetic disk of `entries` rows under "/": system folders and one home folder full of projects,
// caches and downloads, with long-tailed file sizes.
std::shared_ptr<Index> syntheticIndex(size_t entries, const std::string& home, double now, const std::string& path) {
    std::mt19937_64 rnd(7415);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<Row> rows;
    rows.reserve(entries);
    auto add = [&](std::optional<int64_t> parent, std::string name, EntryKind kind, uint64_t bytes, double age) {
        Row r;
        r.id = static_cast<int64_t>(rows.size()) + 1;
        r.parentID = parent;
        r.name = std::move(name);
        r.kind = kind;
        if (kind != EntryKind::directory) {
            r.allocSize = r.rawAlloc = r.totalAlloc = bytes;
            r.logicalSize = bytes;
            r.fileCount = 1;
            r.nlink = 1;
        }
        r.mtime = r.atime = now - age * 86'400;
        rows.push_back(std::move(r));
        return rows.back().id;
    };
    const int64_t root = add(std::nullopt, "/", EntryKind::directory, 0, 10);
    std::vector<int64_t> dirs;
    for (const char* top : {"usr", "var", "opt", "srv"}) dirs.push_back(add(root, top, EntryKind::directory, 0, 100));
    const int64_t homeDir = add(root, "home", EntryKind::directory, 0, 100);
    const int64_t me = add(homeDir, home.substr(home.rfind('/') + 1), EntryKind::directory, 0, 100);
    for (const char* top : {".cache", "Downloads", "Documents", "projects", "Pictures", ".local", "Videos"})
        dirs.push_back(add(me, top, EntryKind::directory, 0, 50));
    const std::vector<std::string> special = {"node_modules", "target", "__pycache__", ".cache", "build",
                                              "venv", ".git", "Cache", "logs", "tmp", ".gradle", "dist"};
    const std::vector<std::string> extensions = {".txt", ".js", ".py", ".o", ".jpg", ".zip", ".json", ".mp4", ""};
    while (rows.size() < entries) {
        const int64_t parent = unit(rnd) < 0.7 ? dirs[dirs.size() - 1 - rnd() % std::min<size_t>(dirs.size(), 2000)]
                                               : dirs[rnd() % dirs.size()];
        const double age = std::pow(unit(rnd), 2.0) * 1500;
        if (unit(rnd) < 0.12) {
            const bool isSpecial = unit(rnd) < 0.05;
            dirs.push_back(add(parent, isSpecial ? special[rnd() % special.size()] : numbered("d", rows.size(), ""),
                               EntryKind::directory, 0, age));
            continue;
        }
        const double pareto = 1.0 / std::pow(1.0 - unit(rnd), 1.0 / 1.1);
        const uint64_t bytes = static_cast<uint64_t>(std::min(4096.0 * pareto, 8e9));
        add(parent, numbered("f", rows.size(), extensions[rnd() % extensions.size()]), EntryKind::file,
            bytes, age);
    }
    sumUp(rows);
    auto index = Index::create(path);
    index->append(std::move(rows));
    ScanSummary s;
    s.root = "/";
    s.started = now;
    index->finish(s);
    index.reset();
    return Index::open(path);
}

int suggestions(size_t entries, const std::string& path) {
    const std::string home = "/home/tindlewick-bench-user";
    const double now = UtcDate::now();
    auto start = std::chrono::steady_clock::now();
    auto index = syntheticIndex(entries, home, now, path);
    std::printf("index_seconds %.3f\nindex_entries %zu\n", seconds(start), entries);
    Suggester suggester(index, Classifier::standard(home, {}), home, {});
    SuggestionReport report = suggester.suggestions(50'000'000, now);  // warm-up
    std::vector<double> times;
    for (int i = 0; i < 5; ++i) {
        start = std::chrono::steady_clock::now();
        report = suggester.suggestions(50'000'000, now);
        times.push_back(seconds(start));
    }
    size_t items = 0;
    for (const auto& g : report.groups) items += g.items.size();
    std::printf("groups %zu\nsuggestions %zu\nsafe_bytes %llu\nreview_bytes %llu\n", report.groups.size(), items,
                static_cast<unsigned long long>(report.safeBytes), static_cast<unsigned long long>(report.reviewBytes));
    std::printf("suggestions_seconds_median %.3f\nsuggestions_seconds_max %.3f\n", median(times),
                *std::max_element(times.begin(), times.end()));
    // The same walk with no size floor: every folder not below a suggestion is opened and every child
    // classified (a stress figure; the program asks for 50,000,000).
    start = std::chrono::steady_clock::now();
    const SuggestionReport everything = suggester.suggestions(0, now);
    size_t allItems = 0;
    for (const auto& g : everything.groups) allItems += g.items.size();
    std::printf("suggestions_minbytes0_seconds %.3f\nsuggestions_minbytes0_items %zu\n", seconds(start), allItems);
    start = std::chrono::steady_clock::now();
    const auto old = suggester.largeOldFiles(50'000'000, 365, 100, now);
    std::printf("large_old_files %zu\nlarge_old_files_seconds %.3f\n", old.size(), seconds(start));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    HeapSettings::applyAtStart(); // as the programs do
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "duplicates" && argc == 4) return duplicates(argv[2], argv[3], false);
    if (mode == "duplicates-from-index" && argc == 4) return duplicates(argv[2], argv[3], true);
    if (mode == "suggestions" && argc == 4) return suggestions(static_cast<size_t>(std::atoll(argv[2])), argv[3]);
    std::fprintf(stderr, "usage: analyses_bench duplicates TREE INDEX | duplicates-from-index TREE INDEX | "
                         "suggestions ENTRIES INDEX\n");
    return 2;
}

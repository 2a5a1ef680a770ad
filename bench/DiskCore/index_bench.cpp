// Timed harness for the scan index: builds an index of about 1,000,000 rows shaped like a developer's
// disk (nested project folders, many small files, a few large ones, cache folders, repeated hard links)
// and times writing it and the queries the screens and the cleaner use most.
//
// usage: index_bench DB_PATH [ROWS]      (ROWS default 1000000; bench/index_bench.sh gives a fresh folder)
// The database is removed at the end unless INDEX_BENCH_KEEP is set.

#include "index/Index.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// CPU time of the whole process (all threads), milliseconds: steadier than wall time on a busy machine.
double cpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6;
}

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Node {
    int64_t parent;  // index into nodes, -1 for the root
    std::string name;
    bool folder;
    uint64_t alloc;
    uint64_t logical;
    bool hardlinkDup;
    std::vector<int64_t> children;
};

struct Tree {
    std::vector<Node> nodes;
    int64_t bigFolder = -1;           // one folder with 20,000 direct children
    std::vector<int64_t> victims;     // folders holding 10,000 entries each, for removal
};

uint64_t blocks(uint64_t bytes) { return (bytes + 4095) / 4096 * 4096; }

// Same seed, same tree.
Tree makeTree(size_t target) {
    std::mt19937_64 rnd(7415);
    std::uniform_real_distribution<double> uni(0, 1);
    const char* special[] = {"node_modules", "target", "__pycache__", ".cache", "build", "venv", ".git", "Library"};
    const char* exts[] = {".txt", ".js", ".py", ".o", ".jpg", ".zip", ".json", ""};
    Tree t;
    t.nodes.reserve(target + 16);
    t.nodes.push_back({-1, "/", true, 0, 0, false, {}});
    std::vector<int64_t> dirs = {0};
    // Folders made for the measurements are kept out of `dirs`, so the random part never grows them.
    auto add = [&](int64_t parent, std::string name, bool folder, uint64_t logical, bool dup, bool open = true) {
        int64_t id = static_cast<int64_t>(t.nodes.size());
        uint64_t alloc = folder || dup ? 0 : blocks(logical);
        t.nodes.push_back({parent, std::move(name), folder, alloc, logical, dup, {}});
        t.nodes[static_cast<size_t>(parent)].children.push_back(id);
        if (folder && open) dirs.push_back(id);
        return id;
    };
    auto fileSize = [&]() -> uint64_t {
        double r = uni(rnd);
        if (r < 0.005) return static_cast<uint64_t>(50'000'000 + uni(rnd) * 3'000'000'000.0);  // a few large ones
        return static_cast<uint64_t>(40.0 / std::pow(1.0 - uni(rnd), 1.0 / 1.2)) % 65536;     // Pareto, small
    };

    // Folders the benchmark needs: one large folder and five removal victims of 10,000 entries each.
    int64_t projects = add(0, "projects", true, 0, false, false);
    t.bigFolder = add(projects, "big-folder", true, 0, false, false);
    for (int i = 0; i < 20'000; ++i) add(t.bigFolder, "item" + std::to_string(i) + ".dat", false, fileSize(), false);
    for (int v = 0; v < 5; ++v) {
        int64_t victim = add(projects, "victim" + std::to_string(v), true, 0, false, false);
        t.victims.push_back(victim);
        int64_t sub = victim;
        for (int i = 0; i < 9'999; ++i) {
            if (i % 500 == 0) sub = add(victim, "pkg" + std::to_string(i / 500), true, 0, false, false);
            else add(sub, "mod" + std::to_string(i) + ".js", false, fileSize(), false);
        }
    }

    while (t.nodes.size() < target) {
        int64_t parent = uni(rnd) < 0.7 ? dirs[dirs.size() - 1 - static_cast<size_t>(uni(rnd) * std::min<size_t>(dirs.size(), 2000))]
                                        : dirs[static_cast<size_t>(uni(rnd) * dirs.size())];
        size_t n = t.nodes.size();
        if (uni(rnd) < 0.12) {
            char name[32];
            std::snprintf(name, sizeof name, "d%07zu", n);
            add(parent, uni(rnd) < 0.05 ? special[rnd() % 8] : name, true, 0, false);
            continue;
        }
        char name[32];
        std::snprintf(name, sizeof name, "f%07zu%s", n, exts[rnd() % 8]);
        bool dup = uni(rnd) < 0.01;
        add(parent, name, false, fileSize(), dup);
    }
    return t;
}

struct Sums {
    uint64_t total = 0, files = 0;
};

// Writes the tree the way the scanner does: ids given top-down, each folder's batch (its files, then
// itself) appended after all of its subfolders.
class Writer {
public:
    explicit Writer(const Tree& t) : t_(t), ids_(t.nodes.size()) {
        // Like the scanner: the root is 1, and a folder being expanded reserves one block of ids for all
        // of its children before its subfolders are walked (depth first).
        int64_t next = 1;
        ids_[0] = next++;
        std::vector<int64_t> stack = {0};
        while (!stack.empty()) {
            int64_t n = stack.back();
            stack.pop_back();
            const auto& kids = t.nodes[static_cast<size_t>(n)].children;
            for (int64_t c : kids) ids_[static_cast<size_t>(c)] = next++;
            for (auto it = kids.rbegin(); it != kids.rend(); ++it)
                if (t.nodes[static_cast<size_t>(*it)].folder) stack.push_back(*it);
        }
    }
    int64_t id(int64_t node) const { return ids_[static_cast<size_t>(node)]; }

    Sums write(int64_t n) {
        const Node& node = t_.nodes[static_cast<size_t>(n)];
        std::vector<Row> batch;
        Sums sums;
        uint64_t self = 0;
        for (int64_t c : node.children) {
            const Node& child = t_.nodes[static_cast<size_t>(c)];
            if (child.folder) {
                Sums s = write(c);
                sums.total += s.total;
                sums.files += s.files;
                continue;
            }
            Row r;
            r.id = id(c);
            r.parentID = id(n);
            r.name = child.name;
            r.kind = EntryKind::file;
            r.allocSize = child.alloc;
            r.logicalSize = child.logical;
            r.totalAlloc = child.alloc;
            r.fileCount = 1;
            r.mtime = 1'700'000'000 + static_cast<double>(c % 10'000'000);
            r.atime = r.mtime;
            r.uid = 1000;
            r.inode = static_cast<uint64_t>(c) * 7 + 11;
            r.nlink = child.hardlinkDup ? 2 : 1;
            r.isHardlinkDup = child.hardlinkDup;
            r.rawAlloc = blocks(child.logical);
            batch.push_back(std::move(r));
            self += child.alloc;
            sums.total += child.alloc;
            sums.files += 1;
        }
        Row f;
        f.id = id(n);
        if (node.parent >= 0) f.parentID = id(node.parent);
        f.name = node.name;
        f.kind = EntryKind::directory;
        f.totalAlloc = sums.total;
        f.fileCount = sums.files;
        f.selfAlloc = self;
        f.mtime = f.atime = 1'700'000'000;
        f.uid = 1000;
        f.inode = static_cast<uint64_t>(n) * 7 + 11;
        batch.push_back(std::move(f));
        batches.push_back(std::move(batch));
        return sums;
    }

    std::vector<std::vector<Row>> batches;  // one per folder, in the order the scanner appends them

private:
    const Tree& t_;
    std::vector<int64_t> ids_;
};

struct Figure {
    std::string what;
    double ms;
    double targetMs;
};

std::vector<Figure> figures;

void report(const std::string& what, double ms, double targetMs, const std::string& extra = "") {
    figures.push_back({what, ms, targetMs});
    std::printf("  %-52s %9.1f ms  (target < %.0f ms) %s%s\n", what.c_str(), ms, targetMs,
                ms < targetMs ? "ok" : "OVER", extra.c_str());
    std::fflush(stdout);
}

// Best of several runs: the figure a user sees once the file is in the page cache.
template <class F>
double bestOf(int runs, F&& f) {
    double best = 1e18;
    for (int i = 0; i < runs; ++i) {
        auto start = Clock::now();
        f();
        best = std::min(best, msSince(start));
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: index_bench DB_PATH [ROWS]\n");
        return 2;
    }
    std::string dbPath = argv[1];
    size_t rows = argc > 2 ? std::stoul(argv[2]) : 1'000'000;

    std::printf("index_bench: %zu rows, database %s\n", rows, dbPath.c_str());
    auto start = Clock::now();
    Tree tree = makeTree(rows);
    std::printf("  (tree of %zu entries synthesised in %.0f ms)\n", tree.nodes.size(), msSince(start));

    // The rows as the scanner would hand them over, built before the clock starts.
    Writer writer(tree);
    Sums sums = writer.write(0);
    ScanSummary summary;
    summary.root = "/";
    summary.started = 1'700'000'000;
    summary.entryCount = tree.nodes.size();
    summary.totalAlloc = sums.total;
    int64_t bigFolderID = writer.id(tree.bigFolder);
    std::vector<std::string> victimPaths;

    // The last pass writes a second file the way the scanner's writer thread does: groups of batches
    // written at once (write), committed every 50,000 rows.
    enum class Way { appendToFile, appendInMemory, writeToFile };
    for (Way way : {Way::appendToFile, Way::appendInMemory, Way::writeToFile}) {
        const bool inMemory = way == Way::appendInMemory;
        auto batches = writer.batches;  // copies: append may take them over
        auto index = inMemory ? Index::createInMemory() : Index::create(way == Way::writeToFile ? dbPath + "-w" : dbPath);
        start = Clock::now();
        double cpuStart = cpuMs();
        if (way == Way::writeToFile) {
            for (size_t i = 0; i < batches.size(); i += 16) {
                std::vector<std::vector<Row>> group;
                for (size_t j = i; j < std::min(batches.size(), i + 16); ++j) group.push_back(std::move(batches[j]));
                index->write(std::move(group));
            }
        } else {
            for (auto& batch : batches) index->append(std::move(batch));
        }
        double appendMs = msSince(start);
        index->finish(summary);
        double ms = msSince(start);
        double cpu = cpuMs() - cpuStart;
        char extra[128];
        std::snprintf(extra, sizeof extra, " (%.0f rows/s; appends %.0f ms, finish %.0f ms; CPU %.0f ms)",
                      static_cast<double>(tree.nodes.size()) / (ms / 1000.0), appendMs, ms - appendMs, cpu);
        report(std::string(way == Way::writeToFile ? "write" : "append") + " + finish, " +
                   std::to_string(tree.nodes.size()) + " rows " + (inMemory ? "in memory" : "to a file"),
               ms, 2000, extra);
        if (way == Way::writeToFile) {
            index.reset();
            std::filesystem::remove(dbPath + "-w");
        }
        if (way == Way::appendToFile)
            for (int64_t v : tree.victims) victimPaths.push_back(index->path(writer.id(v)));
    }
    // In use, removals come long after the scan, when the kernel has long written the new file out;
    // flush it now so the first removal's sync does not pay for the whole build.
    if (int fd = ::open(dbPath.c_str(), O_RDONLY); fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }

    // Queries and removals on the file reopened as the programs open it (SQLite's defaults).
    auto index = Index::open(dbPath);
    size_t count = 0;
    double ms = bestOf(5, [&] { count = index->children(bigFolderID, 3000).size(); });
    report("children(of: 20,000-entry folder, limit: 3000)", ms, 50, " -> " + std::to_string(count) + " rows");
    ms = bestOf(5, [&] { count = index->children(1, 3000).size(); });
    report("children(of: root, limit: 3000)", ms, 50, " -> " + std::to_string(count) + " rows");
    ms = bestOf(5, [&] { count = index->largestFiles(600).size(); });
    report("largestFiles(limit: 600)", ms, 50, " -> " + std::to_string(count) + " rows");
    ms = bestOf(5, [&] { count = index->search("f01", 0, std::nullopt, 300).size(); });
    report("search(name: \"f01\", minSize: 0, kind: nil, limit: 300)", ms, 300, " -> " + std::to_string(count) + " rows");
    ms = bestOf(5, [&] { count = index->search("zq", 0, std::nullopt, 300).size(); });
    report("search(name: \"zq\" (no match), limit: 300)", ms, 300, " -> " + std::to_string(count) + " rows");
    ms = bestOf(5, [&] { count = index->search("MOD12", 1, EntryKind::file, 300).size(); });
    report("search(name: \"MOD12\", minSize: 1, kind: file, limit: 300)", ms, 300, " -> " + std::to_string(count) + " rows");

    double worst = 0;
    for (const auto& p : victimPaths) {
        auto s = Clock::now();
        auto result = index->forgetChecked(p);
        double one = msSince(s);
        if (result != ForgetResult::removed) {
            std::printf("  forgetChecked(%s) did not remove it\n", p.c_str());
            return 1;
        }
        worst = std::max(worst, one);
    }
    report("forgetChecked(folder of 10,000 entries), worst of 5", worst, 200);

    int over = 0;
    for (const auto& f : figures) over += f.ms >= f.targetMs;
    std::printf("index_bench: %s\n", over ? "some figures are over their targets" : "all figures within targets");
    if (std::getenv("INDEX_BENCH_KEEP")) return 0;
    std::error_code ec;
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) std::filesystem::remove(dbPath + suffix, ec);
    return 0;
}

// Classifier benchmark: builds a scan index shaped like a Linux desktop (about 1,000,000 entries) and
// times (1) classifying the 3,000 children of one folder, as a folder listing does on every navigation,
// and (2) classifying every entry of the index on one core.
//
// Usage: classifier_bench INDEX_PATH [ENTRIES]
#include "rules/Classifier.h"
#include "index/Index.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kDay = 86'400;
// The same string goes to Classifier::standard() in main(), so the paths built here and the
// classifier's idea of home agree; change the two together.
const std::string kHome = "/home/me";

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Rows and paths are parallel: the entry with id n is rows[n - 1] and paths[n - 1], because ids
// are handed out as position plus one and nothing is ever removed. A parent is added before its
// children, so its id is the smaller one. The ids map knows just the folders made through
// folder(), not the entries that add() or flat() make directly.
struct Tree {
    std::vector<Row> rows;
    std::vector<std::string> paths;
    std::map<std::string, int64_t> ids;
    // A fixed clock instead of the real one: file times are set back from it and main() passes the
    // same value to the classifier, so ages come out the same on every run.
    double now = 1'800'000'000;
    unsigned seed = 12345;

    // A linear congruential generator with a fixed seed, so each run builds the same tree. The
    // unsigned product wraps by design; the shift drops the 8 lowest bits, which are the least
    // random in such a generator, and leaves a value from 0 to 16,777,215.
    unsigned random() { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xffffff; }

    // Appends one entry and returns its id. A parent of 0 stands for none, which is how the root
    // is made; any other value must be an id already handed out. Names are not checked for
    // duplicates.
    int64_t add(int64_t parent, const std::string& name, EntryKind kind) {
        Row r;
        r.id = static_cast<int64_t>(rows.size()) + 1;
        if (parent) r.parentID = parent;
        r.name = name;
        r.kind = kind;
        // The remainder gives 0 to 399 whole days before now.
        r.mtime = now - (random() % 400) * kDay;
        // A file gets 1 to 64 blocks of 4,096 bytes, thus at most 262,144. A folder gets 0, and
        // its total is not summed up from its children either.
        r.allocSize = kind == EntryKind::directory ? 0 : 4096 * (1 + random() % 64);
        r.totalAlloc = r.allocSize;
        r.fileCount = kind == EntryKind::directory ? 0 : 1;
        rows.push_back(r);
        // One arm is an element and the other a temporary, so the result is a copy that the
        // reference keeps alive; the push_back below may move the vector's storage without harm.
        const std::string& base = parent ? paths[parent - 1] : std::string();
        // The root's path already ends in a slash, so its children must not get a second one: "/"
        // and "usr" give "/usr", then "/usr" and "share" give "/usr/share".
        paths.push_back(!parent ? name : base == "/" ? "/" + name : base + "/" + name);
        return r.id;
    }

    // The folder at an absolute path, made with its missing parents.
    int64_t folder(const std::string& path) {
        // Without this lookup a second call for the same path would add a second row for the same
        // folder.
        if (auto it = ids.find(path); it != ids.end()) return it->second;
        if (path == "/") return ids["/"] = add(0, "/", EntryKind::directory);
        auto slash = path.rfind('/');
        // For "/usr/share" the last slash is at 4, so "/usr" is made first; its own slash is at 0,
        // where the cut would leave an empty string, so "/" is asked for instead and ends the
        // recursion. A path must start with a slash and not end in one.
        int64_t parent = folder(slash == 0 ? "/" : path.substr(0, slash));
        return ids[path] = add(parent, path.substr(slash + 1), EntryKind::directory);
    }

    // About `count` entries below `base`: folders of 40 files and 6 subfolders, breadth first.
    void fill(const std::string& base, size_t count, const char* ext = ".dat") {
        // The count covers files and subfolders, not the base. With 200, four folders take 46
        // entries each (184) and the fifth gets the last 16 as files; the subfolders still queued
        // stay empty.
        std::vector<std::string> queue{base};
        size_t made = 0, next = 0;
        while (made < count && next < queue.size()) {
            // A copy, since the push_back below can reallocate the queue while the name is still
            // in use.
            const std::string dir = queue[next++];
            int64_t id = folder(dir);
            for (int f = 0; f < 40 && made < count; ++f, ++made)
                add(id, "file" + std::to_string(f) + ext, EntryKind::file);
            for (int d = 0; d < 6 && made < count; ++d, ++made) {
                std::string sub = dir + "/dir" + std::to_string(d);
                folder(sub);
                queue.push_back(sub);
            }
        }
    }

    // Puts all entries directly in one folder. Folders made this way are missing from ids, so
    // calling folder() on one of them later would add it twice.
    void flat(const std::string& base, size_t count, const std::string& prefix, EntryKind kind = EntryKind::file) {
        int64_t id = folder(base);
        for (size_t i = 0; i < count; ++i) add(id, prefix + std::to_string(i), kind);
    }
};

Tree buildTree(size_t target) {
    Tree t;
    t.folder("/");
    // Folders that a listing shows, 3,000 children each.
    t.flat(kHome + "/.cache/google-chrome/Default/Cache/Cache_Data", 3000, "f_");
    // Must come before the lookup on the next line: operator[] would insert 0 for an unknown path,
    // and add() takes 0 as "no parent".
    t.folder(kHome + "/code/big");
    t.add(t.ids[kHome + "/code/big"], "package.json", EntryKind::file);
    t.flat(kHome + "/code/big/node_modules", 3000, "pkg-", EntryKind::directory);
    t.flat(kHome + "/Downloads", 3000, "download-");
    t.flat("/usr/lib/x86_64-linux-gnu", 3000, "lib", EntryKind::file);
    t.flat(kHome + "/.local/share/Trash/files", 3000, "trashed-");

    // The bulk, in shares of the target.
    struct Share { std::string base; double part; const char* ext; };
    // The parts add up to 0.61. With a target of 1,000,000 that is 610,000 entries on top of the
    // 15,000 listed children; the projects below supply the rest.
    const std::vector<Share> shares = {
        {"/usr/share", 0.10, ".txt"}, {"/usr/lib/python3", 0.05, ".py"}, {"/var/lib/dpkg", 0.02, ".list"},
        {"/opt/app", 0.02, ".so"}, {"/etc/conf", 0.005, ".conf"},
        {kHome + "/.cache/pip/http", 0.04, ""}, {kHome + "/.cache/thumbnails/large", 0.03, ".png"},
        {kHome + "/.cache/google-chrome/Default/Code Cache", 0.02, ""}, {kHome + "/.cache/yarn/v6", 0.03, ".tgz"},
        {kHome + "/.local/share/flatpak/repo", 0.05, ""}, {kHome + "/.local/share/pnpm/store/v3", 0.04, ""},
        {kHome + "/.config/google-chrome/Default", 0.02, ""}, {kHome + "/.npm/_cacache", 0.03, ""},
        {kHome + "/.cargo/registry/src", 0.03, ".rs"}, {kHome + "/Documents", 0.05, ".odt"},
        {kHome + "/Pictures/2024", 0.03, ".jpg"}, {kHome + "/Videos", 0.005, ".mp4"},
        {kHome + "/snap/firefox/common", 0.01, ""}, {kHome + "/.var/app/org.gimp.GIMP", 0.01, ""},
        {kHome + "/Music", 0.02, ".flac"},
    };
    const size_t start = t.rows.size();
    // The cast rounds down. With a small target a share can become 0, and then fill() does not
    // even make its base folder.
    for (const auto& s : shares) t.fill(s.base, static_cast<size_t>(s.part * target), s.ext);
    // Projects: sources, a .git folder and node_modules, until the target is reached.
    for (int p = 0; t.rows.size() < target; ++p) {
        // A project adds 3,506 rows: 3,500 from the three fills, the four folders on the way, .git
        // itself and package.json. The size is checked just between projects, so the total can
        // pass the target by up to 3,505.
        const std::string project = kHome + "/code/project" + std::to_string(p);
        t.folder(project);
        t.add(t.ids[project], "package.json", EntryKind::file);
        t.fill(project + "/src", 200, ".ts");
        t.fill(project + "/.git/objects", 300, "");
        t.fill(project + "/node_modules", 3000, ".js");
    }
    (void)start;
    return t;
}

// Takes the fastest run, because other load on the machine can only add time. The callable is run
// several times, so it must reset whatever it counts.
template <typename F> double bestOf(int runs, F&& f) {
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        auto t0 = Clock::now();
        f();
        best = std::min(best, seconds(Clock::now() - t0));
    }
    return best;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s INDEX_PATH [ENTRIES]\n", argv[0]);
        return 2;
    }
    const std::string indexPath = argv[1];
    // Text that is not a number gives 0, which leaves out the shares and projects and keeps the
    // fixed folders.
    const size_t target = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 1'000'000;

    auto t0 = Clock::now();
    Tree tree = buildTree(target);
    auto index = Index::create(indexPath);
    // Appends in row order, so parents reach the index before their children. 120,000 rows would
    // go in as 50,000, 50,000 and 20,000.
    for (size_t i = 0; i < tree.rows.size(); i += 50'000)
        index->append(std::vector<Row>(tree.rows.begin() + i, tree.rows.begin() + std::min(tree.rows.size(), i + 50'000)));
    ScanSummary summary;
    summary.root = "/";
    summary.entryCount = tree.rows.size();
    index->finish(summary);
    std::printf("classifier bench: index of %zu entries built in %.1f s (%s)\n", tree.rows.size(),
                seconds(Clock::now() - t0), indexPath.c_str());

    auto classifier = Classifier::standard(kHome, {});
    const double now = tree.now;
    std::printf("classifier bench: %zu rules, home %s\n", classifier->rules().size(), classifier->home().c_str());

    // (1) Folder listings: the children of one folder classified as the listing does.
    const char* listings[] = {"/.cache/google-chrome/Default/Cache/Cache_Data", "/code/big/node_modules", "/Downloads",
                              "/.local/share/Trash/files", "/usr/lib/x86_64-linux-gnu"};
    double worstListing = 0, worstOneByOne = 0;
    for (const char* rel : listings) {
        // Entries under /usr are used as they stand and the others are put below home:
        // "/Downloads" becomes "/home/me/Downloads".
        const std::string base = rel[0] == '/' && std::string(rel).starts_with("/usr") ? rel : kHome + rel;
        auto id = index->resolve(base);
        if (!id) { std::fprintf(stderr, "missing %s\n", base.c_str()); return 1; }
        auto children = index->children(*id, 3000);
        size_t safe = 0;
        double withIndex = bestOf(5, [&] {
            // Reset in each of the five runs; otherwise the count printed could reach 15,000 for
            // 3,000 children.
            safe = 0;
            for (const auto& child : children) {
                Classification c = classifier->classify(child, base + "/" + child.name, *index, now);
                safe += c.tier == SafetyTier::safe;
            }
        });
        double listed = bestOf(5, [&] { classifier->classifyChildren(children, base, *index, now); });
        // Passes the path alone, so the gap to the one-by-one figure is the cost of using the
        // entry and the index.
        double pathOnly = bestOf(5, [&] {
            for (const auto& child : children) classifier->classify(base + "/" + child.name);
        });
        worstListing = std::max(worstListing, listed);
        worstOneByOne = std::max(worstOneByOne, withIndex);
        std::printf("listing %-52s %4zu children: classifyChildren %6.2f ms, one by one %7.2f ms, path only %6.2f ms; %zu safe\n",
                    base.c_str(), children.size(), listed * 1e3, withIndex * 1e3, pathOnly * 1e3, safe);
    }
    std::printf("listing worst: classifyChildren %.2f ms for 3,000 children (target < 20 ms): %s; one by one %.2f ms\n",
                worstListing * 1e3, worstListing < 0.020 ? "met" : "NOT MET", worstOneByOne * 1e3);

    // (2) Every entry of the index, one core, paths as a walk of the index builds them.
    size_t tiers[3] = {0, 0, 0};
    auto w0 = Clock::now();
    // The tier is used as an array position, so this relies on SafetyTier having just the values
    // 0, 1 and 2, in the order safe, review, protected that the last line prints.
    for (const auto& path : tree.paths) ++tiers[static_cast<int>(classifier->classify(path, std::nullopt, now).tier)];
    const double all = seconds(Clock::now() - w0);
    std::printf("all entries: %zu classified in %.2f s (%.2f us each; target < 5 s): %s\n", tree.paths.size(), all,
                all / tree.paths.size() * 1e6, all < 5 ? "met" : "NOT MET");
    std::printf("all entries: %zu safe, %zu review, %zu protected\n", tiers[0], tiers[1], tiers[2]);
    // A missed target shows in the printed text alone; the exit code stays 0.
    return 0;
}

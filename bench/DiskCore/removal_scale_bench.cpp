// Removal at scale, one case per run (removal_scale_bench.sh runs it beside another build, round by round):
//   rules WORK [FILES]   a user rules file of 100,000 glob rules (about 9.9 MB), loaded as the programs load
//                        it; FILES files (3,000) classified once each, then deleted for good through the
//                        cleaner (plan and execute: every removal-time check classifies them again)
//   chain WORK [LEVELS]  a chain of LEVELS (4,000) nested folders, scanned, then deleted for good through
//                        the cleaner as one item (the look through it classifies every level)
// Prints one line of figures in milliseconds. Everything, the Trash and the data folder included, stays
// inside WORK, which is removed first.
#include "BenchRules.h"
#include "audit/AuditLog.h"
#include "cleanup/Cleaner.h"
#include "index/Index.h"
#include "rules/Classifier.h"
#include "scan/DiskScanner.h"
#include "util/UniqueFd.h"
#include "util/UtcDate.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double msSince(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

// A cleaner whose system checks see nothing running and nothing open: the figures are the cleaner's own.
Cleaner quietCleaner(const std::shared_ptr<Index>& index, const std::shared_ptr<const Classifier>& classifier,
                     const std::string& home, const std::string& work) {
    return Cleaner(
        index, classifier, home, std::make_shared<AuditLog>(work + "/audit.jsonl"), [](const std::string&) { return false; },
        [] { return std::vector<RunningApp>{}; }, [](const std::string&) { return OpenFileResult{}; },
        Cleaner::defaultRunCommand);
}

// Scans `home`, plans the entries at `paths` and deletes them for good; (plan ms, execute ms, items done).
struct Removal {
    double planMs = 0, executeMs = 0;
    size_t done = 0, items = 0;
};
Removal removeForGood(const std::string& home, const std::string& work, const std::vector<std::string>& paths,
                      const std::shared_ptr<const Classifier>& classifier) {
    std::shared_ptr<Index> index = Index::createInMemory();
    ScanOptions options;
    options.root = home;
    DiskScanner(options, index).run();
    std::vector<EntryInfo> selection;
    for (const auto& path : paths)
        if (auto id = index->resolve(path))
            if (auto entry = index->entry(*id)) selection.push_back(*entry);
    Cleaner cleaner = quietCleaner(index, classifier, home, work);
    Removal r;
    auto t = Clock::now();
    const CleanupPlan plan = cleaner.plan(selection, UtcDate::now() + 7200);
    r.planMs = msSince(t);
    t = Clock::now();
    const CleanupReport report = cleaner.execute(plan, RemovalMode::permanent, false);
    r.executeMs = msSince(t);
    r.items = selection.size();
    for (const auto& o : report.outcomes) r.done += o.status.isDone();
    return r;
}

int rulesCase(const std::string& work, const std::string& home, int files) {
    // 100,000 rules of the shapes users write: a folder's files of one kind, and a name anywhere.
    const std::string rulesPath = home + "/.local/share/Tindlewick/rules.json";
    {
        std::ofstream out(rulesPath);
        out << "[";
        for (int i = 0; i < 100'000; ++i) {
            const std::string n = std::to_string(i);
            out << (i ? "," : "") << R"({"id":"g)" << n << R"(","name":"Glob )" << n
                << R"(","description":"Kept by the bench","tier":"review","paths":[)"
                << (i % 2 ? "\"~/proj" + n + "/**/*.tmp\"" : "\"/**/cache" + n + "/*\"") << "]}";
        }
        out << "]";
    }
    auto t = Clock::now();
    Classifier::LoadedRules loaded = Classifier::loadUserRules(rulesPath, home);
    loaded.rules.push_back(benchJunkRule());
    auto classifier = Classifier::withLoadedRules(home, loaded);
    const double loadMs = msSince(t);

    std::vector<std::string> paths;
    for (int i = 0; i < files; ++i) {
        const std::string dir = home + "/junk/d" + std::to_string(i % 20);
        fs::create_directories(dir);
        paths.push_back(dir + "/f" + std::to_string(i) + ".bin");
        std::ofstream(paths.back()) << "x";
    }
    t = Clock::now();
    size_t safe = 0;
    for (const auto& p : paths) safe += classifier->classify(p).tier == SafetyTier::safe;
    const double classifyMs = msSince(t);
    const Removal r = removeForGood(home, work, paths, classifier);
    std::printf("rules: %zu rules loaded in %.0f ms; classify %d files %.1f ms (%zu safe); plan %.1f ms; "
                "delete %.1f ms (%zu of %zu done)\n",
                classifier->rules().size(), loadMs, files, classifyMs, safe, r.planMs, r.executeMs, r.done, r.items);
    return r.done == r.items && r.items == static_cast<size_t>(files) ? 0 : 1;
}

int chainCase(const std::string& work, const std::string& home, int levels) {
    const std::string top = home + "/junk/chain";
    fs::create_directories(top);
    // Made through descriptors: the full paths outgrow PATH_MAX.
    UniqueFd folder(::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (int i = 0; i < levels && folder; ++i) {
        if (::mkdirat(folder.get(), "d", 0755) != 0) return 1;
        folder = UniqueFd(::openat(folder.get(), "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }
    UniqueFd(::openat(folder.get(), "leaf.txt", O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    auto classifier = Classifier::standard(home, {benchJunkRule()});
    // What the look before the removal asks of the classifier: every level's path once.
    auto t = Clock::now();
    std::string path = top;
    size_t safe = 0;
    for (int i = 0; i < levels; ++i) {
        path += "/d";
        safe += classifier->classify(path).tier == SafetyTier::safe;
    }
    const double classifyMs = msSince(t);
    const Removal r = removeForGood(home, work, {top}, classifier);
    std::printf("chain: %d levels; classify each level %.1f ms (%zu safe); plan %.1f ms; delete %.1f ms (%zu of %zu done)\n",
                levels, classifyMs, safe, r.planMs, r.executeMs, r.done, r.items);
    return r.done == 1 && !fs::exists(top) ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: removal_scale_bench rules|chain WORK [COUNT]\n");
        return 2;
    }
    const std::string which = argv[1];
    const std::string work = fs::absolute(argv[2]).string();
    const std::string home = work + "/home";
    fs::remove_all(work);
    fs::create_directories(home + "/.local/share/Tindlewick");
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    int status = 2;
    if (which == "rules") status = rulesCase(work, home, argc > 3 ? std::atoi(argv[3]) : 3000);
    if (which == "chain") status = chainCase(work, home, argc > 3 ? std::atoi(argv[3]) : 4000);
    fs::remove_all(work);
    return status;
}

/*
 * Checks two queries of the Suggester on small synthetic indexes: suggestions, which offers items
 * matched by cleaning rules in scored groups, and largeOldFiles, which ranks big files by size and
 * age. A test typically fills a SuggestTree with rows, build turns them into an in-memory index,
 * and the suggester helper joins that index to the fixture rules and the home /home/anna. Parents
 * must be added before their children, because a child needs the id that its parent's add
 * returned. Folder sizes are set by hand and the reference time is passed in, so expected ages and
 * scores can be worked out exactly.
 */
#include "rules/Classifier.h"
#include "index/Index.h"
#include "IndexTestRows.h"
#include "analysis/RecentlyUsedList.h"
#include "analysis/Suggester.h"
#include "util/UtcDate.h"
#include "TestRules.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

namespace SuggesterTest {

// Seconds in a day; the time arguments in this file are seconds, while the ages in the results are
// whole days.
constexpr double day = 86'400;
constexpr double now = 1'800'000'000;  // the reference time of every test here

// Collects rows in insertion order. Nothing is summed upwards: a folder has just the size the test
// gives it, so a test must keep parents at least as large as the children it wants reached.
struct SuggestTree {
    std::vector<Row> rows;

    int64_t add(std::optional<int64_t> parent, const std::string& name, EntryKind kind, uint64_t bytes,
                double mtime = now - 10 * day, double atime = 0, int32_t skipKind = 0) {
        Row r;
        // Taken before the push, so ids run 1, 2, 3 in insertion order and stay unique as long as
        // rows are added through here alone.
        r.id = static_cast<int64_t>(rows.size()) + 1;
        r.parentID = parent;
        r.name = name;
        r.kind = kind;
        r.totalAlloc = bytes;
        // Folders carry their size in totalAlloc alone. Files get the same number in the other
        // size fields too, so suggestions can be checked against totalAlloc and large files
        // against allocSize.
        if (kind != EntryKind::directory) {
            r.allocSize = r.logicalSize = r.rawAlloc = bytes;
            r.fileCount = 1;
            r.nlink = 1;
        }
        r.mtime = mtime;
        r.atime = atime;
        r.skipKind = skipKind;
        rows.push_back(r);
        return r.id;
    }
    int64_t dir(std::optional<int64_t> parent, const std::string& name, uint64_t bytes, double mtime = now - 10 * day) {
        return add(parent, name, EntryKind::directory, bytes, mtime);
    }
    std::shared_ptr<Index> build(const std::string& root) const { return finishedInMemory(rows, root); }
};

// A rule that matches by name. Without a group its items land in a fallback group chosen by tier:
// "Safe to remove" for safe, "Needs your review" for review.
Rule suggestRule(const std::string& id, SafetyTier tier, std::vector<std::string> names,
          std::optional<std::string> group = std::nullopt, bool suggest = true) {
    Rule r = testRule(id, tier, {}, std::move(names));
    r.group = std::move(group);
    r.suggest = suggest;
    return r;
}

const std::string home = "/home/anna";

// "tmp" and "downloads" have no group, to exercise both fallback names. G1 to G3 serve the sorting
// test, and G2 is the one that mixes a safe rule with a review rule.
std::shared_ptr<const Classifier> fixtureClassifier() {
    Rule project = suggestRule("node", SafetyTier::safe, {"node_modules"}, "Build output");
    // The safe tier depends on this marker. The tree with a node_modules folder has no
    // package.json, so that folder is expected as a review item under the fallback group, not
    // under "Build output".
    project.projectMarkers = {"package.json"};
    return std::make_shared<const Classifier>(
        std::vector<Rule>{suggestRule("cache", SafetyTier::safe, {"Cache"}, "App caches"),
                          suggestRule("tmp", SafetyTier::safe, {"Tmp"}),
                          suggestRule("keep", SafetyTier::safe, {"Keep"}, "Kept", false),
                          suggestRule("secret", SafetyTier::protected_, {"Secret"}, "Secrets"),
                          suggestRule("isos", SafetyTier::review, {"ISOs"}, "Disk images"),
                          suggestRule("downloads", SafetyTier::review, {"Downloads"}),
                          suggestRule("one", SafetyTier::safe, {"One"}, "G1"),
                          suggestRule("two", SafetyTier::review, {"Two"}, "G2"),
                          suggestRule("twoSafe", SafetyTier::safe, {"TwoSafe"}, "G2"),
                          suggestRule("three", SafetyTier::review, {"Three"}, "G3"),
                          project},
        home);
}

Suggester suggester(std::shared_ptr<Index> index, Suggester::LastUsedFunction lastUsed = {}) {
    return Suggester(std::move(index), fixtureClassifier(), home, std::move(lastUsed));
}

// Flattens a report to path and group, so that one map comparison catches missing, extra and
// misfiled items alike. It also checks that an item names the group that holds it.
std::map<std::string, std::string> groupOfPath(const SuggestionReport& r) {
    std::map<std::string, std::string> out;
    for (const auto& g : r.groups)
        for (const auto& s : g.items) {
            EXPECT_EQ(s.group, g.name);
            out[s.path] = g.name;
        }
    return out;
}

constexpr uint64_t MB = 1'000'000;

TEST(Suggester, WalkStopsAtSuggestionsAndSkipsExcludedRows) {
    SuggestTree t;
    const auto root = t.dir(std::nullopt, "/", 20'000 * MB);
    const auto homeDir = t.dir(root, "home", 10'000 * MB);
    const auto anna = t.dir(homeDir, "anna", 10'000 * MB);
    const auto cache = t.dir(anna, "Cache", 2'000 * MB);
    t.dir(cache, "Cache", 1'000 * MB);                      // below a suggestion: never looked at
    const auto keep = t.dir(anna, "Keep", 900 * MB);        // its rule does not suggest: walked
    t.dir(keep, "Cache", 300 * MB);
    const auto stuff = t.dir(keep, "stuff", 200 * MB);      // covered from above (matched path): walked
    t.dir(stuff, "Cache", 200 * MB);
    const auto secret = t.dir(anna, "Secret", 800 * MB);    // protected: walked, nothing inside offered
    // Its name matches the safe "cache" rule, and the Tmp below it matches "tmp", yet the
    // protected folder above wins over both.
    const auto secretCache = t.dir(secret, "Cache", 700 * MB);
    t.add(secretCache, "Tmp", EntryKind::file, 600 * MB);
    const auto big = t.dir(anna, "Big", 700 * MB);          // no rule: walked
    t.add(big, "Tmp", EntryKind::file, 600 * MB);
    t.dir(big, "Small", 10 * MB);                           // below minBytes
    t.add(anna, "Downloads", EntryKind::directory, 600 * MB, now, 0, 1);  // excluded: neither offered nor walked
    const auto proj = t.dir(anna, "proj", 600 * MB);
    const auto nm = t.dir(proj, "node_modules", 500 * MB);  // safe rule lowered to review (no package.json)
    t.dir(nm, "Cache", 400 * MB);
    t.dir(anna, "ISOs", 550 * MB);
    // At 60 MB it is just over the 50 MB minimum used below.
    t.add(anna, "Tmp", EntryKind::symlink, 60 * MB);        // a file-like child with a rule
    const auto annaDl = t.dir(anna, "dl", 450 * MB);
    t.dir(annaDl, "Downloads", 400 * MB);                   // review rule without a group
    // Outside the home the cleaner refuses everything, so nothing there is offered: not the matches at
    // the top, not another user's home, not other people's projects in the shared temporary folders.
    const auto dl = t.dir(root, "srv", 500 * MB);
    t.dir(dl, "Downloads", 400 * MB);
    t.add(root, "Tmp", EntryKind::symlink, 60 * MB);
    const auto bob = t.dir(homeDir, "bob", 3'000 * MB);
    t.dir(bob, "Cache", 2'500 * MB);
    const auto tmp = t.dir(root, "tmp", 1'000 * MB);
    const auto other = t.dir(tmp, "other", 900 * MB);
    t.dir(other, "Cache", 800 * MB);

    const auto report = suggester(t.build("/")).suggestions(50 * MB, now);
    const std::map<std::string, std::string> expected = {
        {"/home/anna/Tmp", "Safe to remove"},
        {"/home/anna/Cache", "App caches"},
        {"/home/anna/Keep/Cache", "App caches"},
        {"/home/anna/Keep/stuff/Cache", "App caches"},
        {"/home/anna/Big/Tmp", "Safe to remove"},
        {"/home/anna/proj/node_modules", "Needs your review"},
        {"/home/anna/ISOs", "Disk images"},
        {"/home/anna/dl/Downloads", "Needs your review"},
    };
    EXPECT_EQ(groupOfPath(report), expected);
    // The 1,000 MB Cache nested in the first Cache is missing from this sum, since its bytes are
    // already part of the outer 2,000 MB. The safe total is 3,160 MB.
    EXPECT_EQ(report.safeBytes, (60 + 2'000 + 300 + 200 + 600) * MB);
    // node_modules counts here with its 500 MB although its rule is a safe one: the lowered tier
    // decides the total as well as the group.
    EXPECT_EQ(report.reviewBytes, (500 + 550 + 400) * MB);
    for (const auto& g : report.groups)
        for (const auto& s : g.items) {
            // These ages come from the rows' own times, not from a last-opened date.
            EXPECT_FALSE(s.ageIsLastOpened);
            EXPECT_FALSE(s.classification.matchedPath);
            EXPECT_EQ(s.bytes, s.entry.totalAlloc);
            EXPECT_EQ(s.id(), s.entry.id);
        }
}

TEST(Suggester, PathsBelowAnotherRoot) {
    SuggestTree t;
    // The root row's name is the whole path of the scanned folder, and the paths of the items are
    // built on it.
    const auto root = t.dir(std::nullopt, "/home/anna/mnt/data", 1'000 * MB);
    const auto a = t.dir(root, "a", 900 * MB);
    t.dir(a, "Cache", 800 * MB);
    const auto report = suggester(t.build("/home/anna/mnt/data")).suggestions(50 * MB, now);
    ASSERT_EQ(report.groups.size(), 1u);
    ASSERT_EQ(report.groups[0].items.size(), 1u);
    EXPECT_EQ(report.groups[0].items[0].path, "/home/anna/mnt/data/a/Cache");
}

// The expected scores follow bytes × tier factor × (0.6 + 0.4 × min(age, 180) / 180), with a tier
// factor of 1 for safe and 0.3 for review. At 90 days the age part is 0.6 + 0.2 = 0.8, so the safe
// Cache gets 2,000 MB × 0.8 = 1.6e9 and the ISOs, under a review rule, 2,000 MB × 0.8 × 0.3 =
// 4.8e8.
TEST(Suggester, AgesAndScores) {
    SuggestTree t;
    const auto root = t.dir(std::nullopt, "/home/anna/data", 10'000 * MB);
    // Access later than modification sets the age; 90 days gives the factor 0.8.
    t.add(root, "Cache", EntryKind::directory, 2'000 * MB, now - 200 * day, now - 90 * day);
    // The reverse of the row above: here the modification is the later time and sets the age,
    // again 90 days.
    t.add(root, "ISOs", EntryKind::directory, 2'000 * MB, now - 90 * day, now - 400 * day);
    t.add(root, "Tmp", EntryKind::directory, 1'000 * MB, now + 5 * day);  // in the future: age 0
    // The folders d, e and f keep the further Tmp items at distinct paths, so that they don't
    // overwrite each other in the map below.
    const auto d = t.dir(root, "d", 999 * MB);
    t.add(d, "Tmp", EntryKind::directory, 900 * MB, now - 1000 * day);    // counts in full
    const auto e = t.dir(root, "e", 899 * MB);
    t.add(e, "Tmp", EntryKind::directory, 800 * MB, now - 89.9 * day);    // truncated to 89
    const auto f = t.dir(root, "f", 799 * MB);
    t.add(f, "Tmp", EntryKind::directory, 700 * MB, -1e300, -1e300);             // absurd date: clamped, counts in full

    std::map<std::string, std::pair<int64_t, double>> got;
    for (const auto& g : suggester(t.build("/home/anna/data")).suggestions(50 * MB, now).groups)
        for (const auto& s : g.items) got[s.path] = {s.ageDays, s.score};
    // Must come before the lookups: operator[] adds a zero entry for a path that is absent.
    ASSERT_EQ(got.size(), 6u);
    EXPECT_EQ(got["/home/anna/data/Cache"].first, 90);
    EXPECT_DOUBLE_EQ(got["/home/anna/data/Cache"].second, 1'600'000'000.0);
    EXPECT_EQ(got["/home/anna/data/ISOs"].first, 90);
    EXPECT_DOUBLE_EQ(got["/home/anna/data/ISOs"].second, 480'000'000.0);
    EXPECT_EQ(got["/home/anna/data/Tmp"].first, 0);
    // Age 0 still keeps the base part of the factor: 1,000 MB × 0.6.
    EXPECT_DOUBLE_EQ(got["/home/anna/data/Tmp"].second, 600'000'000.0);
    EXPECT_EQ(got["/home/anna/data/d/Tmp"].first, 1000);
    EXPECT_DOUBLE_EQ(got["/home/anna/data/d/Tmp"].second, 900'000'000.0);
    EXPECT_EQ(got["/home/anna/data/e/Tmp"].first, 89);
    // Worked with 89 whole days, not 89.9, which shows that the score uses the truncated age.
    EXPECT_DOUBLE_EQ(got["/home/anna/data/e/Tmp"].second, 800'000'000.0 * (0.6 + 0.4 * 89.0 / 180.0));
    EXPECT_GT(got["/home/anna/data/f/Tmp"].first, 1'000'000'000);
    EXPECT_DOUBLE_EQ(got["/home/anna/data/f/Tmp"].second, 700'000'000.0);
}

TEST(Suggester, OrderingOfItemsAndGroups) {
    SuggestTree t;
    const auto root = t.dir(std::nullopt, "/home/anna/data", 100'000 * MB);
    const auto a = t.dir(root, "a", 300 * MB);
    t.dir(a, "Cache", 100 * MB);
    const auto b = t.dir(root, "b", 250 * MB);
    t.dir(b, "Cache", 100 * MB);                 // same score as a/Cache: stays after it
    const auto c = t.dir(root, "c", 240 * MB);
    // 150 MB × (0.6 + 0.4 × 1 / 180) is about 90.3e6, against 100 MB × (0.6 + 0.4 × 10 / 180),
    // about 62.2e6, for the other two.
    t.dir(c, "Cache", 150 * MB, now - 1 * day);  // younger but bigger: scores higher
    t.dir(root, "One", 400 * MB);                // G1: safe 400, total 400
    t.dir(root, "TwoSafe", 400 * MB);            // G2: safe 400, total 450
    // Exactly the minimum passed below, and still offered: the limit is inclusive. Without it G2
    // would tie with G1 on the total too.
    t.dir(root, "Two", 50 * MB);
    t.dir(root, "Three", 5'000 * MB);            // G3: review only, sorts after every group with safe bytes
    const auto report = suggester(t.build("/home/anna/data")).suggestions(50 * MB, now);

    std::vector<std::string> names;
    for (const auto& g : report.groups) names.push_back(g.name);
    // Groups sort by safe bytes first and by total bytes on a tie. G2 and G1 both have 400 MB
    // safe, so 450 against 400 in total decides; App caches follows with 350, and G3 comes last
    // with none despite its 5,000 MB.
    EXPECT_EQ(names, (std::vector<std::string>{"G2", "G1", "App caches", "G3"}));
    const auto& caches = report.groups[2];
    ASSERT_EQ(caches.items.size(), 3u);
    EXPECT_EQ(caches.items[0].path, "/home/anna/data/c/Cache");
    EXPECT_EQ(caches.items[1].path, "/home/anna/data/a/Cache");
    EXPECT_EQ(caches.items[2].path, "/home/anna/data/b/Cache");
    EXPECT_EQ(caches.totalBytes(), 350 * MB);
    EXPECT_EQ(caches.safeBytes(), 350 * MB);
    EXPECT_EQ(report.groups[0].totalBytes(), 450 * MB);
    EXPECT_EQ(report.groups[0].safeBytes(), 400 * MB);
    EXPECT_EQ(report.groups[3].safeBytes(), 0u);
}

TEST(Suggester, EmptyReports) {
    SuggestTree t;
    t.dir(std::nullopt, "/", 1'000 * MB);
    // Gets the rows but not the finishing that build applies, so the report must be empty even
    // though a root row exists.
    auto noSummary = Index::createInMemory();
    noSummary->append(t.rows);
    EXPECT_EQ(suggester(noSummary).suggestions(0, now), SuggestionReport{});
    EXPECT_EQ(suggester(SuggestTree{}.build("/")).suggestions(0, now), SuggestionReport{});  // no root row
    // A minimum of 0 lets nothing be dropped for its size; the root is simply not offered itself.
    const auto onlyRoot = suggester(t.build("/")).suggestions(0, now);
    EXPECT_TRUE(onlyRoot.groups.empty());
    EXPECT_EQ(onlyRoot.safeBytes + onlyRoot.reviewBytes, 0u);
}

// Both limits are inclusive: a file of exactly 1,000 MB and one of exactly 365 whole days are
// listed, while one byte less or one day less is not.
TEST(LargeOldFiles, BoundariesLastOpenedDatesAndRules) {
    SuggestTree t;
    const auto root = t.dir(std::nullopt, "/home/anna/data", 100'000 * MB);
    const double old = now - 400 * day;
    t.add(root, "four", EntryKind::file, 4'000 * MB, old);
    t.add(root, "exact-min", EntryKind::file, 1'000 * MB, old);
    t.add(root, "below-min", EntryKind::file, 1'000 * MB - 1, old);
    t.add(root, "exact-age", EntryKind::file, 3'900 * MB, now - 365 * day - 60);
    t.add(root, "young", EntryKind::file, 3'800 * MB, now - 364 * day);           // never asked for a date
    t.add(root, "opened-recently", EntryKind::file, 3'700 * MB, old);
    t.add(root, "opened-long-ago", EntryKind::file, 3'600 * MB, old);
    // Left out although big and old enough, because its rule is protected. Keep, next, is left out
    // because its rule does not suggest, even though its tier is safe.
    t.add(root, "Secret", EntryKind::file, 3'500 * MB, old);
    t.add(root, "Keep", EntryKind::file, 3'400 * MB, old);
    t.add(root, "three-years", EntryKind::file, 1'100 * MB, now - 3 * 365 * day);

    std::set<std::string> asked;
    auto lastUsed = [&](const std::string& path) -> std::optional<double> {
        // Noted before the answer is chosen, so the set also shows lookups that found no date.
        asked.insert(path);
        if (path == "/home/anna/data/opened-recently") return now - 3 * day;
        if (path == "/home/anna/data/opened-long-ago") return now - 2000 * day;
        // An old date offered as bait: if the modification time did not rule the file out first,
        // this lookup would show up in the set.
        if (path == "/home/anna/data/young") return now - 2000 * day;
        return std::nullopt;
    };
    const auto list = suggester(t.build("/home/anna/data"), lastUsed).largeOldFiles(1'000 * MB, 365, 100, now);

    std::vector<std::string> paths;
    for (const auto& s : list) {
        paths.push_back(s.path);
        EXPECT_EQ(s.group, "Large and old");
        EXPECT_EQ(s.bytes, s.entry.allocSize);
    }
    // Sorted by score, bytes × min(age, 730) / 730, not by size. In millions: four 2,192,
    // opened-long-ago 3,600 × 400 / 730 = 1,973, exact-age 3,900 × 365 / 730 = 1,950, three-years
    // 1,100 in full, exact-min 548. So opened-long-ago comes before the bigger exact-age.
    EXPECT_EQ(paths, (std::vector<std::string>{"/home/anna/data/four", "/home/anna/data/opened-long-ago", "/home/anna/data/exact-age",
                                                "/home/anna/data/three-years", "/home/anna/data/exact-min"}));
    EXPECT_FALSE(asked.count("/home/anna/data/young"));
    EXPECT_FALSE(asked.count("/home/anna/data/below-min"));
    EXPECT_NEAR(list[0].score, 4'000'000'000.0 * 400.0 / 730.0, 1e-3);  // about 2,191,780,822
    EXPECT_EQ(list[0].ageDays, 400);
    EXPECT_FALSE(list[0].ageIsLastOpened);
    EXPECT_EQ(list[1].ageDays, 400);  // an older opening does not make a file older
    // The flag says that a last-opened date was found, even where the later modification time set
    // the age.
    EXPECT_TRUE(list[1].ageIsLastOpened);
    EXPECT_EQ(list[2].ageDays, 365);
    // 1,095 days are past the 730-day cap, so the score equals the size.
    EXPECT_DOUBLE_EQ(list[3].score, 1'100'000'000.0);
    EXPECT_EQ(list[3].classification.rule, nullptr);  // no rule: still listed
}

TEST(LargeOldFiles, LimitComesBeforeRanking) {
    SuggestTree t;
    const auto root = t.dir(std::nullopt, "/home/anna/data", 100'000 * MB);
    t.add(root, "big", EntryKind::file, 3'000 * MB, now - 400 * day);     // score 1.64e9
    t.add(root, "middle", EntryKind::file, 2'000 * MB, now - 800 * day);  // score 2e9
    t.add(root, "small", EntryKind::file, 1'500 * MB, now - 2000 * day);  // would score 1.5e9, not reached
    auto s = suggester(t.build("/home/anna/data"));
    const auto two = s.largeOldFiles(50 * MB, 365, 2, now);
    ASSERT_EQ(two.size(), 2u);
    // The score reverses the size order: middle is smaller, but its 800 days reach the cap, while
    // big gets 400 / 730 of its 3,000 MB.
    EXPECT_EQ(two[0].path, "/home/anna/data/middle");
    EXPECT_EQ(two[1].path, "/home/anna/data/big");
    EXPECT_TRUE(s.largeOldFiles(50 * MB, 365, 0, now).empty());
    EXPECT_EQ(s.largeOldFiles(50 * MB, 365, 100, now).size(), 3u);
}

TEST(LargeOldFiles, DefaultLastUsedReadsTheDesktopsRecentlyUsedListOnce) {
    SuggestTree t;
    const auto root = t.dir(std::nullopt, "/home/anna/data", 100'000 * MB);
    t.add(root, "opened", EntryKind::file, 2'000 * MB, now - 900 * day);
    t.add(root, "a b.iso", EntryKind::file, 1'000 * MB, now - 900 * day);
    // This is the real standard location for the running process, so the list written there has to
    // be removed again below.
    const std::string list = RecentlyUsedList::standardPath();
    std::filesystem::create_directories(std::filesystem::path(list).parent_path());
    {
        // The enclosing block closes the stream, so the whole list is on disk before the suggester
        // reads it.
        std::ofstream out(list);
        out << "<xbel version=\"1.0\">"
               "<bookmark href=\"file:///home/anna/data/opened\" visited=\"" << UtcDate::format(now - 2 * day)
            << "\" modified=\"" << UtcDate::format(now - 800 * day) << "\"/>"
               "<bookmark href=\"file:///home/anna/data/a%20b.iso\" modified=\"" << UtcDate::format(now - 500 * day)
            << "\"/></xbel>";
    }
    // Built without a last-used function, so that the default lookup is what gets tested.
    Suggester s(t.build("/home/anna/data"), fixtureClassifier(), home);
    const auto first = s.largeOldFiles(50 * MB, 365, 100, now);
    std::filesystem::remove(list);  // read once: later calls keep what the first one read
    const auto second = s.largeOldFiles(50 * MB, 365, 100, now);
    EXPECT_EQ(first, second);
    // "opened" drops out because its visit 2 days ago outweighs the older modified date of 800
    // days. The other bookmark has no visit, so its modified date counts, and its %20 must be
    // decoded to match the file name.
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].path, "/home/anna/data/a b.iso");
    // The bookmark's 500 days win over the file's own 900, since the later time sets the age.
    EXPECT_EQ(first[0].ageDays, 500);
    EXPECT_TRUE(first[0].ageIsLastOpened);
    // A new suggester reads the list again: now there is none.
    const auto fresh = Suggester(s.index(), s.classifier(), home).largeOldFiles(50 * MB, 365, 100, now);
    // With no dates to be had, both files fall back to their modification time, 900 days ago, and
    // pass the age limit.
    ASSERT_EQ(fresh.size(), 2u);
    EXPECT_FALSE(fresh[0].ageIsLastOpened);
}

TEST(LargeOldFiles, OnlyFilesInsideTheHomeAreListed) {
    SuggestTree t;
    const auto root = t.dir(std::nullopt, "/", 100'000 * MB);
    const auto homeDir = t.dir(root, "home", 10'000 * MB);
    const auto anna = t.dir(homeDir, "anna", 5'000 * MB);
    const auto bob = t.dir(homeDir, "bob", 5'000 * MB);
    const auto tmp = t.dir(root, "tmp", 5'000 * MB);
    const double old = now - 400 * day;
    t.add(anna, "mine.iso", EntryKind::file, 2'000 * MB, old);
    // Named after a safe rule, so that only the home test keeps them out.
    t.add(bob, "Tmp", EntryKind::file, 3'000 * MB, old);
    t.add(tmp, "Tmp", EntryKind::file, 4'000 * MB, old);
    t.add(homeDir, "Tmp", EntryKind::file, 1'500 * MB, old);  // beside the home, not in it
    std::vector<std::string> paths;
    for (const auto& s : suggester(t.build("/")).largeOldFiles(50 * MB, 365, 100, now)) paths.push_back(s.path);
    // The files left out are as old as this one and well above the minimum size, and two of them
    // are larger.
    EXPECT_EQ(paths, std::vector<std::string>{"/home/anna/mine.iso"});
}

// A home of "/" (root in many containers, some service accounts) is no home folder to clean: every path
// would count as the user's, and the cleaner refuses them all. Nothing is offered, old or duplicated.
TEST(Suggester, AHomeOfTheRootOffersNothing) {
    SuggestTree t;
    const auto root = t.dir(std::nullopt, "/", 100'000 * MB);
    const auto homeDir = t.dir(root, "home", 10'000 * MB);
    const auto anna = t.dir(homeDir, "anna", 5'000 * MB);
    const auto project = t.dir(anna, "code", 3'000 * MB);
    t.dir(project, "Cache", 3'000 * MB);
    t.add(root, "Tmp", EntryKind::file, 4'000 * MB, now - 400 * day);
    const auto index = t.build("/");
    // Proves that the index has something to offer under a normal home, so the empty results below
    // can only come from the home given there.
    ASSERT_FALSE(Suggester(index, fixtureClassifier(), home).suggestions(0, now).groups.empty());
    // An empty home and a doubled slash must be treated like "/".
    for (const std::string rootHome : {"/", "", "//"}) {
        const Suggester s(index, fixtureClassifier(), rootHome);
        EXPECT_TRUE(s.suggestions(0, now).groups.empty()) << rootHome;
        // /Tmp, with 4,000 MB and 400 days, meets both limits and matches a safe rule, so it would
        // be listed if this home were accepted.
        EXPECT_TRUE(s.largeOldFiles(50 * MB, 365, 100, now).empty()) << rootHome;
    }
}

}  // namespace SuggesterTest

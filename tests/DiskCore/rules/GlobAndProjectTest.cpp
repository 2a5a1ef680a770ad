/*
 * Tests the glob matcher, then the rules that depend on a project's age, then the cost of
 * classification. Project facts reach the classifier in two ways: handed over as a context with
 * sibling names and times, or gathered from an in-memory index. Ages count back from one fixed
 * moment that is passed into the calls, so the clock plays no part. The cost tests read work
 * counters instead of timing anything, and so give the same result on a slow machine.
 */
#include "rules/BuiltInRules.h"
#include "rules/Classifier.h"
#include "util/GlobPattern.h"
#include "index/Index.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace GlobAndProjectTest {
constexpr double kOneDay = 86'400;
// The "now" for each verdict that depends on age, in seconds. An age of 30 days becomes kNow -
// 2,592,000, a whole number that a double holds exactly, so tests right on a day limit do not
// suffer from rounding.
constexpr double kNow = 1'800'000'000;

// A pattern has to cover the whole path. "*" stays within one path component, "**" also crosses
// slashes, and both may match nothing.
TEST(GlobPattern, CornerCases) {
    struct Case { const char* pattern; const char* path; bool matches; };
    // In "**a*b" against "a/ab", taking the first "a" leaves "/a" for the single star, which
    // cannot cross a slash. The matcher has to go on and let "**" take "a/", after which "a", an
    // empty star and "b" fit. "/a/b.app.old/c" fails because ".app" must be followed directly by a
    // slash.
    const Case cases[] = {
        {"**/*.app/**", "/Applications/Foo.app", false},   // the bundle itself is not inside a bundle
        {"**/*.app/**", "/Applications/Foo.app/", true},
        {"**/*.app/**", "/Applications/Foo.app/Contents/x", true},
        {"**/*.app/**", "/a/xapp/b", false},
        {"**/*.app/**", "/a/.app/b", true},                 // "*" may be empty
        {"**/*.app/**", "/A/FOO.APP/c", true},              // letters ignore case
        {"**/*.app/**", "/a/b.app.old/c", false},
        {"/h/Library/Caches/*", "/h/Library/Caches/x", true},
        {"/h/Library/Caches/*", "/h/Library/Caches/x/y", false},
        {"/h/Library/Caches/*", "/h/Library/Caches/", true},
        {"/h/Library/Caches/*", "/h/Library/Caches", false},
        {"/h/Library/Caches/**/Cookies", "/h/Library/Caches/a/Cookies", true},
        {"/h/Library/Caches/**/Cookies", "/h/Library/Caches/a/b/c/Cookies", true},
        {"/h/Library/Caches/**/Cookies", "/h/Library/Caches/Cookies", false}, // both slashes stay
        {"/h/Library/Caches/**/Cookies", "/h/Library/Caches/a/Cookies/x", false},
        {"/h/Pictures/**", "/h/Pictures", false},
        {"/h/Pictures/**", "/h/Pictures/a/b", true},
        {"**a*b", "a/ab", true},   // needs the later "a": no greedy shortcut
        {"*a*b", "xa/ab", false},
        {"**", "", true},
        {"*", "/", false},
        {"/a/*/c/*/e", "/a/b/c/d/e", true},
        {"/a/*/c/*/e", "/a/b/x/c/d/e", false},
        {"***", "/any/thing", true},
        {"/x/[a]+(b)?.{1}", "/X/[A]+(B)?.{1}", true}, // no character is special but "*"
        {"/x/[a]+(b)?.{1}", "/x/ab", false},
    };
    for (const auto& c : cases) EXPECT_EQ(GlobPattern(c.pattern).matches(c.path), c.matches) << c.pattern << " ~ " << c.path;
}

// No time limit is checked. A matcher that tried every way of placing the letters would in
// practice not finish on 20,000 of them, so completing at all is part of the test.
TEST(GlobPattern, LongPathsStayLinear) {
    const std::string path = "/" + std::string(20'000, 'a');
    // The path has no "b", so the match can only fail at the very end, after every earlier "a" has
    // found a place. This is the worst case for backtracking.
    EXPECT_FALSE(GlobPattern("/**a**a**a**a**a**a**a**a**b").matches(path));
    EXPECT_TRUE(GlobPattern("/**a**a**a**a**a**a**a**a**a").matches(path));
    // The path has a single slash at its start, so the single stars have just as many placements
    // to choose from as the double ones.
    EXPECT_FALSE(GlobPattern("/*a*a*a*a*a*a*a*a*b").matches(path));
}

// The age is the time since the newer of the item's and the marker's change, cut down to whole
// days and never below 0. The rule's limit is inclusive: 29.99 days counts as 29 and stays review,
// exactly 30 is safe.
TEST(Classifier, ProjectAges) {
    auto classifier = Classifier::standard("/Users/me", {});
    const std::string nodeModules = "/Users/me/site/node_modules";
    // Ends just before the number of days, so each safe row appends its own count.
    const std::string stale = "Installed JavaScript dependencies. `npm install` recreates them. The project hasn't been touched for ";
    // Builds what the classifier would know about the item's surroundings. Without a marker age
    // the marker is still listed as a sibling, but its time stays unset and only the item's time
    // counts.
    auto context = [](double itemAge, std::optional<double> markerAge, const char* marker = "package.json") {
        Classifier::ProjectContext c;
        c.siblingNames = {"node_modules", ".next", marker};
        // A negative age gives a time after kNow: -400 lies 400 days in the future, and the
        // expected message says 0 days, not a negative number.
        c.itemMTime = kNow - itemAge * kOneDay;
        if (markerAge) c.markerMTime = kNow - *markerAge * kOneDay;
        return c;
    };
    struct Case { const char* what; std::string path; Classifier::ProjectContext ctx; SafetyTier tier; std::string reason; };
    // With the item at 90 days and the marker at 2, the newer time wins and the folder stays
    // review; with 45 and 400 it is 45 days and safe. "Package.json" does not count as a project
    // file, because marker names are compared with their case, unlike rule paths. The .next folder
    // has a shorter limit and is safe at 14 days.
    const Case cases[] = {
        {"29 days", nodeModules, context(29.99, std::nullopt), SafetyTier::review,
         "node_modules: the project was changed 29 days ago, so you may still be using it."},
        {"30 days", nodeModules, context(30, std::nullopt), SafetyTier::safe, stale + "30 days."},
        {"1 day", nodeModules, context(1.5, std::nullopt), SafetyTier::review,
         "node_modules: the project was changed 1 day ago, so you may still be using it."},
        {"today", nodeModules, context(0.2, std::nullopt), SafetyTier::review,
         "node_modules: the project was changed 0 days ago, so you may still be using it."},
        {"future", nodeModules, context(-400, std::nullopt), SafetyTier::review,
         "node_modules: the project was changed 0 days ago, so you may still be using it."},
        {"newer marker", nodeModules, context(90, 2), SafetyTier::review,
         "node_modules: the project was changed 2 days ago, so you may still be using it."},
        {"older marker", nodeModules, context(45, 400), SafetyTier::safe, stale + "45 days."},
        {"marker in another case", nodeModules, context(90, 90, "Package.json"), SafetyTier::review,
         "node_modules with no project file next to it, so it may not be regenerable."},
        {"14-day rule", "/Users/me/site/.next", context(14, std::nullopt), SafetyTier::safe,
         "Next.js build cache and output. Rebuilt on the next dev or build run. The project hasn't been touched for 14 days."},
    };
    for (const auto& c : cases) {
        Classification r = classifier->classify(c.path, c.ctx, kNow);
        EXPECT_EQ(r.tier, c.tier) << c.what;
        EXPECT_EQ(r.reason, c.reason) << c.what;
        // Each path in the table is decided by a rule, so the pointer is read without a check. The
        // path's ending tells which of the two ids to expect.
        EXPECT_EQ(r.rule->id, c.path.ends_with(".next") ? "artifact-next" : "artifact-node-modules") << c.what;
    }
    // A rule without markers ignores the context.
    EXPECT_EQ(classifier->classify("/Users/me/site/__pycache__", context(0, std::nullopt), kNow).tier, SafetyTier::safe);
}

// Here the classifier has to find the siblings and times by itself, by looking up the matched
// folder's neighbours in the index.
TEST(Classifier, ProjectContextFromTheIndex) {
    // /  Users  me  site{node_modules{lodash}, package.json}  loose{node_modules}
    auto index = Index::createInMemory();
    // Only the root has no parent. The other rows are tied together by parent id, and the index
    // derives their paths from that chain of names.
    auto row = [](int64_t id, std::optional<int64_t> parent, std::string name, EntryKind kind, double ageDays,
                  uint64_t bytes) {
        Row r;
        r.id = id;
        r.parentID = parent;
        r.name = std::move(name);
        r.kind = kind;
        r.mtime = kNow - ageDays * kOneDay;
        r.totalAlloc = bytes;
        return r;
    };
    // The ages are chosen so that a wrong source shows. For the site project the newest valid time
    // is package.json at 45 days, against 50 for node_modules. Reading lodash (1 day) or the site
    // folder (0 days) instead would turn the verdict to review. The other node_modules is 100 days
    // old but has no marker beside it.
    index->append({
        row(1, std::nullopt, "/", EntryKind::directory, 0, 100),
        row(2, 1, "Users", EntryKind::directory, 0, 100),
        row(3, 2, "me", EntryKind::directory, 0, 100),
        row(4, 3, "site", EntryKind::directory, 0, 60),
        row(5, 4, "node_modules", EntryKind::directory, 50, 50),
        row(6, 5, "lodash", EntryKind::directory, 1, 50),
        row(7, 4, "package.json", EntryKind::file, 45, 10),
        row(8, 3, "loose", EntryKind::directory, 0, 40),
        row(9, 8, "node_modules", EntryKind::directory, 100, 40),
    });
    ScanSummary summary;
    summary.root = "/";
    // Closes the scan once the rows are in. The lookups below all come after it.
    index->finish(summary);

    auto classifier = Classifier::standard("/Users/me", {});
    const std::string stale = "Installed JavaScript dependencies. `npm install` recreates them. The project hasn't been touched for 45 days.";
    // Reads the entry without a check, so it may only be called with ids appended above.
    auto byId = [&](int64_t id) { return classifier->classify(*index->entry(id), *index, kNow); };

    Classification site = byId(5);
    EXPECT_EQ(site.tier, SafetyTier::safe);
    EXPECT_EQ(site.reason, stale);
    // Inside the matched folder the item is the folder itself, its siblings decide.
    Classification inside = byId(6);
    EXPECT_EQ(inside.tier, SafetyTier::safe);
    // lodash is the item asked about, yet the match is its parent. The reason therefore speaks of
    // 45 days and not of lodash's own single day.
    EXPECT_EQ(inside.matchedPath, "/Users/me/site/node_modules");
    EXPECT_EQ(inside.reason, stale);
    Classification loose = byId(9);
    // Age alone is not enough: at 100 days this folder is far past the limit, but without a
    // project file next to it nothing shows that it can be rebuilt.
    EXPECT_EQ(loose.tier, SafetyTier::review);
    EXPECT_EQ(loose.reason, "node_modules with no project file next to it, so it may not be regenerable.");
    // A path the index does not hold gives the context-free verdict; an unknown entry the empty path.
    EntryInfo ghost;
    // An id that was not appended, so the index can supply neither a path nor siblings for it.
    ghost.id = 999;
    // This overload takes the path from the caller. The node_modules rule still matches by name,
    // and the lack of siblings leads to the cautious answer.
    EXPECT_EQ(classifier->classify(ghost, "/Users/me/other/node_modules", *index, kNow).reason,
              "node_modules with no project file next to it, so it may not be regenerable.");
    // Without a path from the caller the entry resolves to the empty path, which lies outside the
    // home and so gets the protected fallback.
    Classification unknown = classifier->classify(ghost, *index, kNow);
    EXPECT_EQ(unknown.tier, SafetyTier::protected_);
    EXPECT_EQ(unknown.reason, "Outside your home folder and not recognised, so it is left alone.");
    // A listing gives the same answers as classifying each child alone, at the root as well.
    for (int64_t folder : {int64_t(1), int64_t(3), int64_t(4), int64_t(5), int64_t(8)}) {
        auto children = index->children(folder, 3000);
        auto listed = classifier->classifyChildren(children, index->path(folder), *index, kNow);
        // The loop below indexes both lists with one counter, so a difference in length has to
        // stop the test first. Among the listed folders, node_modules itself (id 5) is the
        // delicate one: its child's verdict depends on the folder's siblings, not on the listing.
        ASSERT_EQ(listed.size(), children.size());
        for (size_t i = 0; i < children.size(); ++i)
            EXPECT_EQ(listed[i], classifier->classify(children[i], *index, kNow)) << children[i].name;
    }
    // Rules without markers never read the index.
    EXPECT_EQ(classifier->classify(*index->entry(7), *index, kNow).reason,
              "Not recognised. Check what it is before removing it.");
}

// A home reached through a link has to be resolved when the classifier is built; otherwise paths
// under the real folder would count as outside the home.
TEST(Classifier, SymlinkedHomeGivesTheRealHomesVerdicts) {
    TempDir dir;
    const std::string real = dir.mkdir("real-home");
    const std::string link = dir / "home-link";
    std::filesystem::create_directory_symlink(real, link);
    auto classifier = Classifier::standard(link, {});
    // The temporary folder can itself lie behind a link, as /tmp does on macOS, so the expected
    // home is the resolved path and not the one mkdir returned.
    const std::string canonical = std::filesystem::canonical(real).string();
    EXPECT_EQ(classifier->home(), canonical);
    // Neither .ssh nor notes.txt is ever created. Both verdicts come from the path text alone.
    EXPECT_EQ(classifier->classify(canonical + "/.ssh").rule->id, "protect-keys");
    EXPECT_EQ(classifier->classify(canonical + "/notes.txt").tier, SafetyTier::review);
}

// A user's hundred thousand rules cost a classification what a few cost: only the rules whose literal
// beginning and end fit the path are looked at, and the verdicts keep the rule order at each level.
TEST(Classifier, ManyUserRulesCostAboutThePathsLengthAndKeepTheirOrder) {
    // Makes count numbered glob rules plus two fixed ones at the end. The same numbers give the
    // same rules for every count, so the small set's rules all occur in the large one.
    auto userRules = [](int count) {
        std::vector<Rule> rules;
        for (int i = 0; i < count; ++i) {
            const std::string n = std::to_string(i);
            Rule r;
            r.id = "user:g" + n;
            r.name = "Glob " + n;
            r.description = "Rule " + n;
            r.tier = SafetyTier::review;
            // Odd numbers get a glob under one project folder, even numbers one for a cache folder
            // at any depth. So proj7 and cache4 exist, but proj8 does not, which is why
            // /home/me/proj8/y.tmp expects no rule.
            r.paths = {i % 2 ? "~/proj" + n + "/**/*.tmp" : "/**/cache" + n + "/*"};
            rules.push_back(std::move(r));
        }
        // Two rules for one folder at the end, an exact path after a glob: the exact one decides.
        Rule glob;
        glob.id = "user:late-glob";
        glob.name = glob.description = "Late glob";
        glob.tier = SafetyTier::review;
        // "Keep*" also fits the name "keepers", since letter case is ignored. Both late rules
        // therefore match /home/me/proj7/a/keepers.
        glob.paths = {"~/proj7/**/Keep*"};
        Rule exact = glob;
        exact.id = "user:late-exact";
        exact.name = exact.description = "Late exact";
        exact.paths = {"~/proj7/a/keepers"};
        // The glob goes in first on purpose. If list order alone decided, it would win over the
        // exact path.
        rules.push_back(glob);
        rules.push_back(exact);
        return rules;
    };
    // Ten numbered rules are 0 to 9, enough for every case below except cache100.
    auto few = Classifier::standard("/home/me", userRules(10));
    auto many = Classifier::standard("/home/me", userRules(100'000));

    std::string deep = "/home/me/proj7";
    // Adds 300 folders, so a search that restarted in full at each level would show up in the
    // counters.
    for (int level = 0; level < 300; ++level) deep += "/d";
    const std::vector<std::pair<std::string, std::string>> cases{
        {"/home/me/proj7/x/y.tmp", "user:g7"},
        {"/home/me/PROJ7/x/Y.TMP", "user:g7"},
        {"/home/me/proj9/a/y.tmp", "user:g9"},
        {"/home/me/proj8/y.tmp", ""},
        {"/home/me/stuff/cache4/a", "user:g4"},
        {"/home/me/stuff/cache4/a/b", "user:g4"}, // inherited from a
        {"/home/me/proj7/a/keepers", "user:late-exact"},
        {"/home/me/proj7/a/Keeper", "user:late-glob"},
        {deep + "/x.tmp", "user:g7"},
        {deep + "/cache100/x", "user:g100"},
    };
    for (const auto& [path, rule] : cases) {
        // Declared anew for each path, so the counts of one case cannot leak into the limits of
        // the next.
        GlobSet::Work fewWork, manyWork;
        const Classification a = few->classify(path, std::nullopt, kNow, &fewWork);
        const Classification b = many->classify(path, std::nullopt, kNow, &manyWork);
        EXPECT_EQ(b.rule ? b.rule->id : "", rule) << path;
        // The small and the large set are compared only where both hold the deciding rule, or
        // where none applies. cache100 exists only in the large set, so its path is left out.
        if (rule.empty() || rule == "user:g7" || rule.starts_with("user:late") || rule == "user:g9" || rule == "user:g4") {
            EXPECT_EQ(a.tier, b.tier) << path;
            EXPECT_EQ(a.reason, b.reason) << path;
        }
        // The rules looked at are those that fit, at most a few per level; the steps through the sorted
        // tables follow the path's length.
        const size_t levels = static_cast<size_t>(std::count(path.begin(), path.end(), '/')) + 1;
        // For /home/me/proj7/x/y.tmp there are 5 slashes and so 6 levels, which allows 12
        // candidates more than the small set needs. Trying every rule would give about 100,000.
        EXPECT_LE(manyWork.candidates, fewWork.candidates + 2 * levels) << path;
        // The same path has 22 characters, so at most 132 steps are allowed, however many rules
        // are loaded.
        EXPECT_LE(manyWork.steps, 6 * path.size()) << path;
    }
}

// A chain thousands of folders deep costs each classification about its path's length, not the length
// times the depth: the removal-time look classifies every level of such a chain.
TEST(Classifier, ADeepPathCostsAboutItsLength) {
    auto classifier = Classifier::standard("/home/me", {});
    // Two depths tell linear growth from quadratic. The paths are 213 and 8,013 characters long;
    // reading every prefix afresh would take about 16 million characters for the longer one.
    for (const int levels : {100, 4000}) {
        std::string path = "/home/me/junk";
        for (int level = 0; level < levels; ++level) path += "/d";
        GlobSet::Work work;
        const Classification c = classifier->classify(path, std::nullopt, kNow, &work);
        // Review is what an unrecognised path under the home gets, so the chain must not pick up a
        // safe or protected verdict on the way.
        EXPECT_EQ(c.tier, SafetyTier::review) << levels;
        // Both counters share one limit: 852 for the short chain and 32,052 for the long one.
        EXPECT_LE(work.steps + work.candidates, 4 * path.size()) << levels;
    }
}
}  // namespace GlobAndProjectTest

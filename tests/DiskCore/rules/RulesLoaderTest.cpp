/*
 * Pins how JSON text becomes cleanup rules and which of those rules a Classifier accepts. The
 * tests work at three depths: RulesDocument::read on bare text, Classifier::loadUserRules on a
 * file written just before, and classify on paths below a chosen home folder. Reading is all or
 * nothing for the document, while the loader's later checks drop single rules and report a problem
 * for each. Loaded paths keep their "~", so a test can load with one home and classify with
 * another. The built-in lists go through the same reader and are pinned by position, so moving a
 * rule shows up here.
 */
#include "rules/BuiltInRules.h"
#include "rules/Classifier.h"
#include "rules/RulesDocument.h"
#include "TempDir.h"
#include "TimeLimit.h"
#include "platform/UserFolders.h"
#include "util/JsonText.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

namespace RulesLoaderTest {

// Creates the parent folder first, because opening a stream for writing doesn't create one.
// Truncation lets a loop reuse one path without the tail of a longer earlier text. The stream is a
// temporary, so it is flushed and closed at the end of the statement, before a loader opens the
// file.
void writeFile(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Begins with a colon because the loader puts the rule's id in front of it, as in "s3: a "safe"
// rule must ...". That id is the one written in the file, without the "user:" prefix.
const std::string kSafeProblem =
    ": a \"safe\" rule must name a specific folder under ~/ (no wildcards at the first level, no bare names). "
    "Use \"review\" instead.";

// Nothing is escaped here: id, tier and extra must already be valid inside JSON, which also lets a
// test pass in a wrong tier or type. extra holds further members without a leading comma. For
// example, "a", "review" and "names":["x"] give
// {"id":"a","name":"N","description":"D","tier":"review","names":["x"]}.
std::string ruleJson(const std::string& id, const std::string& tier, const std::string& extra) {
    return R"({"id":")" + id + R"(","name":"N","description":"D","tier":")" + tier + "\"" +
           (extra.empty() ? "" : "," + extra) + "}";
}

// Unknown keys are ignored in a rule ("unknown") and in its cleanup object ("extra"), and a null
// for an optional key reads as if the key were absent.
TEST(RulesDocument, ReadsFieldsAndDefaults) {
    auto rules = RulesDocument::read(R"([
      {"id":"a","name":"A","description":"D","tier":"safe","paths":["~/x"],"unknown":1,
       "sideEffect":null,"staleDays":14,"group":"G","suggest":false,"contentsOnly":true,
       "cleanup":{"type":"command","argv":["brew","cleanup"],"summary":"S","extra":true}},
      {"id":"b","name":"B","description":"D","tier":"protected","names":["n"],"cleanup":{"type":"trash"}},
      {"id":"c","name":"C","description":"D","tier":"review","cleanup":{"type":"whatever"}}
    ])");
    ASSERT_TRUE(rules);
    // The size has to be asserted, not just expected, because the lines below index into the list.
    ASSERT_EQ(rules->size(), 3u);
    const Rule& a = (*rules)[0];
    EXPECT_EQ(a.paths, std::vector<std::string>{"~/x"});
    EXPECT_FALSE(a.sideEffect);
    EXPECT_EQ(a.staleDays, 14);
    EXPECT_EQ(a.group, "G");
    EXPECT_FALSE(a.suggest);
    EXPECT_TRUE(a.contentsOnly);
    // Comparing the whole value covers the kind, the arguments and the summary at once.
    EXPECT_EQ(a.cleanup, CleanupMethod::command({"brew", "cleanup"}, "S"));
    EXPECT_EQ((*rules)[1].tier, SafetyTier::protected_);
    EXPECT_TRUE((*rules)[1].cleanup.isTrash());
    EXPECT_TRUE((*rules)[1].suggest);
    // A cleanup type that is text but not a known word falls back to the trash. A type that is
    // absent or not text refuses the whole document instead, as the next test shows.
    EXPECT_TRUE((*rules)[2].cleanup.isTrash());
    EXPECT_FALSE((*rules)[2].staleDays);
}

// Each bad element is placed after a rule that reads well alone, so a refusal can only come from
// the bad one, and a reader that kept the good rule and skipped the other would fail.
TEST(RulesDocument, OneBadElementSpoilsTheWholeDocument) {
    const std::string good = ruleJson("ok", "safe", R"("paths":["~/x"])");
    // A wrong type is never taken as "absent", even for an optional key: a null sideEffect is
    // fine, but "no" for suggest or 1.5 for staleDays refuses everything. A command needs both
    // argv and summary.
    const char* bad[] = {
        R"({"name":"N","description":"D","tier":"safe"})",                       // no id
        R"({"id":"x","name":"N","description":"D","tier":null})",                // required key null
        R"({"id":"x","name":"N","description":"D","tier":"Safe"})",              // unknown tier
        R"({"id":"x","name":"N","description":"D","tier":"safe","paths":"~/x"})", // list expected
        R"({"id":"x","name":"N","description":"D","tier":"safe","paths":[1]})",
        R"({"id":"x","name":"N","description":"D","tier":"safe","suggest":"no"})",
        R"({"id":"x","name":"N","description":"D","tier":"safe","staleDays":1.5})",
        R"({"id":"x","name":"N","description":"D","tier":"safe","staleDays":"30"})",
        R"({"id":"x","name":"N","description":"D","tier":"safe","cleanup":{}})",
        R"({"id":"x","name":"N","description":"D","tier":"safe","cleanup":{"type":1}})",
        R"({"id":"x","name":"N","description":"D","tier":"safe","cleanup":{"type":"command","argv":["a"]}})",
        R"({"id":"x","name":"N","description":"D","tier":"safe","cleanup":{"type":"command","summary":"s"}})",
        R"({"id":"x","name":"N","description":"D","tier":"safe","cleanup":"trash"})",
        R"("not an object")",
    };
    // Shows that the good rule and the brackets around it are accepted, without which the refusals
    // below would prove nothing.
    ASSERT_TRUE(RulesDocument::read("[" + good + "]"));
    for (const char* element : bad)
        EXPECT_FALSE(RulesDocument::read("[" + good + "," + element + "]")) << element;
    // The top level must be a list, even for a single rule.
    EXPECT_FALSE(RulesDocument::read(R"({"id":"x"})"));
    EXPECT_FALSE(RulesDocument::read("[" + good));
    // The byte 0xff can't occur in UTF-8, so text holding it is refused even though its JSON
    // structure is sound.
    EXPECT_FALSE(RulesDocument::read("[\"\xff\"]"));
    // An empty list is a valid document with no rules, which is a different answer from a refused
    // one.
    EXPECT_TRUE(RulesDocument::read("[]")->empty());
}

// Covers two stages. Text that RulesDocument refuses gives no rules and one general problem. Text
// that reads is then checked rule by rule: a failing rule is dropped with a problem of its own,
// and the others load in file order with "user:" put before their ids.
TEST(RulesLoader, ChecksAndProblemTexts) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> ids;
        std::vector<std::string> problems;
    };
    // In the safe cases, s2 passes because its wildcard comes below the first level, Library. s3
    // fails although its first path is good, since one bad path is enough. s4 lies outside the
    // home folder, s5 and s8 name the home folder itself, and s6 and s7 use a bare name. s9 passes
    // because "~//Foo/" is tidied to "~/Foo" before the check.
    const std::vector<Case> cases = {
        {"empty array", "[]", {}, {}},
        {"one unknown tier", "[" + ruleJson("a", "review", R"("names":["x"])") + "," + ruleJson("b", "sometimes", R"("names":["x"])") + "]",
         {}, {"rules.json isn't a valid list of rules, so none were loaded."}},
        {"not JSON", "{oops", {}, {"rules.json isn't a valid list of rules, so none were loaded."}},
        {"command without summary",
         "[" + ruleJson("a", "review", R"("names":["x"],"cleanup":{"type":"command","argv":["rm"]})") + "]",
         {}, {"rules.json isn't a valid list of rules, so none were loaded."}},
        {"no paths or names", "[" + ruleJson("empty", "review", "") + "," + ruleJson("fine", "review", R"("names":["x"])") + "]",
         {"user:fine"}, {"empty: needs at least one path or name."}},
        {"safe rule forms",
         "[" + ruleJson("s1", "safe", R"("paths":["~/Library/Caches/Foo"])") + "," +
             ruleJson("s2", "safe", R"("paths":["~/Library/Caches/*"])") + "," +
             ruleJson("s3", "safe", R"("paths":["~/Library/Caches/Foo","~/*/Cache"])") + "," +
             ruleJson("s4", "safe", R"("paths":["/tmp/x"])") + "," +
             ruleJson("s5", "safe", R"("paths":["~/"])") + "," +
             ruleJson("s6", "safe", R"("paths":["~/Foo"],"names":["Cache"])") + "," +
             ruleJson("s7", "safe", R"("names":["Cache"])") + "," +
             ruleJson("s8", "safe", R"("paths":["~"])") + "," +
             ruleJson("s9", "safe", R"("paths":["~//Foo/"])") + "]",
         {"user:s1", "user:s2", "user:s9"},
         {"s3" + kSafeProblem, "s4" + kSafeProblem, "s5" + kSafeProblem, "s6" + kSafeProblem,
          "s7" + kSafeProblem, "s8" + kSafeProblem}},
        {"review and protected with names only",
         "[" + ruleJson("r", "review", R"("names":["x"])") + "," + ruleJson("p", "protected", R"("names":["y"])") + "]",
         {"user:r", "user:p"}, {}},
    };
    TempDir dir;
    const std::string file = dir / "rules.json";
    // Each case overwrites the same file, so the loader has to read it afresh on every call.
    for (const auto& c : cases) {
        writeFile(file, c.text);
        auto loaded = Classifier::loadUserRules(file, "/home/me");
        std::vector<std::string> ids;
        for (const auto& r : loaded.rules) ids.push_back(r.id);
        EXPECT_EQ(ids, c.ids) << c.what;
        EXPECT_EQ(loaded.problems, c.problems) << c.what;
    }
    // Having no rules file is the normal state for a user who wrote none, so it gives neither a
    // problem nor the unreadable flag.
    auto missing = Classifier::loadUserRules(dir / "nothing.json", "/home/me");
    EXPECT_TRUE(missing.rules.empty());
    EXPECT_TRUE(missing.problems.empty());
    EXPECT_FALSE(missing.unreadable);
}

// An accepted user rule doesn't keep everything it asks for. Its cleanup becomes the trash, so the
// "rm -rf /" written here never reaches the loaded rule, and the members that steer how rules
// override one another are reset. There is no problem text for this; the rule simply loads without
// them.
TEST(RulesLoader, RewritesAcceptedRules) {
    TempDir dir;
    const std::string file = dir / "rules.json";
    writeFile(file, "[" +
        ruleJson("mine", "protected",
             R"("paths":["~/Stuff"],"keepInside":true,"overridable":true,"overridesProtected":true,)"
             R"("projectMarkers":["package.json"],"staleDays":3,"suggest":false,"group":"G",)"
             R"("quitApps":["App"],"contentsOnly":true,"sideEffect":"E",)"
             R"("cleanup":{"type":"command","argv":["rm","-rf","/"],"summary":"S"})") + "]");
    auto loaded = Classifier::loadUserRules(file, "/home/me");
    // The next line takes a reference to the first rule, so an empty list must stop the test here.
    ASSERT_EQ(loaded.rules.size(), 1u);
    const Rule& r = loaded.rules[0];
    EXPECT_EQ(r.id, "user:mine");
    EXPECT_TRUE(r.cleanup.isTrash());
    EXPECT_FALSE(r.keepInside);
    EXPECT_FALSE(r.overridable);
    EXPECT_FALSE(r.overridesProtected);
    EXPECT_TRUE(r.projectMarkers.empty());
    // Everything else keeps its value.
    EXPECT_EQ(r.staleDays, 3);
    EXPECT_FALSE(r.suggest);
    EXPECT_EQ(r.group, "G");
    EXPECT_EQ(r.quitApps, std::vector<std::string>{"App"});
    EXPECT_TRUE(r.contentsOnly);
    EXPECT_EQ(r.sideEffect, "E");
    EXPECT_EQ(r.paths, std::vector<std::string>{"~/Stuff"});
    EXPECT_EQ(r.tier, SafetyTier::protected_);
}

// These paths come from UserFolders and not from a TempDir, so both files are removed before the
// first check and again at the end. A leftover would change which path userRulesURL picks, here or
// in a later test that uses the same folders.
TEST(RulesLoader, CurrentFileBeatsTheLegacyOne) {
    const std::string current = UserFolders::dataFolder() + "/rules.json";
    const std::string legacy = UserFolders::legacyDataFolder() + "/rules.json";
    std::filesystem::remove(current);
    std::filesystem::remove(legacy);
    // With neither file present the answer is the current path, not an empty one.
    EXPECT_EQ(Classifier::userRulesURL(), current);

    writeFile(legacy, "[" + ruleJson("old", "review", R"("names":["old-thing"])") + "]");
    EXPECT_EQ(Classifier::userRulesURL(), legacy);
    auto fromLegacy = Classifier::withUserRules("/home/me");
    // User rules follow the built-in ones, so the single rule from the file is the last in the
    // list.
    EXPECT_EQ(fromLegacy->rules().back().id, "user:old");

    // The legacy file stays in place, so from here on both exist and the choice between them is
    // really tested.
    writeFile(current, "[" + ruleJson("new", "review", R"("names":["new-thing"])") + "]");
    EXPECT_EQ(Classifier::userRulesURL(), current);
    auto fromCurrent = Classifier::withUserRules("/home/me");
    // One rule more than the built-in list, not two: the files are alternatives and are never
    // merged.
    EXPECT_EQ(fromCurrent->rules().size(), BuiltInRules::rules().size() + 1);
    EXPECT_EQ(fromCurrent->rules().back().id, "user:new");
    EXPECT_EQ(fromCurrent->classify("/anywhere/new-thing").rule->id, "user:new");
    // The name from the legacy file matches no rule at all, although that file still exists.
    EXPECT_EQ(fromCurrent->classify("/anywhere/old-thing").rule, nullptr);

    std::filesystem::remove(current);
    std::filesystem::remove(legacy);
}

// The full list is the common text followed by the Linux supplement, in that order. With 54 common
// rules, index 53 is the last common one and index 54 is the supplement's first, (*linux)[0].
// Adding a common rule means changing each 54 here.
TEST(BuiltInRules, TextsReadIntoTheFullList) {
    auto common = RulesDocument::read(BuiltInRules::text());
    auto linux = RulesDocument::read(BuiltInRules::linuxSupplementText());
    ASSERT_TRUE(common);
    ASSERT_TRUE(linux);
    ASSERT_EQ(common->size(), 54u);
    const auto& all = BuiltInRules::rules();
    ASSERT_EQ(all.size(), 54u + linux->size());
    for (size_t i = 0; i < all.size(); ++i)
        EXPECT_EQ(all[i], i < 54 ? (*common)[i] : (*linux)[i - 54]);

    std::set<std::string> ids;
    // insert reports false for an id that is already in the set, which catches repeats within one
    // list and across both.
    for (const auto& r : all) EXPECT_TRUE(ids.insert(r.id).second) << "duplicate id " << r.id;
    for (const auto& r : *linux) EXPECT_TRUE(r.id.ends_with("-linux")) << r.id;
}

// Pins the order and the flags of the common list as well as its size. Inserting or moving a rule
// shifts the numbers below, so a change to the list has to be matched here on purpose.
TEST(BuiltInRules, InvariantsOfTheCommonList) {
    const auto rules = *RulesDocument::read(BuiltInRules::text());
    // The numbers count from 1 while the vector counts from 0: rule 18 in the lists below is
    // rules[17] in the direct checks.
    auto numbersWhere = [&](auto pred) {
        std::vector<int> out;
        for (size_t i = 0; i < rules.size(); ++i)
            if (pred(rules[i])) out.push_back(static_cast<int>(i + 1));
        return out;
    };
    // Counts the rules of one tier wherever they stand. The three counts, 14 + 15 + 25, add up to
    // the 54 rules of the list.
    auto tierRun = [&](SafetyTier t) { return numbersWhere([t](const Rule& r) { return r.tier == t; }).size(); };
    EXPECT_EQ(tierRun(SafetyTier::protected_), 14u);
    EXPECT_EQ(tierRun(SafetyTier::review), 15u);
    EXPECT_EQ(tierRun(SafetyTier::safe), 25u);
    // The count alone would allow protected rules anywhere; this also requires them to be the
    // first 14.
    EXPECT_EQ(numbersWhere([](const Rule& r) { return r.tier == SafetyTier::protected_; }),
              (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}));

    EXPECT_EQ(numbersWhere([](const Rule& r) { return r.cleanup.isCommand(); }), (std::vector<int>{18, 27, 36, 44}));
    EXPECT_EQ(rules[17].id, "simulator-devices");
    EXPECT_EQ(rules[26].cleanup, CleanupMethod::command({"brew", "cleanup", "-s"},
                                                        "Run brew cleanup to remove old downloads and versions"));
    EXPECT_EQ(rules[35].id, "docker-data");
    EXPECT_EQ(rules[43].cleanup.argv, (std::vector<std::string>{"tmutil", "thinlocalsnapshots", "/", "9999999999999", "4"}));
    // Compare this with the project markers below: rule 52 overrides protection but has no
    // markers, and rule 15 is in the same position. The two lists must not be assumed equal.
    EXPECT_EQ(numbersWhere([](const Rule& r) { return r.overridesProtected; }),
              (std::vector<int>{15, 48, 49, 50, 51, 52, 53, 54}));
    EXPECT_EQ(numbersWhere([](const Rule& r) { return r.overridable; }), std::vector<int>{4});
    EXPECT_EQ(numbersWhere([](const Rule& r) { return r.keepInside; }), std::vector<int>{9});
    EXPECT_EQ(numbersWhere([](const Rule& r) { return r.contentsOnly; }).size(), 17u);
    EXPECT_EQ(numbersWhere([](const Rule& r) { return !r.suggest; }), (std::vector<int>{38, 45, 46, 47}));
    EXPECT_EQ(numbersWhere([](const Rule& r) { return !r.quitApps.empty(); }),
              (std::vector<int>{15, 16, 28, 33, 34, 35}));
    EXPECT_EQ(numbersWhere([](const Rule& r) { return !r.projectMarkers.empty(); }),
              (std::vector<int>{48, 49, 50, 51, 53, 54}));
    EXPECT_EQ(rules[47].description, "Installed JavaScript dependencies. `npm install` recreates them.");
    EXPECT_EQ(rules[53].description, "SwiftPM build products. Rebuilt on the next `swift build`.");
    EXPECT_EQ(rules[50].projectMarkers,
              (std::vector<std::string>{"requirements.txt", "pyproject.toml", "setup.py", "Pipfile"}));

    // The group is optional, so rules without one are skipped. The set then holds each title once,
    // and a misspelt title would appear as an extra entry.
    std::set<std::string> groups;
    for (const auto& r : rules)
        if (r.group) groups.insert(*r.group);
    EXPECT_EQ(groups, (std::set<std::string>{"Developer caches & build data", "App caches & logs",
                                              "VMs, containers & emulators", "Needs your review",
                                              "Stale project dependencies"}));
    // Spot checks by rule number, hence n - 1, that these rules carry no group title.
    for (int n : {1, 5, 9, 14, 45, 46, 47}) EXPECT_FALSE(rules[n - 1].group) << n;

    // The classifier gets the parsed rules directly, without the loader's resets, so keepInside on
    // rule 9 is still set. The names are compared as a set, in lower case and without regard to
    // order.
    Classifier classifier(rules, "/Users/me");
    EXPECT_EQ(classifier.keepInsideLeafNames(),
              (std::unordered_set<std::string>{"cookies", "cookies-journal", "login data", "login data-journal",
                                                "local state", "local storage", "session storage", "indexeddb",
                                                "web data", "web data-journal", "network", "databases",
                                                "httpstorages", "token", "stored_tokens"}));
}

// "~/Important/" and "~/Work//Taxes" name the same folders as their plain forms: the files they protect
// must read as protected, not as review.
TEST(RulesLoader, RulePathsAreTidiedAsQueriedPathsAre) {
    TempDir dir;
    const std::string file = dir / "rules.json";
    writeFile(file, "[" + ruleJson("important", "protected", R"("paths":["~/Important/","~/Work//Taxes","~//Keep//"])") +
                        "," + ruleJson("cache", "safe", R"("paths":["~/.cache//tool/"])") + "]");
    auto loaded = Classifier::loadUserRules(file, "/home/me");
    EXPECT_TRUE(loaded.problems.empty());
    ASSERT_EQ(loaded.rules.size(), 2u);
    // Trailing and doubled slashes are gone, including the one straight after "~": "~//Keep//"
    // becomes "~/Keep".
    EXPECT_EQ(loaded.rules[0].paths, (std::vector<std::string>{"~/Important", "~/Work/Taxes", "~/Keep"}));
    EXPECT_EQ(loaded.rules[1].paths, (std::vector<std::string>{"~/.cache/tool"}));

    // The rules were loaded for "/home/me", but their paths still start with "~", so here they
    // apply below the temporary folder. None of the classified files exist; only the path text
    // counts.
    auto classifier = Classifier::standard(dir.path(), loaded.rules);
    // Takes in the named folder itself as well as what lies below it.
    for (const char* path : {"/Important", "/Important/letter.pdf", "/Work/Taxes/2024.pdf", "/Keep/x"}) {
        Classification c = classifier->classify(dir.path() + path);
        EXPECT_EQ(c.tier, SafetyTier::protected_) << path;
        ASSERT_TRUE(c.rule) << path;
        EXPECT_EQ(c.rule->id, "user:important") << path;
    }
    EXPECT_EQ(classifier->classify(dir.path() + "/.cache/tool/blob").tier, SafetyTier::safe);
}

// Every spelling of a path is kept in one lexical form, so a protected rule that loads protects what it
// names; a spelling with no such form is refused with a problem, never loaded to match nothing.
TEST(RulesLoader, RulePathsAreKeptInOneLexicalFormOrRefused) {
    TempDir dir;
    const std::string file = dir / "rules.json";
    // A "." step is dropped, and a ".." step removes the name before it. In
    // "~/a/b/../../Important/./" the two ".." remove b and then a, which leaves "~/Important". A
    // "." after "**" does no harm, since it removes nothing.
    const std::vector<std::pair<std::string, std::string>> same = {
        {"~/./Important", "~/Important"},   {"~/Important/.", "~/Important"}, {"~/a/../Important", "~/Important"},
        {"~//Important/", "~/Important"},   {"~/a/b/../../Important/./", "~/Important"},
        {"~/**/./x.kdbx", "~/**/x.kdbx"},   {"/opt/../srv/data", "/srv/data"}, {"~/", "~"},
    };
    for (const auto& [written, form] : same) {
        SCOPED_TRACE(written);
        writeFile(file, "[" + ruleJson("p", "protected", R"("paths":[")" + written + R"("])") + "]");
        auto loaded = Classifier::loadUserRules(file, "/home/me");
        EXPECT_TRUE(loaded.problems.empty());
        ASSERT_EQ(loaded.rules.size(), 1u);
        EXPECT_EQ(loaded.rules[0].paths, std::vector<std::string>{form});
        // The classification below asks about /Important, so only the spellings that reduce to
        // that folder go on.
        if (form != "~/Important") continue;
        auto classifier = Classifier::standard(dir.path(), loaded.rules);
        for (const char* path : {"/Important", "/Important/letter.pdf"})
            EXPECT_EQ(classifier->classify(dir.path() + path).tier, SafetyTier::protected_) << path;
    }

    // The first three don't start at ~/ or /, and the next two climb above their start. After a
    // wildcard, ".." has no fixed name to remove, since "a*" can match many folders. The empty
    // text names nothing.
    const std::vector<std::string> refusedPaths = {"Important", "./Important", "~me/Important", "~/../other",
                                                   "/..", "~/**/../Important", "~/a*/../b", ""};
    for (const auto& written : refusedPaths) {
        SCOPED_TRACE(written);
        // The second rule is there to show that a refused path costs only its own rule and not the
        // file.
        writeFile(file, "[" + ruleJson("p", "protected", R"("paths":[")" + written + R"("])") + "," +
                            ruleJson("fine", "protected", R"("paths":["~/Fine"])") + "]");
        auto loaded = Classifier::loadUserRules(file, "/home/me");
        ASSERT_EQ(loaded.rules.size(), 1u);
        EXPECT_EQ(loaded.rules[0].id, "user:fine");
        EXPECT_EQ(loaded.problems, std::vector<std::string>{"p: \"" + written + "\" can't be matched. Write a path from ~/ "
                                                            "or /, with no \"..\" above its start or after a wildcard."});
        // The flag stands for a file that couldn't be read as rules at all, not for a single rule
        // that was dropped.
        EXPECT_FALSE(loaded.unreadable);
    }
    // A name is matched against one part of a path, so a text with a slash, an empty one, or the
    // special steps "." and ".." can't be one.
    for (const std::string written : {"a/b", "", ".", ".."}) {
        SCOPED_TRACE(written);
        writeFile(file, "[" + ruleJson("n", "protected", R"("names":[")" + written + R"("])") + "]");
        auto loaded = Classifier::loadUserRules(file, "/home/me");
        EXPECT_TRUE(loaded.rules.empty());
        EXPECT_EQ(loaded.problems, std::vector<std::string>{"n: \"" + written + "\" isn't a file or folder name."});
    }
}

// A "safe" rule is checked in its lexical form: "~/a/../*" is "~/*", which names no specific folder.
TEST(RulesLoader, TheSafeCheckSeesTheLexicalForm) {
    TempDir dir;
    const std::string file = dir / "rules.json";
    // As written, the first level is the plain name "a", which would pass. The path does have a
    // lexical form, so the expected problem is the one about safe rules and not the one about
    // paths that can't be matched.
    writeFile(file, "[" + ruleJson("s", "safe", R"("paths":["~/a/../*"])") + "]");
    auto loaded = Classifier::loadUserRules(file, "/home/me");
    EXPECT_TRUE(loaded.rules.empty());
    EXPECT_EQ(loaded.problems, std::vector<std::string>{"s" + kSafeProblem});
}

TEST(RulesDocument, NestingDeeperThanAnyRulesFileIsRefused) {
    // A rule may carry members of its own (ignored) nested a good deal deeper than rules need; past the
    // limit the whole document is refused, as damage.
    auto nested = [](int depth) {
        return ruleJson("a", "review", "\"paths\":[\"/x\"],\"later\":" + std::string(depth, '[') + std::string(depth, ']'));
    };
    // The list and the rule take one level each, so this depth reaches the limit exactly and is
    // still read. One bracket more is refused.
    const int deepest = JsonText::deepestNesting - 2; // the list and the rule hold the member
    EXPECT_TRUE(RulesDocument::read("[" + nested(deepest) + "]"));
    EXPECT_FALSE(RulesDocument::read("[" + nested(deepest + 1) + "]"));
    EXPECT_FALSE(RulesDocument::read(std::string(1000, '[') + std::string(1000, ']')));
    // Brackets inside texts are no nesting.
    EXPECT_TRUE(RulesDocument::read("[" + ruleJson("b", "review", "\"names\":[\"" + std::string(500, '[') + "\"]") + "]"));
}

// A rules file of junk, however it is shaped, is refused (or read) in one pass with memory of the order of
// the file, never a multiple of it in parsed values: the main window and every helper sweep load it.
TEST(RulesLoader, JunkOfTheFileSizeLimitIsReadInLittleMemory) {
    TempDir dir;
    const std::string path = dir / "rules.json";
    const std::string problem = "rules.json isn't a valid list of rules, so none were loaded.";
    // This is 8 MiB. Some of the texts come out slightly longer because of the JSON around the
    // filler.
    const size_t size = 8u << 20;
    // Gives a list body that ends without a comma and is at most two bytes longer than asked,
    // hence the reserve. For 4 bytes the result is "0,0,0"; for 8 MiB it holds 4,194,305 zeros.
    auto zeros = [&](size_t bytes) {
        std::string out;
        out.reserve(bytes + 2);
        while (out.size() < bytes) out += "0,";
        out += "0";
        return out;
    };
    struct Case {
        const char* what;
        std::string text;
        size_t rules; // rules read; none means refused
    };
    // The zeros take two bytes each in the file, so storing each one as a parsed value would cost
    // many times the text. The third case must still load its rule, which means the unknown member
    // has to be skipped and not kept.
    const Case cases[] = {
        {"nothing but opening brackets", std::string(size, '['), 0},
        {"a list of numbers", "[" + zeros(size) + "]", 0},
        {"a rule with an outsized unknown member", "[" + ruleJson("a", "review", "\"paths\":[\"/x\"],\"junk\":[" + zeros(size) + "]") + "]", 1},
        {"a list of names holding numbers", "[" + ruleJson("a", "review", "\"names\":[" + zeros(size) + "]") + "]", 0},
    };
    for (const Case& c : cases) {
        writeFile(path, c.text);
        // The callback's return value comes back as the outcome's status, so it uses small codes
        // that the message below explains.
        const ChildOutcome outcome = runWithin(std::chrono::seconds(60), [&] {
            const long long before = residentBytes();
            const auto loaded = Classifier::loadUserRules(path, "/h");
            if (loaded.rules.size() != c.rules) return 1;
            // A refusal must be complete: the unreadable flag is set and the one general problem
            // is the only one.
            if (c.rules == 0 && (!loaded.unreadable || loaded.problems != std::vector<std::string>{problem})) return 1;
            // The file's text is held once while it is read.
            return residentBytes("VmHWM:") - before < static_cast<long long>(size) + (32ll << 20) ? 0 : 2;
        });
        EXPECT_TRUE(outcome.finished && outcome.status == 0)
            << c.what << ": " << outcome.describe() << " (1: wrong answer, 2: memory grew by 32 MiB more than the file)";
    }
}
}  // namespace RulesLoaderTest

#pragma once
#include "rules/Classification.h"
#include "util/GlobSet.h"
#include "rules/Rule.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

struct EntryInfo;
class Index;

// Answers, for any path, how safe it is to remove and why. Built once from a list of rules and the home
// folder, then only read: any number of threads may classify at the same time without a lock.
//
// The verdict comes from the deepest matching rule (exact path, then leaf name, then glob, each in rule
// order at one level), except that protected data higher up the path wins unless the deeper rule may
// override protected data and all of that protected data is overridable.
class Classifier {
public:
    // What a project rule needs to know about the folder around its match.
    struct ProjectContext {
        std::unordered_set<std::string> siblingNames; // names in the folder holding the item (itself included)
        std::optional<double> markerMTime;            // latest modification time of a marker file there
        double itemMTime = 0;                         // modification time of the matched item
    };

    // The answer of loading the user's rules file: the accepted rules and one text per problem, both in
    // the file's order.
    struct LoadedRules {
        std::vector<Rule> rules;
        std::vector<std::string> problems;
        // True when the file exists but cannot be read or is not a rules document: its rules are missing,
        // so nothing may be removed on the rules that are left (problems holds why).
        bool unreadable = false;
    };

    // What protected rules name, for finding protected items below a folder in the index without walking
    // the disk: lower-cased leaf names and home-expanded exact paths, those of keep-inside rules apart.
    struct ProtectedMarks {
        std::vector<std::string> names;
        std::vector<std::string> paths;
        std::vector<std::string> keptNames;
        std::vector<std::string> keptPaths;
    };

    // Builds the lookup tables. `home` is resolved once (links followed) when it exists, so a home reached
    // through a symbolic link gives the same verdicts as its real location. `unreadableUserRules`: the
    // problem of a user rules file that exists but could not be read (see unreadableUserRules()).
    Classifier(std::vector<Rule> rules, const std::string& home,
               std::optional<std::string> unreadableUserRules = std::nullopt);

    Classifier(const Classifier&) = delete;
    Classifier& operator=(const Classifier&) = delete;

    // The user's rules file: rules.json in the data folder, or the former product's file when only that exists.
    static std::string userRulesURL();
    // Reads and checks a user rules file; `home` is not consulted (checks work on the "~/" form).
    static LoadedRules loadUserRules(const std::string& from, const std::string& home);
    // The built-in rules followed by the given user rules (which passed loadUserRules).
    static std::shared_ptr<const Classifier> standard(const std::string& home, const std::vector<Rule>& userRules,
                                                      std::optional<std::string> unreadableUserRules = std::nullopt);
    // standard() with what the loader gave: its rules, and for a file that exists but cannot be read, its
    // first problem as unreadableUserRules(), so the cleaner refuses every removal.
    static std::shared_ptr<const Classifier> withLoadedRules(const std::string& home, const LoadedRules& loaded);
    // standard() with the rules of the user's rules file; the problems of single rules are dropped, and a
    // file that exists but cannot be read is remembered (unreadableUserRules()).
    static std::shared_ptr<const Classifier> withUserRules(const std::string& home);

    // Set when the user's rules file exists but could not be read or parsed: the problem text. The
    // cleaner then refuses every removal, since what those rules protect would read as removable.
    const std::optional<std::string>& unreadableUserRules() const { return unreadableUserRules_; }
    const ProtectedMarks& protectedMarks() const { return protectedMarks_; }

    const std::string& home() const { return home_; }
    const std::vector<Rule>& rules() const { return *rules_; }
    // Lower-cased leaf names that data of keep-inside rules can have (a quick pre-filter for mustKeepInside).
    const std::unordered_set<std::string>& keepInsideLeafNames() const { return keepInsideLeafNames_; }

    // The core: the verdict on a path; project rules are judged from `context` at time `now`. Its cost
    // follows the path's length and the matches found, not the number of rules; `work`, when given, is
    // told what the path rules' matching cost.
    Classification classify(std::string_view path, const std::optional<ProjectContext>& context, double now,
                            GlobSet::Work* work = nullptr) const;
    // No project context, the current time.
    Classification classify(std::string_view path) const;
    // Project rules are judged from the item's siblings in the index. `entry` is not consulted.
    Classification classify(const EntryInfo& entry, const std::string& path, const Index& index, double now) const;
    // As above, with the entry's full path looked up in the index.
    Classification classify(const EntryInfo& entry, const Index& index, double now) const;
    // The children of the folder at `folderPath`, as a folder listing shows them: for each child, in order,
    // the same answer as classify(child, path, index, now) with the path "/" + name at the root and
    // folderPath + "/" + name elsewhere. A project item shared by several children (such as the
    // node_modules folder above all of them) is looked up in the index once.
    std::vector<Classification> classifyChildren(const std::vector<EntryInfo>& children, const std::string& folderPath,
                                                 const Index& index, double now) const;

    // True when the path is protected by a keep-inside rule (data that must survive when a safe folder
    // around it is cleaned).
    bool mustKeepInside(std::string_view path) const;

private:
    struct StringHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    using RuleTable = std::unordered_map<std::string, std::vector<uint32_t>, StringHash, std::equal_to<>>;

    struct Candidate {
        uint32_t rule;
        std::string_view at;
    };
    // The working lists of one classify call.
    struct Scratch {
        std::string lowered;
        std::vector<size_t> levels;
        std::vector<std::pair<uint32_t, uint32_t>> found;
        std::vector<uint32_t> patterns;
        std::vector<Candidate> candidates;
    };

    // The matches at one level (`at`, lower-cased `loweredAt`), given the path patterns that cover it (in
    // pattern order), in match order: exact paths, leaf names, globs.
    void appendMatches(std::string_view at, std::string_view loweredAt, const uint32_t* patterns, size_t count,
                       std::vector<Candidate>& out) const;
    Classification decide(std::string_view path, const std::vector<Candidate>& candidates,
                          const std::optional<ProjectContext>& context, double now) const;
    Classification projectTier(const Rule& rule, const std::optional<ProjectContext>& context, double now) const;
    Classification fallback(std::string_view path) const;
    std::optional<ProjectContext> projectContext(const Rule& rule, const std::string& item, const Index& index) const;

    std::string home_;
    RuleTable byName_;
    // Every rule path, those without "*" (exact paths) first, each part in rule order and, within a rule,
    // path order; the rule of each.
    std::unique_ptr<const GlobSet> paths_;
    std::vector<uint32_t> pathRule_;
    uint32_t exactPaths_ = 0;
    // Shared with the verdicts, which point into it (see Classification::rule).
    std::shared_ptr<const std::vector<Rule>> rules_;
    std::unordered_set<std::string> keepInsideLeafNames_;
    ProtectedMarks protectedMarks_;
    std::optional<std::string> unreadableUserRules_;
};

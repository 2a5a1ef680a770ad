/*
 * Builds lookup tables from a list of rules and a home folder, then gives a path its verdict by
 * gathering the rules that match it or a folder above it and letting one of them decide. User
 * rules first pass through loadUserRules(), which normalises or refuses each one, and standard()
 * places the accepted ones after the built-in rules before constructing the tables. classify()
 * cuts the path into levels, appendMatches() collects the candidates deepest first, and decide()
 * picks from that order, with projectTier() for project rules and fallback() when nothing matched.
 * Pattern and rule numbers are positions in the constructor's tables, so the order in which it
 * fills them is what gives the matches their precedence.
 */
#include "rules/Classifier.h"

#include "rules/BuiltInRules.h"
#include "rules/RulesDocument.h"
#include "platform/SafeFile.h"
#include "platform/UserFolders.h"
#include "util/AsciiText.h"
#include "util/PathText.h"
#include "util/UtcDate.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr std::string_view kRoot = "/";
constexpr double kSecondsPerDay = 86'400;
constexpr std::int64_t kDefaultStaleDays = 30;

// When realpath() fails, for example because the folder doesn't exist, the home is kept as given,
// so a classifier can still be built for it.
std::string resolvedHome(const std::string& home) {
    if (home.empty()) return home;
    char buf[PATH_MAX];
    if (::realpath(home.c_str(), buf)) return buf;
    return home;
}

// A "safe" user rule may only name folders under the home folder whose first component is spelled out.
bool namesSpecificHomeFolder(const std::string& path) {
    // An absolute path is refused even when it lies under the home folder, and so is "~" alone.
    if (!path.starts_with("~/")) return false;
    std::string_view rest = std::string_view(path).substr(2);
    size_t i = 0;
    while (i < rest.size() && rest[i] == '/') ++i;
    if (i == rest.size()) return false;
    size_t j = rest.find('/', i);
    std::string_view first = rest.substr(i, j == std::string_view::npos ? std::string_view::npos : j - i);
    return first.find('*') == std::string_view::npos;
}

// Trailing slashes and runs of slashes name the same file as the plain form ("/a//b/" is "/a/b"), so they
// must not hide a rule's path. Nothing else is rewritten.
bool needsTidying(std::string_view path) {
    // The size check keeps "/" itself, whose only slash is not a trailing one.
    if (path.size() > 1 && path.back() == '/') return true;
    return path.find("//") != std::string_view::npos;
}

std::string tidied(std::string_view path) {
    std::string out;
    out.reserve(path.size());
    for (char c : path)
        if (!(c == '/' && !out.empty() && out.back() == '/')) out.push_back(c);
    // "//" has already shrunk to "/" here, and the size check stops that last slash from being
    // removed too.
    if (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

// The one lexical form of a user rule's path: "~", "~/..." or absolute, without runs of slashes, "." parts
// or a trailing slash, each ".." taking back the part before it ("~/a/../Important" is "~/Important").
// None for a path that has no such form: relative, "~name/...", a NUL byte, or ".." that climbs above its
// start or past a wildcard part (what "**" stood for is not known).
std::optional<std::string> ruleLexicalForm(std::string_view path) {
    if (path.find('\0') != std::string_view::npos) return std::nullopt;
    std::string start;
    if (path == "~" || path.starts_with("~/")) {
        // With the "~" cut off, the rest is empty or starts with a slash, so the loop below splits
        // both kinds of path alike. "~name" fails both tests and is refused.
        start = "~";
        path.remove_prefix(1);
    } else if (!path.starts_with('/')) {
        return std::nullopt;
    }
    // The parts are views into the caller's text, which must stay unchanged until they are joined
    // into the result.
    std::vector<std::string_view> parts;
    size_t pos = 0;
    // The "<=" lets an empty rest or a trailing slash give one last empty part, which is skipped.
    // The loop ends because the last part moves pos to one past the size.
    while (pos <= path.size()) {
        size_t slash = path.find('/', pos);
        if (slash == std::string_view::npos) slash = path.size();
        const std::string_view part = path.substr(pos, slash - pos);
        pos = slash + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (parts.empty() || parts.back().find('*') != std::string_view::npos) return std::nullopt;
            parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    std::string out = start;
    for (const auto& part : parts) out.append("/").append(part);
    // The result is empty only for an absolute path without parts, such as "/" or "/a/..", and
    // that is the root. "~" keeps its start and stays "~".
    return out.empty() ? "/" : out;
}

// A leaf name matches a whole last part of a path, so it is one non-empty part other than "." and "..".
bool isLeafName(std::string_view name) {
    // A "*" is accepted but has no special meaning in a name: names are looked up by equality, so
    // it matches only itself.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

} // namespace

Classifier::Classifier(std::vector<Rule> rules, const std::string& home, std::optional<std::string> unreadableUserRules)
    : home_(resolvedHome(home)), rules_(std::make_shared<const std::vector<Rule>>(std::move(rules))),
      unreadableUserRules_(std::move(unreadableUserRules)) {
    std::vector<std::string> exact, globs;
    std::vector<uint32_t> globRule;
    for (uint32_t i = 0; i < rules_->size(); ++i) {
        const Rule& rule = (*rules_)[i];
        if (rule.tier == SafetyTier::protected_ && rule.keepInside) {
            for (const auto& name : rule.names) keepInsideLeafNames_.insert(AsciiText::lowered(name));
            for (const auto& path : rule.paths) {
                std::string_view leaf = PathText::nameOf(path);
                // A leaf with a wildcard stands for no single name, so it can't be in this set.
                // Code that filters by the set won't find items that only such a path covers.
                if (leaf.find('*') == std::string_view::npos) keepInsideLeafNames_.insert(AsciiText::lowered(leaf));
            }
        }
        for (const auto& path : rule.paths) {
            std::string expanded;
            // Dropping just the "~" keeps the slash that joins the two: "~/x" becomes the home
            // folder followed by "/x". The resolved home is used, so queried paths must be in that
            // form as well.
            if (path.starts_with("~/")) expanded = home_ + path.substr(1);
            else if (path == "~") expanded = home_;
            else expanded = path;
            if (expanded.find('*') != std::string::npos) {
                globs.push_back(std::move(expanded));
                globRule.push_back(i);
            } else {
                // Protected marks receive only paths without a wildcard, since they are meant to
                // be looked up as they stand. The text is copied here because the next step moves
                // it away.
                if (rule.tier == SafetyTier::protected_)
                    (rule.keepInside ? protectedMarks_.keptPaths : protectedMarks_.paths).push_back(expanded);
                exact.push_back(std::move(expanded));
                pathRule_.push_back(i);
            }
        }
        for (const auto& name : rule.names) {
            // Rules are visited in ascending order, so the list under each name stays in rule
            // order, which appendMatches() passes on unchanged.
            byName_[AsciiText::lowered(name)].push_back(i);
            if (rule.tier == SafetyTier::protected_)
                (rule.keepInside ? protectedMarks_.keptNames : protectedMarks_.names).push_back(AsciiText::lowered(name));
        }
    }
    // The count has to be taken before the globs are appended, because it marks where they begin.
    exactPaths_ = static_cast<uint32_t>(exact.size());
    pathRule_.insert(pathRule_.end(), globRule.begin(), globRule.end());
    exact.insert(exact.end(), std::make_move_iterator(globs.begin()), std::make_move_iterator(globs.end()));
    paths_ = std::make_unique<const GlobSet>(exact);
}

std::string Classifier::userRulesURL() { return UserFolders::dataFile("rules.json"); }

// A missing file is a normal, empty answer. A file that can't be read or parsed sets unreadable
// and returns no rules, while a fault in one rule drops that rule alone and adds one problem text.
Classifier::LoadedRules Classifier::loadUserRules(const std::string& from, const std::string& /*home*/) {
    LoadedRules result;
    SafeFile::Contents text = SafeFile::read(from, SafeFile::documentLimit);
    if (text.missing) return result;
    if (!text.bytes) {
        result.unreadable = true;
        result.problems.push_back(std::string(PathText::nameOf(from)) + " can't be read (" + text.error + "), so none were loaded.");
        return result;
    }
    auto document = RulesDocument::read(*text.bytes);
    if (!document) {
        result.unreadable = true;
        result.problems.push_back(std::string(PathText::nameOf(from)) + " isn't a valid list of rules, so none were loaded.");
        return result;
    }
    for (Rule& rule : *document) {
        // "~/Important/", "~/./Important" and "~/a/../Important" name the same folder as "~/Important",
        // which is the form queried paths have: a rule is kept in that one form, so whatever it names is
        // matched. A path or name with no such form is refused, never kept to match nothing.
        std::optional<std::string> problem;
        for (auto& path : rule.paths) {
            auto form = ruleLexicalForm(path);
            if (!form) {
                // The path is overwritten only after its form is known, so the message quotes it
                // as the user wrote it.
                problem = rule.id + ": \"" + path + "\" can't be matched. Write a path from ~/ or /, with no \"..\" " +
                          "above its start or after a wildcard.";
                break;
            }
            path = std::move(*form);
        }
        // Just the first problem of a rule is kept: a bad path silences the check of names, and
        // the first bad name silences the later ones.
        for (const auto& name : rule.names)
            if (!problem && !isLeafName(name))
                problem = rule.id + ": \"" + name + "\" isn't a file or folder name.";
        if (problem) {
            result.problems.push_back(std::move(*problem));
            continue;
        }
        if (rule.paths.empty() && rule.names.empty()) {
            result.problems.push_back(rule.id + ": needs at least one path or name.");
            continue;
        }
        if (rule.tier == SafetyTier::safe) {
            // One bare name is enough to refuse a "safe" rule, since it would match at any depth
            // and in any folder. A rule with neither paths nor names was dropped above, so this
            // can't pass for lack of anything to check.
            bool specific = rule.names.empty();
            for (const auto& path : rule.paths) specific = specific && namesSpecificHomeFolder(path);
            if (!specific) {
                result.problems.push_back(rule.id +
                    ": a \"safe\" rule must name a specific folder under ~/ (no wildcards at the first level, "
                    "no bare names). Use \"review\" instead.");
                continue;
            }
        }
        // The prefix is added after all checks, so the problem texts show the id as it stands in
        // the file.
        rule.id = "user:" + rule.id;
        // Whatever the file says in these fields is replaced, so a user rule can't choose another
        // cleanup method or lift protection. With overridable off, a user's protected rule also
        // holds against deeper built-in rules that may override protected data. Without project
        // markers, decide() applies the rule's tier as written.
        rule.cleanup = CleanupMethod::trash();
        rule.overridesProtected = false;
        rule.overridable = false;
        rule.keepInside = false;
        rule.projectMarkers.clear();
        result.rules.push_back(std::move(rule));
    }
    return result;
}

std::shared_ptr<const Classifier> Classifier::standard(const std::string& home, const std::vector<Rule>& userRules,
                                                      std::optional<std::string> unreadableUserRules) {
    // The built-in rules come first, so they win over user rules for matches of the same kind at
    // the same level. A user's exact path still precedes a built-in leaf name there, because the
    // kind of match counts before the rule order.
    std::vector<Rule> all = BuiltInRules::rules();
    all.insert(all.end(), userRules.begin(), userRules.end());
    return std::make_shared<const Classifier>(std::move(all), home, std::move(unreadableUserRules));
}

std::shared_ptr<const Classifier> Classifier::withLoadedRules(const std::string& home, const LoadedRules& loaded) {
    std::optional<std::string> unreadable;
    // loadUserRules() leaves exactly one problem when it sets unreadable. The fixed text covers a
    // LoadedRules filled in some other way, so the unreadable state is not lost.
    if (loaded.unreadable) unreadable = loaded.problems.empty() ? std::string("The rules file can't be read.") : loaded.problems.front();
    return standard(home, loaded.rules, std::move(unreadable));
}

std::shared_ptr<const Classifier> Classifier::withUserRules(const std::string& home) {
    return withLoadedRules(home, loadUserRules(userRulesURL(), home));
}

void Classifier::appendMatches(std::string_view at, std::string_view loweredAt, const uint32_t* patterns,
                               size_t count, std::vector<Candidate>& out) const {
    // The index runs on from the first loop to the last: the patterns must be in ascending order,
    // so those below exactPaths_ come first and the rest are globs. Leaf names go in between,
    // which gives the order of precedence that decide() reads.
    size_t i = 0;
    for (; i < count && patterns[i] < exactPaths_; ++i) out.push_back({pathRule_[patterns[i]], at});
    if (auto it = byName_.find(PathText::nameOf(loweredAt)); it != byName_.end())
        for (uint32_t r : it->second) out.push_back({r, at});
    for (; i < count; ++i) out.push_back({pathRule_[patterns[i]], at});
}

Classification Classifier::classify(std::string_view path, const std::optional<ProjectContext>& context,
                                    double now, GlobSet::Work* work) const {
    // The tidied copy passes this test, so the call repeats only once. The verdict owns its
    // strings and may outlive the copy.
    if (needsTidying(path)) {
        const std::string plain = tidied(path);
        return classify(std::string_view(plain), context, now, work);
    }
    // (The working lists of one thread, kept from one call to the next: a cleanup classifies every item.
    // Nothing below calls back in before the verdict is made.)
    thread_local Scratch scratch;
    std::string& lowered = scratch.lowered;
    // Lowering changes no lengths, so a level's size cuts both the original path and its lowered
    // form at the same place.
    lowered.assign(path);
    AsciiText::lowerInPlace(lowered);

    // The levels, deepest first: the path, then each folder above it up to "/". Each is a leading part of
    // the path, except the "/" that ends a relative path's walk.
    std::vector<size_t>& levels = scratch.levels;
    levels.clear();
    bool bareRoot = false;
    // For "/a/b" the sizes are 4, 2 and 1. The loop also stops at an empty text and at a parent
    // equal to its child, so it can't run forever.
    for (std::string_view current = path;;) {
        levels.push_back(current.size());
        if (current == kRoot || current.empty()) break;
        std::string_view parent = PathText::parentOf(current);
        if (parent.empty()) {
            bareRoot = true;
            break;
        }
        if (parent == current) break;
        current = parent;
    }

    // The path rules of every level in one match, which takes the levels shortest first.
    std::reverse(levels.begin(), levels.end());
    std::vector<std::pair<uint32_t, uint32_t>>& found = scratch.found;
    found.clear();
    paths_->matchLeading(lowered, levels, found, work);
    // The order is turned back because candidates must be gathered deepest first, while the
    // positions in found still count from the shortest level.
    std::reverse(levels.begin(), levels.end());
    std::vector<std::pair<uint32_t, uint32_t>> atRoot;
    // A relative path has no leading "/" to cut out, so the root is matched as a text of its own.
    // This small match is not added to work.
    if (bareRoot) paths_->matchLeading(kRoot, {kRoot.size()}, atRoot);

    std::vector<uint32_t>& patterns = scratch.patterns;
    auto levelPatterns = [&](const std::vector<std::pair<uint32_t, uint32_t>>& all, uint32_t position) {
        patterns.clear();
        // The search needs the pairs sorted by level position and then by pattern. {position, 0}
        // is the smallest pair a level can have, so it finds the start of that level's run, and
        // the patterns come out ascending as appendMatches() requires.
        auto from = std::lower_bound(all.begin(), all.end(), std::pair<uint32_t, uint32_t>{position, 0});
        for (; from != all.end() && from->first == position; ++from) patterns.push_back(from->second);
    };
    std::vector<Candidate>& candidates = scratch.candidates;
    // Candidates left from the previous call hold views into that call's path, which may be gone,
    // so they must be cleared before use.
    candidates.clear();
    for (size_t k = 0; k < levels.size(); ++k) {
        // With three levels, k = 0 is the path itself and stands at position 2 in found, and k = 2
        // is the shortest level at position 0.
        const auto position = static_cast<uint32_t>(levels.size() - 1 - k);
        levelPatterns(found, position);
        appendMatches(path.substr(0, levels[k]), std::string_view(lowered).substr(0, levels[k]), patterns.data(),
                      patterns.size(), candidates);
    }
    if (bareRoot) {
        levelPatterns(atRoot, 0);
        appendMatches(kRoot, kRoot, patterns.data(), patterns.size(), candidates);
    }
    return decide(path, candidates, context, now);
}

// Without a context no marker can be found, so a project rule that decides here gives "review",
// however old the project is.
Classification Classifier::classify(std::string_view path) const { return classify(path, std::nullopt, UtcDate::now()); }

// The candidates must be in match order, deepest level first, because the first one is taken as
// the most specific rule. Their views point into the path being classified, so they are turned
// into owned strings before returning.
Classification Classifier::decide(std::string_view path, const std::vector<Candidate>& candidates,
                                  const std::optional<ProjectContext>& context, double now) const {
    if (candidates.empty()) return fallback(path);

    const Candidate& first = candidates.front();
    const Rule& firstRule = (*rules_)[first.rule];
    const Candidate* firstProtected = nullptr;
    const Candidate* firstFixed = nullptr; // the first protected candidate that is not overridable
    for (const auto& c : candidates) {
        const Rule& r = (*rules_)[c.rule];
        if (r.tier != SafetyTier::protected_) continue;
        if (!firstProtected) firstProtected = &c;
        if (!r.overridable && !firstFixed) firstFixed = &c;
    }

    auto matchedPath = [&](std::string_view at) -> std::optional<std::string> {
        if (at == path) return std::nullopt;
        return std::string(at);
    };

    // The deepest rule decides if nothing is protected, if it is protected itself, or if it may
    // override and every protected match allows that. For example, an overriding "safe" rule at
    // "/h/a/b" beats an overridable protected rule at "/h/a", but loses once a protected rule that
    // is not overridable matches at "/h".
    if (!firstProtected || firstRule.tier == SafetyTier::protected_ || (firstRule.overridesProtected && !firstFixed)) {
        Classification result;
        // This pointer shares ownership of the whole rule list while pointing at one rule in it,
        // so holding a verdict keeps the full list alive.
        result.rule = std::shared_ptr<const Rule>(rules_, &firstRule);
        result.matchedPath = matchedPath(first.at);
        if (firstRule.projectMarkers.empty()) {
            result.tier = firstRule.tier;
            result.reason = firstRule.description;
        } else {
            Classification project = projectTier(firstRule, context, now);
            result.tier = project.tier;
            result.reason = std::move(project.reason);
        }
        return result;
    }

    // A fixed rule is preferred even when an overridable protected one lies deeper, so the reason
    // names protection that no rule can lift. Without a fixed one, the deepest rule simply lacked
    // the right to override.
    const Candidate& decider = firstFixed ? *firstFixed : *firstProtected;
    const Rule& rule = (*rules_)[decider.rule];
    Classification result;
    result.tier = SafetyTier::protected_;
    result.rule = std::shared_ptr<const Rule>(rules_, &rule);
    result.matchedPath = matchedPath(decider.at);
    result.reason = "Inside protected data: " + rule.name + ".";
    return result;
}

Classification Classifier::projectTier(const Rule& rule, const std::optional<ProjectContext>& context,
                                       double now) const {
    Classification result;
    bool hasMarker = false;
    // One marker among the siblings is enough, and names are compared with their case.
    if (context)
        for (const auto& marker : rule.projectMarkers)
            if (context->siblingNames.count(marker)) { hasMarker = true; break; }
    if (!hasMarker) {
        result.tier = SafetyTier::review;
        result.reason = rule.name + " with no project file next to it, so it may not be regenerable.";
        return result;
    }

    // The later of the two times counts, so a recent edit to the project file keeps an old build
    // folder under "review".
    double changed = context->itemMTime;
    if (context->markerMTime && *context->markerMTime > changed) changed = *context->markerMTime;
    const double elapsedDays = (now - changed) / kSecondsPerDay;
    // Truncated toward zero; a time in the future (or a nonsensical one) counts as today.
    std::int64_t days = 0;
    // The cap comes before the cast because converting a double too large for the integer type is
    // undefined. A NaN fails the first comparison and leaves 0 days.
    if (elapsedDays > 0) days = elapsedDays >= 1e15 ? static_cast<std::int64_t>(1e15) : static_cast<std::int64_t>(elapsedDays);

    // With the default of 30, a project changed 29.9 days ago counts as 29 days and stays under
    // "review", while one changed exactly 30 days ago is "safe".
    if (days < rule.staleDays.value_or(kDefaultStaleDays)) {
        result.tier = SafetyTier::review;
        result.reason = rule.name + ": the project was changed " + std::to_string(days) + " day" +
                        (days == 1 ? "" : "s") + " ago, so you may still be using it.";
    } else {
        result.tier = SafetyTier::safe;
        result.reason = rule.description + " The project hasn't been touched for " + std::to_string(days) + " days.";
    }
    return result;
}

Classification Classifier::fallback(std::string_view path) const {
    Classification result;
    // The character after the home must be a slash, or "/home/u2" would count as inside "/home/u".
    // The comparison is case-sensitive and uses the resolved home, so a path spelled through a
    // link to it counts as outside and is protected.
    const bool inHome = path == home_ || (path.size() > home_.size() && path.starts_with(home_) && path[home_.size()] == '/');
    if (inHome) {
        result.tier = SafetyTier::review;
        result.reason = "Not recognised. Check what it is before removing it.";
    } else {
        result.tier = SafetyTier::protected_;
        result.reason = "Outside your home folder and not recognised, so it is left alone.";
    }
    return result;
}

bool Classifier::mustKeepInside(std::string_view path) const {
    // The full verdict is used, so a keep-inside rule counts only when it is the one that decides,
    // not when a deeper rule overrides it or another protected rule takes precedence. Leaving out
    // the project context doesn't change the answer, since projectTier() gives only "review" or
    // "safe".
    Classification c = classify(path);
    // The fallback also gives the protected tier, but without a rule, so the pointer must be
    // tested before it is followed.
    return c.tier == SafetyTier::protected_ && c.rule && c.rule->keepInside;
}

/*
 * Ranks what a scan found into advice. One analysis walks the index folder by folder, asks the
 * classifier about entries inside the home folder, scores the matches, then groups and orders
 * them. The other goes through the index's largest files and keeps those that are old enough and
 * not held back by a rule. Both are given the current time and count age in whole days from the
 * later of access and modification time; only the second also consults the last-opened lookup.
 */
#include "analysis/Suggester.h"
#include "platform/UserFolders.h"

#include "rules/Classifier.h"
#include "index/Index.h"
#include "index/SkipKind.h"
#include "analysis/RecentlyUsedList.h"
#include "util/PathText.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <limits>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace {

constexpr double secondsPerDay = 86'400;

// Whole days from `then` to `now`, truncated towards zero. A date in the future (or no valid date)
// counts as 0; the quotient is clamped before it becomes an integer.
int64_t wholeDaysSince(double then, double now) {
    const double days = (now - then) / secondsPerDay;
    // The negated test also catches NaN, which fails every comparison.
    if (!(days > 0)) return 0;
    // Converting a double beyond the int64_t range is undefined, so the limit sits just below the
    // type's maximum of about 9.22e18.
    if (days >= 9.0e18) return std::numeric_limits<int64_t>::max();
    return static_cast<int64_t>(days);
}

// The later of the access and modification times.
double lastUse(const EntryInfo& e) { return e.atime > e.mtime ? e.atime : e.mtime; }

std::string childPath(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

const char* const safeGroupName = "Safe to remove";
const char* const reviewGroupName = "Needs your review";

// Needs a classification with a rule, since the pointer is dereferenced unchecked; the caller
// tests c.rule first.
std::string groupName(const Classification& c) {
    const Rule& rule = *c.rule;
    if (c.tier == SafetyTier::safe) return rule.group.value_or(safeGroupName);
    // The classifier lowered a safe rule to review: list it with the other items that need a look.
    if (rule.tier == SafetyTier::safe) return reviewGroupName;
    return rule.group.value_or(reviewGroupName);
}

} // namespace

// The analyses dereference index and classifier without a null check, so both must be set.
// lastUsed may be empty; ages then rest on the index's times alone.
Suggester::Suggester(std::shared_ptr<Index> index, std::shared_ptr<const Classifier> classifier, std::string home,
                     LastUsedFunction lastUsed)
    : index_(std::move(index)), classifier_(std::move(classifier)), home_(std::move(home)),
      lastUsed_(std::move(lastUsed)) {}

Suggester::LastUsedFunction Suggester::recentlyUsedLastUsed() {
    struct Loaded {
        std::once_flag once;
        RecentlyUsedList list;
    };
    // Copies of the returned function share this state, so they also share one loaded list.
    // Concurrent first callers wait in call_once until the load is done, and later lookups only
    // read.
    auto state = std::make_shared<Loaded>();
    return [state](const std::string& path) -> std::optional<double> {
        std::call_once(state->once, [&] { state->list = RecentlyUsedList::load(RecentlyUsedList::standardPath()); });
        return state->list.lastUsed(path);
    };
}

SuggestionReport Suggester::suggestions(uint64_t minBytes, double now) const {
    const auto rootID = index_->rootID();
    const auto summary = index_->summary();
    if (!rootID || !summary || !UserFolders::isCleanableHome(home_)) return {};

    std::vector<Suggestion> found;
    std::deque<std::pair<int64_t, std::string>> queue;
    queue.emplace_back(*rootID, summary->root);
    while (!queue.empty()) {
        auto [folderID, folderPath] = std::move(queue.front());
        queue.pop_front();
        for (auto& child : index_->largeChildren(folderID, minBytes, 5000)) {
            if (child.skipKind != SkipKind::walked) continue;  // excluded or another volume: neither offered nor walked
            std::string path = childPath(folderPath, child.name);
            // The cleaner acts only inside the home folder, so nothing outside it is offered; of what lies
            // outside, only the folders on the way down to the home and the home itself are walked.
            if (!UserFolders::isInsideHome(path, home_)) {
                // With the home at "/home/u", "/home" is queued because the home lies below it,
                // while "/usr" is dropped with everything under it.
                if (child.kind == EntryKind::directory && PathText::isInside(home_, path))
                    queue.emplace_back(child.id, std::move(path));
                continue;
            }
            Classification c = classifier_->classify(child, path, *index_, now);
            const bool suggested = c.rule && c.rule->suggest && c.tier != SafetyTier::protected_ && !c.matchedPath;
            if (!suggested) {
                // Only folders that are not suggested are walked further. A suggested folder
                // stands for its whole content, so queuing it too could list the same bytes twice.
                if (child.kind == EntryKind::directory) queue.emplace_back(child.id, std::move(path));
                continue;
            }
            Suggestion s;
            s.ageDays = wholeDaysSince(lastUse(child), now);
            const double tierWeight = c.tier == SafetyTier::safe ? 1.0 : 0.3;
            // Rises from 0.6 for something used today to 1.0 at 180 days and stays there. A 100 GB
            // review item last used 90 days ago scores 0.8 * 0.3 * 100 GB = 24 GB, behind a safe
            // item of 30 GB and the same age.
            const double ageFactor = 0.6 + 0.4 * std::min(static_cast<double>(s.ageDays) / 180.0, 1.0);
            s.bytes = child.totalAlloc;
            s.score = ageFactor * tierWeight * static_cast<double>(s.bytes);
            s.group = groupName(c);
            s.ageIsLastOpened = false;
            // The moves come last because the size, age and group above are still read from child
            // and c.
            s.path = std::move(path);
            s.classification = std::move(c);
            s.entry = std::move(child);
            found.push_back(std::move(s));
        }
    }

    SuggestionReport report;
    // Maps a group name to its index in report.groups. An index stays valid when the vector grows,
    // which a reference or pointer to a group would not.
    std::unordered_map<std::string, size_t> groupAt;
    for (auto& s : found) {
        if (s.cleanedByCommand()) {
            // (Offered, but not promised: see Suggestion::cleanedByCommand.)
        } else if (s.classification.tier == SafetyTier::safe) {
            report.safeBytes += s.bytes;
        } else {
            report.reviewBytes += s.bytes;
        }
        auto [it, added] = groupAt.try_emplace(s.group, report.groups.size());
        if (added) report.groups.push_back(SuggestionGroup{s.group, {}});
        report.groups[it->second].items.push_back(std::move(s));
    }
    // Within a group the highest score leads; the stable sort leaves equal scores in walk order.
    for (auto& g : report.groups)
        std::stable_sort(g.items.begin(), g.items.end(),
                         [](const Suggestion& a, const Suggestion& b) { return a.score > b.score; });

    struct Keyed {
        uint64_t safe, total;
        SuggestionGroup group;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(report.groups.size());
    // Braced initialisers are evaluated left to right, so both sums are taken before the group is
    // moved out. Storing them also spares the sort from adding them up at each comparison.
    for (auto& g : report.groups) keyed.push_back({g.safeBytes(), g.totalBytes(), std::move(g)});
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        // Safe bytes decide first and the total only breaks ties: a group with 2 GB safe comes
        // before one with 50 GB that is all for review.
        return a.safe != b.safe ? a.safe > b.safe : a.total > b.total;
    });
    report.groups.clear();
    for (auto& k : keyed) report.groups.push_back(std::move(k.group));
    return report;
}

std::vector<Suggestion> Suggester::largeOldFiles(uint64_t minBytes, int64_t olderThanDays, int64_t limit,
                                                 double now) const {
    std::vector<Suggestion> out;
    if (limit <= 0) return out;
    for (auto& file : index_->largestFiles(3000)) {
        // Size and age come with the row, so they are checked before the path lookup and the
        // classifier are called on.
        if (file.allocSize < minBytes) continue;
        int64_t age = wholeDaysSince(lastUse(file), now);
        if (age < olderThanDays) continue;
        std::string path = index_->path(file.id);
        if (path.empty()) continue;  // the row went away meanwhile
        if (!UserFolders::isInsideHome(path, home_)) continue;  // the cleaner would refuse it
        // The desktop's record of the last opening can only make a file younger.
        const std::optional<double> opened = lastUsed_ ? lastUsed_(path) : std::nullopt;
        if (opened) {
            // A file last modified 400 days ago but opened 10 days ago gets age 10 and is dropped
            // at a threshold of 180. The check is repeated because the age may just have shrunk.
            age = std::min(age, wholeDaysSince(*opened, now));
            if (age < olderThanDays) continue;
        }
        Classification c = classifier_->classify(file, path, *index_, now);
        if (c.tier == SafetyTier::protected_) continue;
        // A file that no rule matches stays in; only a matching rule that does not suggest removes
        // it.
        if (c.rule && !c.rule->suggest) continue;
        Suggestion s;
        s.bytes = file.allocSize;
        s.ageDays = age;
        s.ageIsLastOpened = opened.has_value();
        // Age counts in full from 730 days on: 4 GB unused for 365 days scores 2 GB and ranks
        // below 3 GB unused for 730 days.
        s.score = static_cast<double>(file.allocSize) * std::min(static_cast<double>(age) / 730.0, 1.0);
        s.group = Suggester::largeOldGroupName;
        s.path = std::move(path);
        s.classification = std::move(c);
        s.entry = std::move(file);
        out.push_back(std::move(s));
        // Stops before the ranking below, so the sort orders the files already picked and does not
        // decide which are picked.
        if (static_cast<int64_t>(out.size()) >= limit) break;
    }
    std::stable_sort(out.begin(), out.end(), [](const Suggestion& a, const Suggestion& b) { return a.score > b.score; });
    return out;
}

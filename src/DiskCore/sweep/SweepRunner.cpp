#include "sweep/SweepRunner.h"

#include "index/Index.h"
#include "platform/SafeFile.h"
#include "util/Log.h"
#include "util/AsciiText.h"
#include "util/PathText.h"
#include "util/UtcDate.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <set>
#include <unordered_map>

namespace {

constexpr std::string_view noLongerExists = "No longer exists.";
constexpr std::string_view commandRefusal = "commands never run from a sweep";

// Cleaner texts and the phrases the pie shows for them.
const std::unordered_map<std::string_view, std::string_view>& known() {
    static const std::unordered_map<std::string_view, std::string_view> table{
        {"No longer exists.", "already gone"},
        {"Only sign-in data is left.", "only sign-in data is left"},
        {"Not part of the current scan, so Tindlewick can't vouch for it.", "changed since the scan"},
        {"Not part of the current scan, so Quillfen can't vouch for it.", "changed since the scan"},
        {"Protected", "it's protected"},
        {"Unusual path.", "unusual path"},
        {"Outside your home folder.", "outside your home folder"},
        {"Parent folder is unreachable.", "parent folder is unreachable"},
        {"The path passes through a symbolic link.", "the path passes through a symbolic link"},
    };
    return table;
}

std::string_view trimSpacesAndTabs(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// Nothing at the path, the last component not followed. Only a definite "not there" counts: a path that
// cannot be examined (no permission) may still hold something.
bool nothingAt(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) == 0) return false;
    return errno == ENOENT || errno == ENOTDIR;
}

} // namespace

SweepRunner::SweepRunner(std::string indexPath, std::string home, std::shared_ptr<AuditLog> auditLog)
    : indexPath(std::move(indexPath)),
      home(std::move(home)),
      auditLog(std::move(auditLog)),
      isAppRunning(Cleaner::defaultIsAppRunning),
      runningApps(Cleaner::defaultRunningApps),
      openFileUsers(Cleaner::defaultOpenFileUsers) {}

std::shared_ptr<Index> SweepRunner::openIndex() const {
    // A regular file (no link, no FIFO) that begins with SQLite's header; anything else is not an index.
    SafeFile::Opened file = SafeFile::open(indexPath, SafeFile::unlimited);
    if (!file) return nullptr;
    char header[16] = {};
    if (::pread(file.fd.get(), header, sizeof header, 0) != static_cast<ssize_t>(sizeof header) ||
        std::memcmp(header, "SQLite format 3\0", sizeof header) != 0)
        return nullptr;
    try {
        return Index::open(indexPath, /*readOnly=*/false);
    } catch (const std::exception& error) {
        Log::warning(Log::Area::sweep, "cannot open the index " + indexPath + ": " + error.what());
        return nullptr;
    }
}

std::shared_ptr<const Classifier> SweepRunner::currentClassifier() const {
    if (classifier) return classifier;
    const Classifier::LoadedRules loaded = Classifier::loadUserRules(Classifier::userRulesURL(), home);
    // A rule the loader left out may have been a protection: without all of the user's rules, nothing is swept.
    if (!loaded.unreadable && !loaded.problems.empty()) throw SweepError::rulesIncomplete(loaded.problems.front());
    return Classifier::withLoadedRules(home, loaded);
}

SweepResult SweepRunner::sweep(const std::vector<SweepSlice>& slices, const SweepSnapshot& snapshot) {
    if (snapshot.state != SweepSnapshot::State::ready) throw SweepError::scanning();
    auto index = openIndex();
    if (!index) throw SweepError::noIndex();
    const auto summary = index->summary();
    if (!summary || !snapshot.scanID || summary->started != *snapshot.scanID) throw SweepError::rescanned();
    // Without the user's own rules, what they protect would read as safe: nothing is swept.
    const auto rules = currentClassifier();
    if (const auto& problem = rules->unreadableUserRules()) throw SweepError::rulesUnreadable(*problem);

    SweepResult result;
    std::set<int64_t> gone;
    std::map<std::string, int64_t> idOfPath;
    std::vector<EntryInfo> kept;

    // Item checks: the index must still know the item by the same id and path, both ways.
    std::set<int64_t> seen;
    for (const auto& slice : slices) {
        for (const auto& item : slice.items) {
            if (!seen.insert(item.id).second) continue;
            auto entry = index->entry(item.id);
            const bool current = entry && index->path(item.id) == item.path && index->resolve(item.path) == item.id;
            if (current) {
                kept.push_back(*entry);
                idOfPath[item.path] = item.id;
            } else if (nothingAt(item.path)) {
                gone.insert(item.id);
                result.skipped.push_back(friendly(noLongerExists));
            } else {
                result.skipped.push_back("changed since the scan");
            }
        }
    }

    Cleaner cleaner(index, rules, home, auditLog, isAppRunning, runningApps, openFileUsers,
                    [](const std::vector<std::string>&) { return CommandResult{1, std::string(commandRefusal)}; });
    CleanupPlan plan = cleaner.plan(kept, UtcDate::now());

    // What the sweep refuses leaves the snapshot with what went, so the pie does not offer it at every
    // opening; the main program takes the refusals into its own (see SweepSnapshot::refused).
    std::set<int64_t> refused;
    const auto idOf = [&](const std::string& path, int64_t fallback) {
        auto remembered = idOfPath.find(path);
        return remembered != idOfPath.end() ? remembered->second : fallback;
    };
    for (const auto& blocked : plan.blocked) {
        if (blocked.reason == noLongerExists || nothingAt(blocked.path)) gone.insert(idOf(blocked.path, blocked.entry.id));
        else refused.insert(idOf(blocked.path, blocked.entry.id));
        result.skipped.push_back(friendly(blocked.reason));
    }

    // A rule that changed since the snapshot can turn an item into one that needs the user's call.
    for (const auto& item : plan.items) {
        if (item.command || item.classification.tier == SafetyTier::safe) continue;
        const std::string name = item.classification.rule ? item.classification.rule->name : std::string(PathText::nameOf(item.path));
        result.skipped.push_back(name + " now needs your call");
        refused.insert(idOf(item.path, item.entry.id));
    }

    // Only safe items cleaned by moving them to the Trash are swept; commands never run from here.
    std::vector<PlannedItem> sweepable;
    for (auto& item : plan.items)
        if (!item.command && item.classification.tier == SafetyTier::safe) sweepable.push_back(std::move(item));
    plan.items = std::move(sweepable);

    if (plan.items.empty()) {
        for (int64_t id : gone) refused.erase(id);
        result.goneIDs = std::move(gone);
        result.refusedIDs = std::move(refused);
        return result;
    }

    const CleanupReport report = cleaner.execute(plan, RemovalMode::trash, /*dryRun=*/false);

    for (const auto& outcome : report.outcomes) {
        switch (outcome.status.kind) {
        case CleanupOutcome::Status::Kind::failed:
            ++result.failedCount;
            break;
        case CleanupOutcome::Status::Kind::done:
            for (const auto& item : plan.items) {
                // A removal inside a folder whose contents are cleaned counts for the folder.
                if (PathText::isInside(outcome.path, item.path)) {
                    if (auto remembered = idOfPath.find(item.path); remembered != idOfPath.end())
                        result.sweptIDs.insert(remembered->second);
                    break;
                }
            }
            break;
        case CleanupOutcome::Status::Kind::skipped:
            if (outcome.status.text == noLongerExists || outcome.status.text == Cleaner::onlySignInDataLeft) {
                if (auto remembered = idOfPath.find(outcome.path); remembered != idOfPath.end())
                    gone.insert(remembered->second);
            } else {
                // Refused on disk as it was about to go (the item, or a piece of a folder cleaned in pieces).
                for (const auto& item : plan.items)
                    if (PathText::isInside(outcome.path, item.path)) {
                        refused.insert(idOf(item.path, item.entry.id));
                        break;
                    }
            }
            result.skipped.push_back(friendly(outcome.status.text));
            break;
        }
    }

    result.batch = report.batch;
    result.freedBytes = report.succeededBytes();
    for (int64_t id : result.sweptIDs) gone.erase(id);
    for (int64_t id : result.sweptIDs) refused.erase(id);
    for (int64_t id : gone) refused.erase(id);
    result.goneIDs = std::move(gone);
    result.refusedIDs = std::move(refused);
    result.indexStale = report.indexStale();
    return result;
}

int64_t SweepRunner::undo(const Uuid& batch) {
    // Without the index there is no sweep to undo; nothing is reported.
    undoLeftIndexBehind_ = false;
    auto index = openIndex();
    if (!index) return 0;
    // Putting back removes nothing: the rules are not consulted, so a rules file with problems stops no undo.
    Cleaner cleaner(index, classifier ? classifier : Classifier::standard(home, {}), home, auditLog, isAppRunning,
                    runningApps, openFileUsers, Cleaner::defaultRunCommand);
    // Items that could not be put back are not reported; those put back take their rows in the index again.
    const Cleaner::RestoreResult restored = cleaner.restore(batch);
    undoLeftIndexBehind_ = restored.unindexed > 0;
    return restored.restored;
}

std::string SweepRunner::friendly(std::string_view text) {
    constexpr std::string_view quit = "Quit ";
    constexpr std::string_view first = " first.";
    if (text.starts_with(quit)) {
        const auto end = text.find(first, quit.size());
        if (end != std::string_view::npos)
            return "quit " + std::string(text.substr(quit.size(), end - quit.size())) + " first";
    }

    constexpr std::string_view running = " is running and this looks like its data.";
    if (const auto at = text.find(running); at != std::string_view::npos)
        return "quit " + std::string(text.substr(0, at)) + " first";

    constexpr std::string_view inUse = "In use right now by ";
    constexpr std::string_view quitIt = ". Quit it first.";
    if (text.starts_with(inUse)) {
        if (const auto end = text.find(quitIt, inUse.size()); end != std::string_view::npos) {
            const std::string_view between = text.substr(inUse.size(), end - inUse.size());
            std::string_view name = between;
            size_t start = 0;
            while (start <= between.size()) {
                const auto comma = between.find(',', start);
                const auto part = between.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
                if (!part.empty()) {
                    name = trimSpacesAndTabs(part);
                    break;
                }
                if (comma == std::string_view::npos) break;
                start = comma + 1;
            }
            return "quit " + std::string(name) + " first";
        }
    }

    if (auto row = known().find(text); row != known().end()) return std::string(row->second);
    if (text.starts_with("Protected:")) return "it's protected";

    std::string plain(trimSpacesAndTabs(text));
    while (!plain.empty() && plain.back() == '.') plain.pop_back();
    if (!plain.empty()) plain.front() = AsciiText::lower(plain.front());
    return plain;
}

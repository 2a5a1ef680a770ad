/*
 * Builds suggestion, report and duplicate group records in memory, so list tests need no analysis
 * run to get them. Suggestions go into groups, and report() adds up their bytes by tier before
 * taking the groups over. The totals are computed once: a test that edits items afterwards keeps
 * the old sums.
 */
#pragma once
#include "analysis/DuplicateGroup.h"
#include "analysis/Suggestion.h"
#include "analysis/SuggestionReport.h"
#include "rules/Classification.h"

#include <optional>
#include <string>

// Records for the Clean, Twins, Old and History tests.
namespace ListsFixture {

inline Suggestion suggestion(int64_t id, std::optional<int64_t> parent, std::string path, SafetyTier tier,
                             uint64_t bytes, std::string group = "Caches") {
    Suggestion s;
    s.entry.id = id;
    s.entry.parentID = parent;
    // Read the name before path is moved from below. Without a slash, rfind gives npos, npos + 1
    // is 0, and the whole path becomes the name.
    s.entry.name = path.substr(path.rfind('/') + 1);
    s.entry.kind = EntryKind::file;
    s.path = std::move(path);
    s.classification.tier = tier;
    s.classification.reason = "test";
    s.bytes = bytes;
    s.group = std::move(group);
    return s;
}

// A report of its groups, with the safe and review totals summed.
inline SuggestionReport report(std::vector<SuggestionGroup> groups) {
    SuggestionReport r;
    for (const auto& g : groups)
        for (const auto& s : g.items) {
            if (s.classification.tier == SafetyTier::safe) r.safeBytes += s.bytes;
            if (s.classification.tier == SafetyTier::review) r.reviewBytes += s.bytes;
        }
    r.groups = std::move(groups);
    return r;
}

inline DuplicateGroup twins(std::string hash, uint64_t size, std::vector<std::pair<int64_t, std::string>> files,
                            std::optional<int64_t> parent = 1) {
    DuplicateGroup g;
    g.hash = std::move(hash);
    g.size = size;
    // The files of a group all get the same parent, whatever folder their paths name.
    for (auto& [id, path] : files) {
        DuplicateFile f;
        f.entry.id = id;
        f.entry.parentID = parent;
        f.path = path;
        g.files.push_back(std::move(f));
    }
    return g;
}

} // namespace ListsFixture

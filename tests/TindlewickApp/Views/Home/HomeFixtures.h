#pragma once
#include "Model/AppState.h"

#include "analysis/Suggestion.h"
#include "analysis/SuggestionReport.h"
#include "volume/Reconciliation.h"

#include <string>

// Small values for the home screen's tests: suggestions, reports and a Linux disk's breakdown.
namespace HomeFixtures {

inline Suggestion suggestion(int64_t id, const std::string& name, uint64_t bytes, SafetyTier tier,
                             const std::string& ruleName = std::string()) {
    Suggestion s;
    s.entry.id = id;
    s.entry.name = name;
    s.entry.allocSize = bytes;
    s.path = "/home/al/" + name;
    s.bytes = bytes;
    s.classification.tier = tier;
    if (!ruleName.empty()) {
        Rule rule;
        rule.name = ruleName;
        s.classification.rule = std::make_shared<const Rule>(rule);
    }
    s.group = "Caches";
    return s;
}

// A report of one group: `safe` bytes of safe items and, when `review` is set, one review item.
inline SuggestionReport report(uint64_t safe, bool review = false) {
    SuggestionReport r;
    SuggestionGroup g;
    g.name = "Caches";
    if (safe > 0) g.items.push_back(suggestion(10, "cache", safe, SafetyTier::safe));
    if (review) g.items.push_back(suggestion(11, "old-vm.img", 9'000'000'000, SafetyTier::review, "Virtual machine"));
    r.groups.push_back(g);
    r.safeBytes = safe;
    r.reviewBytes = review ? 9'000'000'000 : 0;
    return r;
}

// A Linux disk of 500 GB: one file system, the reserved blocks and unallocated space as other parts.
inline Reconciliation linuxDisk() {
    Reconciliation r;
    r.containerTotal = 500'000'000'000;
    r.containerFree = 120'000'000'000;
    r.volumes = {{"nvme0n1p2", "Data", 360'000'000'000},
                 {"nvme0n1p2", "Reserved", 18'000'000'000},
                 {"free space", "Unallocated", 2'000'000'000}};
    r.scanned = 341'000'000'000;
    r.unreadableDirs = 8;
    return r;
}

} // namespace HomeFixtures

/*
 * Maps a rule verdict to one of five tones and gives each tone its colour, legend name and help
 * text. compute() does this for a whole treemap layout: it groups the cells by parent, has the
 * classifier judge each group in one call, passes each verdict through of(), and returns tones and
 * paths keyed by cell id. Cells without an entry appear in neither map.
 */
#include "Explorer/ActionTone.h"

#include "Explorer/Treemap/TreemapSource.h"
#include "rules/Classification.h"
#include "rules/Classifier.h"

#include <map>

const std::array<ActionTone, 5>& ActionTone::allCases() {
    static const std::array<ActionTone, 5> all{safe, review, protected_, leftAlone, unsorted};
    return all;
}

ActionTone ActionTone::of(const Classification& c) {
    // The rule is checked before the tier: a safe or review tier without a rule still gives
    // unsorted, not mint or orange.
    if (!c.rule) return c.tier == SafetyTier::protected_ ? leftAlone : unsorted;
    switch (c.tier) {
    case SafetyTier::safe: return safe;
    case SafetyTier::review: return review;
    case SafetyTier::protected_: return protected_;
    }
    return unsorted;
}

Ink::Name ActionTone::ink() const {
    switch (value_) {
    case safe: return Ink::Name::mint;
    case review: return Ink::Name::orange;
    case protected_: return Ink::Name::red;
    case leftAlone: return Ink::Name::lilac;
    case unsorted: return Ink::Name::hover;
    }
    return Ink::Name::hover;
}

const char* ActionTone::name() const {
    switch (value_) {
    case safe: return "Safe";
    case review: return "Review";
    case protected_: return "Protected";
    case leftAlone: return "Skipped";
    case unsorted: return "Other";
    }
    return "";
}

const char* ActionTone::helpText() const {
    switch (value_) {
    case safe: return "Comes back on its own if needed";
    case review: return "Yours to decide";
    case protected_: return "Tindlewick won't touch it";
    case leftAlone: return "Outside your home folder, so Tindlewick skips it";
    case unsorted: return "A container, or something Tindlewick doesn't recognise yet";
    }
    return "";
}

ActionTone::Tones ActionTone::compute(const std::vector<TreemapCell>& cells, const Classifier& classifier,
                                      const TreemapSource& source, double now) {
    // Cells grouped by parent, each group in cell order; parent 0 stands for "no parent".
    struct Group {
        // Both vectors grow together, so position i means the same cell in each; matching
        // verdicts[i] to ids[i] below relies on it.
        std::vector<EntryInfo> entries;
        std::vector<int64_t> ids;
    };
    std::map<int64_t, Group> groups;
    for (const TreemapCell& cell : cells) {
        if (!cell.entry) continue;
        Group& g = groups[cell.entry->parentID.value_or(0)];
        g.entries.push_back(*cell.entry);
        g.ids.push_back(cell.id);
    }

    Tones out;
    for (const auto& [parent, group] : groups) {
        const std::string base = source.path(parent);
        const std::vector<Classification> verdicts =
            classifier.classifyChildren(group.entries, base, source.index(), now);
        for (size_t i = 0; i < group.ids.size(); ++i) {
            out.tones[group.ids[i]] = of(verdicts[i]);
            // The root already ends in a slash: base "/" and name "etc" give "/etc", while "/home"
            // and "docs" give "/home/docs".
            out.paths[group.ids[i]] = (base == "/" ? "/" : base + "/") + group.entries[i].name;
        }
    }
    return out;
}

// The classifier's project check with the context read from the scan index.
#include "Classifier.h"

#include "EntryInfo.h"
#include "Index.h"

#include <algorithm>

namespace {
// The most siblings read for the project check; a larger folder may hide its marker.
constexpr int64_t kSiblingLimit = 20'000;
}

Classification Classifier::classify(const EntryInfo& /*entry*/, const std::string& path, const Index& index,
                                    double now) const {
    Classification plain = classify(path);
    if (!plain.rule || plain.rule->projectMarkers.empty()) return plain;

    const std::string item = plain.matchedPath.value_or(path);
    std::optional<int64_t> id = index.resolve(item);
    if (!id) return plain;
    std::optional<EntryInfo> record = index.entry(*id);
    if (!record || !record->parentID) return plain;

    const auto& markers = plain.rule->projectMarkers;
    ProjectContext context;
    context.itemMTime = record->mtime;
    for (const EntryInfo& sibling : index.children(*record->parentID, kSiblingLimit)) {
        context.siblingNames.insert(sibling.name);
        if (std::find(markers.begin(), markers.end(), sibling.name) != markers.end())
            if (!context.markerMTime || sibling.mtime > *context.markerMTime) context.markerMTime = sibling.mtime;
    }
    return classify(path, context, now);
}

Classification Classifier::classify(const EntryInfo& entry, const Index& index, double now) const {
    return classify(entry, index.path(entry.id), index, now);
}

// The classifier's project check with the context read from the scan index.
#include "rules/Classifier.h"

#include "index/EntryInfo.h"
#include "index/Index.h"

#include <algorithm>
#include <map>

namespace {
// The most siblings read for the project check; a larger folder may hide its marker.
constexpr int64_t kSiblingLimit = 20'000;
}

// The folder around `item` as the index has it; none when the item, its record or its parent is missing.
std::optional<Classifier::ProjectContext> Classifier::projectContext(const Rule& rule, const std::string& item,
                                                                     const Index& index) const {
    std::optional<int64_t> id = index.resolve(item);
    if (!id) return std::nullopt;
    std::optional<EntryInfo> record = index.entry(*id);
    if (!record || !record->parentID) return std::nullopt;

    const auto& markers = rule.projectMarkers;
    ProjectContext context;
    context.itemMTime = record->mtime;
    for (const EntryInfo& sibling : index.children(*record->parentID, kSiblingLimit)) {
        if (std::find(markers.begin(), markers.end(), sibling.name) != markers.end())
            if (!context.markerMTime || sibling.mtime > *context.markerMTime) context.markerMTime = sibling.mtime;
        context.siblingNames.insert(sibling.name);
    }
    return context;
}

Classification Classifier::classify(const EntryInfo& /*entry*/, const std::string& path, const Index& index,
                                    double now) const {
    Classification plain = classify(path);
    if (!plain.rule || plain.rule->projectMarkers.empty()) return plain;
    auto context = projectContext(*plain.rule, plain.matchedPath.value_or(path), index);
    if (!context) return plain;
    return classify(path, context, now);
}

Classification Classifier::classify(const EntryInfo& entry, const Index& index, double now) const {
    return classify(entry, index.path(entry.id), index, now);
}

std::vector<Classification> Classifier::classifyChildren(const std::vector<EntryInfo>& children,
                                                         const std::string& folderPath, const Index& index,
                                                         double now) const {
    std::vector<Classification> out;
    out.reserve(children.size());
    // Contexts already read, by rule id and project item.
    std::map<std::pair<std::string, std::string>, std::optional<ProjectContext>> contexts;
    const std::string base = folderPath == "/" ? std::string() : folderPath;
    for (const EntryInfo& child : children) {
        const std::string path = base + "/" + child.name;
        Classification plain = classify(path);
        if (!plain.rule || plain.rule->projectMarkers.empty()) {
            out.push_back(std::move(plain));
            continue;
        }
        std::pair<std::string, std::string> key{plain.rule->id, plain.matchedPath.value_or(path)};
        auto it = contexts.find(key);
        if (it == contexts.end())
            it = contexts.emplace(key, projectContext(*plain.rule, key.second, index)).first;
        out.push_back(it->second ? classify(path, it->second, now) : std::move(plain));
    }
    return out;
}

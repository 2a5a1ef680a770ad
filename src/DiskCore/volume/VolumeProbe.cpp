/*
 * Turns three JSON answers into one record of the disk and the scan. gather puts the questions in
 * a fixed order and hands the texts to parse, which takes the container reference from the first
 * answer, looks up that container in the second and adds the snapshots of the third. The small
 * readers above them treat a missing key and a value of the wrong type alike, so parse alone
 * decides whether a gap ends the work or gets a default. No state is kept between calls.
 */
#include "volume/VolumeProbe.h"

#include "util/JsonText.h"
#include "volume/VolumeDocumentBuilder.h"

#include <nlohmann/json.hpp>

#include <algorithm>

using nlohmann::json;

namespace {

// The document's top level when it decodes to an object; nothing otherwise.
std::optional<json> object(const std::string& text) {
    // The depth is checked on the raw text, before the parser builds anything from it.
    if (!JsonText::nestsAtMost(text)) return std::nullopt;
    // With exceptions off, malformed text gives a discarded value, which is not an object, so it
    // leaves through the same return as a top-level array or number.
    json document = json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!document.is_object()) return std::nullopt;
    return document;
}

// The pointer leads into the given object and holds only while that document lives unchanged. A
// key whose value is null still gives a pointer.
const json* member(const json& object, const char* key) {
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

std::optional<std::string> stringValue(const json& object, const char* key) {
    const json* value = member(object, key);
    if (!value || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

// Only non-negative whole numbers count; anything else is missing.
std::optional<uint64_t> unsignedValue(const json& object, const char* key) {
    const json* value = member(object, key);
    // The parser stores 5 as unsigned, but -5 as signed and 5.0 as floating point, so only the
    // first passes.
    if (!value || !value->is_number_unsigned()) return std::nullopt;
    return value->get<uint64_t>();
}

std::optional<bool> boolValue(const json& object, const char* key) {
    const json* value = member(object, key);
    if (!value || !value->is_boolean()) return std::nullopt;
    return value->get<bool>();
}

// An array whose every element is an object; nothing otherwise.
const json* arrayOfObjects(const json& object, const char* key) {
    const json* value = member(object, key);
    if (!value || !value->is_array()) return nullptr;
    // One element of another type rejects the whole array, so callers can read members without
    // checking again. An empty array passes.
    for (const auto& element : *value)
        if (!element.is_object()) return nullptr;
    return value;
}

// The first role, when the value is a non-empty array of texts.
std::optional<std::string> firstRole(const json& volume) {
    const json* roles = member(volume, "Roles");
    if (!roles || !roles->is_array() || roles->empty()) return std::nullopt;
    // Every role is checked although only the first is used: ["Data", 1] gives nothing.
    for (const auto& role : *roles)
        if (!role.is_string()) return std::nullopt;
    return roles->front().get<std::string>();
}

} // namespace

std::optional<Reconciliation> VolumeProbe::gather(const ScanSummary& summary, const Run& run) {
    if (summary.root != "/") return std::nullopt;
    auto info = run({"info", "-plist", "/"});
    if (!info) return std::nullopt;
    auto list = run({"apfs", "list", "-plist"});
    if (!list) return std::nullopt;
    // A failure here does not end the work: the empty optional goes on to parse, which then lists
    // no snapshots.
    auto snapshots = run({"apfs", "listSnapshots", "-plist", "/"});
    return parse(*info, *list, snapshots, summary);
}

std::optional<std::string> VolumeProbe::diskutil(const std::vector<std::string>& arguments) {
    // The sources are read afresh on each call, so the three answers of one gather come from three
    // separate readings.
    return VolumeDocumentBuilder::answer(arguments, VolumeDocumentBuilder::read());
}

std::optional<Reconciliation> VolumeProbe::parse(const std::string& info, const std::string& list,
                                                 const std::optional<std::string>& snapshots,
                                                 const ScanSummary& summary) {
    auto infoDocument = object(info);
    if (!infoDocument) return std::nullopt;
    auto reference = stringValue(*infoDocument, "APFSContainerReference");
    if (!reference) return std::nullopt;

    auto listDocument = object(list);
    if (!listDocument) return std::nullopt;
    const json* containers = arrayOfObjects(*listDocument, "Containers");
    if (!containers) return std::nullopt;

    // Points into listDocument, which must therefore outlive every use below. If a reference
    // occurs twice, the first container wins.
    const json* container = nullptr;
    for (const auto& candidate : *containers) {
        if (candidate.empty()) continue;
        auto candidateReference = stringValue(candidate, "ContainerReference");
        if (candidateReference && *candidateReference == *reference) {
            container = &candidate;
            break;
        }
    }
    if (!container) return std::nullopt;

    Reconciliation result;
    // Without a usable volume list the record is still built, with no volumes but with the
    // container's figures.
    if (const json* volumes = arrayOfObjects(*container, "Volumes")) {
        for (const auto& volume : *volumes) {
            result.volumes.push_back(VolumeSlice{stringValue(volume, "Name").value_or("Volume"),
                                                 firstRole(volume).value_or("Other"),
                                                 unsignedValue(volume, "CapacityInUse").value_or(0)});
        }
        // Volumes of equal size keep the order of the document: sizes 5, 9, 5 become 9, then the
        // first 5, then the second.
        std::stable_sort(result.volumes.begin(), result.volumes.end(),
                         [](const VolumeSlice& a, const VolumeSlice& b) { return a.bytes > b.bytes; });
    }

    if (snapshots) {
        if (auto snapshotDocument = object(*snapshots)) {
            if (const json* list = arrayOfObjects(*snapshotDocument, "Snapshots")) {
                for (const auto& snapshot : *list) {
                    result.snapshots.push_back(SnapshotInfo{stringValue(snapshot, "SnapshotName").value_or("snapshot"),
                                                            boolValue(snapshot, "Purgeable").value_or(false),
                                                            boolValue(snapshot, "LimitingContainerShrink").value_or(false)});
                }
            }
        }
    }

    // A missing figure becomes 0, which the record cannot tell from a real 0.
    result.containerTotal = unsignedValue(*container, "CapacityCeiling").value_or(0);
    result.containerFree = unsignedValue(*container, "CapacityFree").value_or(0);
    // The comparison keeps the difference from going below zero: 70 against 50 gives 20, 50
    // against 70 gives 0.
    result.purgeable = summary.volumeFreeImportant > summary.volumeFree
                           ? summary.volumeFreeImportant - summary.volumeFree
                           : 0;
    result.scanned = summary.totalAlloc;
    result.unreadableDirs = summary.errorCount;
    return result;
}

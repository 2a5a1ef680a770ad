#include "progress/Progression.h"

#include "util/SaturatingAdd.h"

#include <array>
#include <string_view>

namespace {

struct LevelRow {
    const char* name;
    uint64_t floor;
};

constexpr std::array<LevelRow, 8> levels = {{
    {"Fresh Start", 0},
    {"Tidy Rookie", 1'000'000'000ULL},
    {"Cache Whisperer", 10'000'000'000ULL},
    {"Tindle Wick", 30'000'000'000ULL},
    {"Disk Tamer", 75'000'000'000ULL},
    {"Clutter Slayer", 150'000'000'000ULL},
    {"Storage Sage", 300'000'000'000ULL},
    {"Bit Legend", 750'000'000'000ULL},
}};

// Rules whose cleanups count towards the developer badge.
constexpr std::array<std::string_view, 19> devRules = {
    "xcode-derived-data", "xcode-device-support", "simulator-caches",     "swiftpm-cache",
    "gradle-caches",      "npm-cache",            "node-pkg-stores",      "pip-cache",
    "cocoapods-cache",    "cargo-registry",       "homebrew-cache",       "android-cache",
    "artifact-node-modules", "artifact-next",     "artifact-pods",        "artifact-python-venv",
    "artifact-pycache",   "artifact-cargo-target", "artifact-swift-build",
};

bool isCleaning(const AuditRecord& r) {
    return r.kind == "clean" && r.status == "done" && (r.method == "trash" || r.method == "delete");
}

bool isRestore(const AuditRecord& r) { return r.kind == "restore" && r.status == "done"; }

bool isDevRule(const std::optional<std::string>& id) {
    if (!id) return false;
    for (auto rule : devRules)
        if (rule == *id) return true;
    return false;
}

} // namespace

uint64_t Progression::cleanedBytes(const std::vector<AuditRecord>& records) {
    uint64_t cleaned = 0, restored = 0;
    for (const auto& r : records) {
        if (isCleaning(r)) cleaned = saturatingAdd(cleaned, r.bytes);
        else if (isRestore(r)) restored = saturatingAdd(restored, r.bytes);
    }
    return cleaned > restored ? cleaned - restored : 0;
}

ProgressStats Progression::stats(const std::vector<AuditRecord>& records, bool ranDuplicates, bool fullDiskAccess) {
    ProgressStats s;
    s.cleanedBytes = cleanedBytes(records);
    s.ranDuplicates = ranDuplicates;
    s.hasFullDiskAccess = fullDiskAccess;
    for (const auto& r : records) {
        if (isRestore(r)) s.hasRestored = true;
        if (isCleaning(r) && isDevRule(r.ruleID)) s.devCacheBytes = saturatingAdd(s.devCacheBytes, r.bytes);
    }
    return s;
}

Level Progression::level(uint64_t bytes) {
    size_t at = 0;
    for (size_t i = 0; i < levels.size(); ++i)
        if (levels[i].floor <= bytes) at = i;
    Level l;
    l.number = static_cast<int>(at) + 1;
    l.name = levels[at].name;
    l.floorBytes = levels[at].floor;
    if (at + 1 < levels.size()) l.nextBytes = levels[at + 1].floor;
    return l;
}

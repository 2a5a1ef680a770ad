/*
 * Condenses audit records into progress figures and places a byte total on the level ladder.
 * Records pass one at a time through Tally::add, which sorts them into cleanups and restores; the
 * net figure is taken only after the last one, so the order of the records does not matter. Both
 * stats overloads and cleanedBytes share this tally and so cannot disagree on what counts.
 */
#include "progress/Progression.h"

#include "audit/AuditLog.h"
#include "util/SaturatingAdd.h"

#include <array>
#include <string_view>

namespace {

struct LevelRow {
    const char* name;
    uint64_t floor;
};

// Floors must start at 0 and rise: level() keeps the last row reached and takes the following
// row's floor as the end of the level.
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

// A done cleanup with a method other than these two adds no bytes, and neither does one whose
// status is not "done".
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

// The figures gathered in one pass over the records.
struct Tally {
    uint64_t cleaned = 0;
    uint64_t restored = 0;
    bool hasRestored = false;
    // A subset of `cleaned`, kept gross: a later restore lowers net() but not this figure.
    uint64_t devCache = 0;

    void add(const AuditRecord& r) {
        if (isCleaning(r)) {
            cleaned = saturatingAdd(cleaned, r.bytes);
            // The id must equal an entry of devRules exactly; a record without a rule id still
            // counts in `cleaned`.
            if (isDevRule(r.ruleID)) devCache = saturatingAdd(devCache, r.bytes);
        } else if (isRestore(r)) {
            restored = saturatingAdd(restored, r.bytes);
            hasRestored = true;
        }
    }
    // Comparing first keeps the unsigned difference from wrapping: cleaned 5 and restored 8 give
    // 0, not a huge number.
    uint64_t net() const { return cleaned > restored ? cleaned - restored : 0; }
    ProgressStats stats(bool ranDuplicates, bool fullDiskAccess) const {
        ProgressStats s;
        s.cleanedBytes = net();
        s.hasRestored = hasRestored;
        s.ranDuplicates = ranDuplicates;
        s.hasFullDiskAccess = fullDiskAccess;
        s.devCacheBytes = devCache;
        return s;
    }
};

} // namespace

uint64_t Progression::cleanedBytes(const std::vector<AuditRecord>& records) {
    Tally tally;
    for (const auto& r : records) tally.add(r);
    return tally.net();
}

ProgressStats Progression::stats(const std::vector<AuditRecord>& records, bool ranDuplicates, bool fullDiskAccess) {
    Tally tally;
    for (const auto& r : records) tally.add(r);
    return tally.stats(ranDuplicates, fullDiskAccess);
}

ProgressStats Progression::stats(AuditLog& log, bool ranDuplicates, bool fullDiskAccess) {
    Tally tally;
    // The lambda adds to the local tally by reference, so the figures are read only after the
    // visit has ended.
    log.forEachRecord([&](const AuditRecord& r) { tally.add(r); });
    return tally.stats(ranDuplicates, fullDiskAccess);
}

Level Progression::level(uint64_t bytes) {
    size_t at = 0;
    // For 30'000'000'000 bytes the last row reached is index 3, giving number 4 and a next floor
    // of 75'000'000'000.
    for (size_t i = 0; i < levels.size(); ++i)
        if (levels[i].floor <= bytes) at = i;
    Level l;
    l.number = static_cast<int>(at) + 1;
    l.name = levels[at].name;
    l.floorBytes = levels[at].floor;
    // The last row has no successor, so nextBytes stays empty and Level::progress reports 1.
    if (at + 1 < levels.size()) l.nextBytes = levels[at + 1].floor;
    return l;
}

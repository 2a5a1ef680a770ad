/*
 * Pins the level thresholds, the badge texts and the way cleaned bytes are added up.
 * Progression::stats turns audit records and two flags into a ProgressStats, and
 * Achievements::earned turns that into a set of badges. Progression::level takes a byte total and
 * returns the level with its floor and the next threshold. The strings and limits are compared
 * exactly, so a change to any text or threshold tested here has to be made in these tables too.
 */
#include "progress/Achievements.h"
#include "progress/BadgeID.h"
#include "progress/Level.h"
#include "audit/AuditRecord.h"
#include "progress/Progression.h"
#include "audit/AuditLog.h"
#include "TempDir.h"

#include <gtest/gtest.h>

TEST(Progression, LevelBoundaries) {
    // One row for each byte total to look up, with the whole Level expected for it. next is empty
    // at the top level.
    struct Case { uint64_t bytes; int number; const char* name; uint64_t floor; std::optional<uint64_t> next; };
    // Sizes are decimal: 1'000'000'000 bytes are 1 GB. A threshold belongs to the level it opens,
    // so 999'999'999 is still level 1 and one byte more is level 2. The largest 64-bit total must
    // stay at level 8.
    const Case cases[] = {
        {0, 1, "Fresh Start", 0, 1'000'000'000ULL},
        {999'999'999ULL, 1, "Fresh Start", 0, 1'000'000'000ULL},
        {1'000'000'000ULL, 2, "Tidy Rookie", 1'000'000'000ULL, 10'000'000'000ULL},
        {10'000'000'000ULL, 3, "Cache Whisperer", 10'000'000'000ULL, 30'000'000'000ULL},
        {30'000'000'000ULL, 4, "Tindle Wick", 30'000'000'000ULL, 75'000'000'000ULL},
        {74'999'999'999ULL, 4, "Tindle Wick", 30'000'000'000ULL, 75'000'000'000ULL},
        {75'000'000'000ULL, 5, "Disk Tamer", 75'000'000'000ULL, 150'000'000'000ULL},
        {150'000'000'000ULL, 6, "Clutter Slayer", 150'000'000'000ULL, 300'000'000'000ULL},
        {300'000'000'000ULL, 7, "Storage Sage", 300'000'000'000ULL, 750'000'000'000ULL},
        {750'000'000'000ULL, 8, "Bit Legend", 750'000'000'000ULL, std::nullopt},
        {UINT64_MAX, 8, "Bit Legend", 750'000'000'000ULL, std::nullopt},
    };
    for (const auto& c : cases) {
        Level l = Progression::level(c.bytes);
        // The parentheses around the Level keep the macro from taking the commas between the
        // braces as separators of its own arguments.
        EXPECT_EQ(l, (Level{c.number, c.name, c.floor, c.next})) << c.bytes;
    }
}

TEST(Progression, LevelProgress) {
    EXPECT_DOUBLE_EQ(Progression::level(0).progress(0), 0.0);
    // Level 2 runs from 1 GB to 10 GB, so 5 GB gives (5 - 1) / (10 - 1) = 4/9.
    EXPECT_NEAR(Progression::level(5'000'000'000ULL).progress(5'000'000'000ULL), 4.0 / 9.0, 1e-12);
    Level two = Progression::level(1'000'000'000ULL);
    // The sizes are unsigned: 0 minus the floor of 1 GB would wrap around to a huge number instead
    // of going below zero.
    EXPECT_DOUBLE_EQ(two.progress(0), 0.0);                    // below the floor counts as the floor
    EXPECT_DOUBLE_EQ(two.progress(20'000'000'000ULL), 1.0);    // capped
    // The top level has no next threshold to measure against, so it counts as complete.
    EXPECT_DOUBLE_EQ(Progression::level(800'000'000'000ULL).progress(800'000'000'000ULL), 1.0);
    // With floor and next both 10 the span is 0, and dividing by it has to be avoided.
    EXPECT_DOUBLE_EQ((Level{1, "x", 10, 10}).progress(5), 1.0);  // next floor not above this one
}

TEST(Achievements, TextsAndRawValues) {
    struct Case { BadgeID id; const char* raw; const char* title; const char* detail; const char* symbol; };
    // The rows must stand in the order of allBadgeIDs, because the loop below walks both side by
    // side.
    const Case cases[] = {
        {BadgeID::firstClean, "firstClean", "First sweep", "Cleaned something for the first time.", "sparkles"},
        {BadgeID::tenGB, "tenGB", "10 GB club", "Cleaned 10 GB in total.", "10.circle.fill"},
        {BadgeID::fiftyGB, "fiftyGB", "50 GB club", "Cleaned 50 GB in total.", "50.circle.fill"},
        {BadgeID::undoHero, "undoHero", "Safety net", "Used Undo. That's what it's for.",
         "arrow.uturn.backward.circle.fill"},
        {BadgeID::twinHunter, "twinHunter", "Twin hunter", "Searched for duplicate files.", "doc.on.doc.fill"},
        {BadgeID::fullAccess, "fullAccess", "Full picture", "Gave Tindlewick Full Disk Access.", "eye.fill"},
        {BadgeID::devBroom, "devBroom", "Dev broom", "Cleared 5 GB of developer leftovers.", "hammer.fill"},
    };
    size_t i = 0;
    for (const auto& c : cases) {
        EXPECT_EQ(allBadgeIDs[i++], c.id);
        EXPECT_EQ(Achievements::info(c.id), (Badge{c.id, c.title, c.detail, c.symbol}));
        // The raw value is checked in both directions, so a badge turned into text is found again
        // from that text.
        EXPECT_EQ(rawValue(c.id), c.raw);
        EXPECT_EQ(badgeIDFromRawValue(c.raw), c.id);
    }
    // The lookup is exact: another case, an empty text or a blank at the end finds nothing.
    EXPECT_EQ(badgeIDFromRawValue("TenGB"), std::nullopt);
    EXPECT_EQ(badgeIDFromRawValue(""), std::nullopt);
    EXPECT_EQ(badgeIDFromRawValue("tenGB "), std::nullopt);
}

TEST(Achievements, EarnedSet) {
    using S = std::set<BadgeID>;
    EXPECT_EQ(Achievements::earned(ProgressStats{}), S{});
    // The values go by position: net bytes cleaned, whether something was restored, the two flags
    // in the order stats takes them, and the bytes of developer rules. These two badges need no
    // cleaning at all.
    EXPECT_EQ(Achievements::earned(ProgressStats{0, false, true, true, 0}), (S{BadgeID::twinHunter, BadgeID::fullAccess}));
    EXPECT_EQ(Achievements::earned(ProgressStats{9'000'000'000ULL, true, false, false, 0}),
              (S{BadgeID::firstClean, BadgeID::undoHero}));
    // The total sits exactly on the 10 GB limit, which is enough, while the developer bytes are
    // one short of 5 GB and earn nothing.
    EXPECT_EQ(Achievements::earned(ProgressStats{10'000'000'000ULL, false, false, false, 4'999'999'999ULL}),
              (S{BadgeID::firstClean, BadgeID::tenGB}));
    EXPECT_EQ(Achievements::earned(ProgressStats{50'000'000'000ULL, false, false, false, 5'000'000'000ULL}),
              (S{BadgeID::firstClean, BadgeID::tenGB, BadgeID::fiftyGB, BadgeID::devBroom}));
    // A single byte is enough for the first badge.
    EXPECT_EQ(Achievements::earned(ProgressStats{1, false, false, false, 0}), S{BadgeID::firstClean});
}

namespace ProgressionTest {
// Builds a record with the fields these totals are tested on; id and path keep their defaults, and
// the tier is the same for all.
AuditRecord progressRecord(const std::string& kind, const std::string& method, const std::string& status, uint64_t bytes,
                   std::optional<std::string> ruleID = std::nullopt) {
    AuditRecord r;
    r.kind = kind;
    r.method = method;
    r.status = status;
    r.bytes = bytes;
    r.ruleID = std::move(ruleID);
    r.tier = "safe";
    return r;
}

TEST(Progression, CleanedBytesAndStatsFromTheAuditLog) {
    EXPECT_EQ(Progression::stats({}, false, false), ProgressStats{});
    // The flags reach the badges even when there are no records.
    EXPECT_EQ(Achievements::earned(Progression::stats({}, true, false)), std::set<BadgeID>{BadgeID::twinHunter});

    // 12 GB cleaned, 3 GB of it put back: 9 GB net, so no 10 GB badge, but the undo one.
    const std::vector<AuditRecord> restoredSome = {
        progressRecord("clean", "trash", "done", 7'000'000'000ULL, "npm-cache"),
        progressRecord("clean", "delete", "done", 5'000'000'000ULL),
        progressRecord("restore", "restore", "done", 3'000'000'000ULL, "npm-cache"),
    };
    const ProgressStats s = Progression::stats(restoredSome, false, true);
    // The developer bytes stay at 7 GB although 3 GB of npm-cache were put back: a restore lowers
    // the net total only. The 5 GB deleted without a rule count in the total but not as developer
    // bytes. That is why devBroom is earned here and tenGB is not.
    EXPECT_EQ(s, (ProgressStats{9'000'000'000ULL, true, false, true, 7'000'000'000ULL}));
    EXPECT_EQ(Achievements::earned(s),
              (std::set<BadgeID>{BadgeID::firstClean, BadgeID::undoHero, BadgeID::fullAccess, BadgeID::devBroom}));

    // Records that count for nothing.
    const std::vector<AuditRecord> ignored = {
        progressRecord("clean", "trash", "failed", 1'000),
        progressRecord("clean", "delete", "skipped", 1'000),
        progressRecord("clean", "command", "done", 1'000, "npm-cache"),
        progressRecord("clean", "none", "done", 1'000),
        progressRecord("purge", "purge", "done", 1'000),
        progressRecord("restore", "restore", "failed", 1'000),
        progressRecord("Clean", "trash", "done", 1'000),
        progressRecord("clean", "Trash", "done", 1'000),
    };
    EXPECT_EQ(Progression::stats(ignored, false, false), ProgressStats{});

    // Restores above the cleaning give 0, never a wrapped-around total.
    const std::vector<AuditRecord> moreRestored = {progressRecord("clean", "trash", "done", 100),
                                                   progressRecord("restore", "restore", "done", 500)};
    // 100 - 500 in unsigned arithmetic would be close to 2^64, which would hand out the top level
    // and every badge for bytes.
    EXPECT_EQ(Progression::cleanedBytes(moreRestored), 0u);
    EXPECT_FALSE(Achievements::earned(Progression::stats(moreRestored, false, false)).count(BadgeID::firstClean));

    // Every developer rule counts, others and records without a rule do not.
    std::vector<AuditRecord> dev;
    for (const char* id : {"xcode-derived-data", "xcode-device-support", "simulator-caches", "swiftpm-cache",
                           "gradle-caches", "npm-cache", "node-pkg-stores", "pip-cache", "cocoapods-cache",
                           "cargo-registry", "homebrew-cache", "android-cache", "artifact-node-modules",
                           "artifact-next", "artifact-pods", "artifact-python-venv", "artifact-pycache",
                           "artifact-cargo-target", "artifact-swift-build"})
        dev.push_back(progressRecord("clean", "trash", "done", 1, id));
    // A user's own rule carries the "user:" prefix and must not pass for the built-in rule whose
    // name it ends with.
    dev.push_back(progressRecord("clean", "trash", "done", 1000, "user:npm-cache"));
    dev.push_back(progressRecord("clean", "trash", "done", 1000));
    // The 19 rules above bring one byte each. The two records of 1000 bytes are left out here but
    // belong to the total: 19 + 1000 + 1000 = 2019.
    EXPECT_EQ(Progression::stats(dev, false, false).devCacheBytes, 19u);
    EXPECT_EQ(Progression::cleanedBytes(dev), 2019u);
}

// stats can take a log or a list of records, and both ways have to agree. The mix below has a
// failed record and a restore, so a version that skips either check would give another total.
TEST(Progression, StatsOfALogEqualTheStatsOfItsRecords) {
    TempDir dir;
    AuditLog log(dir / "audit.jsonl");
    // The log has a path but nothing has been appended yet; that counts as no records, not as an
    // error.
    EXPECT_EQ(Progression::stats(log, true, false), Progression::stats({}, true, false)); // no file yet
    const std::vector<AuditRecord> records = {
        progressRecord("clean", "trash", "done", 7'000'000'000ULL, "npm-cache"),
        progressRecord("clean", "delete", "failed", 1'000),
        progressRecord("restore", "restore", "done", 3'000'000'000ULL, "npm-cache"),
        progressRecord("clean", "delete", "done", 5'000'000'000ULL),
    };
    log.append(records);
    EXPECT_EQ(Progression::stats(log, false, true), Progression::stats(log.records(), false, true));
    // 7 GB + 5 GB - 3 GB = 9 GB, with the failed record ignored. The fixed number guards against
    // both ways being wrong alike.
    EXPECT_EQ(Progression::stats(log, false, true).cleanedBytes, 9'000'000'000ULL);
}

}  // namespace ProgressionTest

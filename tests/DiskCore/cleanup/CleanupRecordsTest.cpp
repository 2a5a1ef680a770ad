/*
 * Checks the sums and yes/no answers that cleanup plans and reports derive from their entries,
 * without scanning or removing anything. Two builders make entries with chosen byte counts, and
 * each test compares the derived values with totals worked out by hand. The byte counts differ, so
 * a wrongly included entry shows in the sum.
 */
#include "cleanup/CleanupPlan.h"
#include "cleanup/CleanupReport.h"
#include "cleanup/RemovalMode.h"

#include <gtest/gtest.h>

namespace CleanupRecordsTest {

PlannedItem planned(std::int64_t id, std::uint64_t bytes, std::optional<CommandSpec> command = std::nullopt) {
    PlannedItem item;
    // The id goes into the entry because the item's own id() is expected to answer with it.
    item.entry.id = id;
    item.path = "/home/me/item" + std::to_string(id);
    item.bytes = bytes;
    item.command = std::move(command);
    return item;
}

CleanupOutcome outcome(std::uint64_t bytes, std::string method, CleanupOutcome::Status status, bool indexUpdated = true) {
    CleanupOutcome o;
    o.path = "/home/me/x";
    o.bytes = bytes;
    o.method = std::move(method);
    o.status = std::move(status);
    o.indexUpdated = indexUpdated;
    return o;
}

TEST(CleanupRecords, RemovalModeReadsOnlyItsExactTexts) {
    EXPECT_EQ(removalModeFromRawValue("trash"), RemovalMode::trash);
    EXPECT_EQ(removalModeFromRawValue("permanent"), RemovalMode::permanent);
    // Matching is case-sensitive, and unknown or empty text gives no mode instead of falling back
    // to one.
    EXPECT_EQ(removalModeFromRawValue("Trash"), std::nullopt);
    EXPECT_EQ(removalModeFromRawValue(""), std::nullopt);
    EXPECT_EQ(rawValue(RemovalMode::permanent), "permanent");
}

TEST(CleanupRecords, PlanTotalsLeaveCommandItemsOut) {
    const CommandSpec brew{{"/usr/bin/true", "--clean"}, "Cleans up"};
    CleanupPlan plan;
    plan.items = {planned(1, 100), planned(2, 5000, brew), planned(3, 20)};
    // 100 + 20; the 5000 bytes of the command item stay out.
    EXPECT_EQ(plan.totalBytes(), 120u);
    EXPECT_EQ(plan.commands(), std::vector<CommandSpec>{brew});
    EXPECT_FALSE(plan.isEmpty());
    EXPECT_EQ(plan.items[1].id(), 2);

    CleanupPlan onlyCommands;
    onlyCommands.items = {planned(4, 7, brew)};
    // Zero bytes doesn't mean an empty plan: a command alone is still something to run.
    EXPECT_EQ(onlyCommands.totalBytes(), 0u);
    EXPECT_FALSE(onlyCommands.isEmpty());

    CleanupPlan onlyBlocked;
    onlyBlocked.blocked = {BlockedItem{EntryInfo{}, "/home/me/b", "In use"}};
    // Blocked items don't count as work, so a plan holding nothing else is empty.
    EXPECT_TRUE(onlyBlocked.isEmpty());
    EXPECT_EQ(onlyBlocked.totalBytes(), 0u);
}

TEST(CleanupRecords, ReportTotalsFailuresAndStaleIndex) {
    using S = CleanupOutcome::Status;
    EXPECT_EQ(S::failed("x"), S::failed("x"));
    EXPECT_NE(S::failed("x"), S::skipped("x"));
    EXPECT_NE(S::failed("x"), S::failed("y"));
    // A status nobody sets therefore reads as done.
    EXPECT_EQ(S::done(), S{});

    CleanupReport report{Uuid::random(), RemovalMode::trash, false,
                         {outcome(100, "trash", S::done(), /*indexUpdated=*/false), outcome(40, "delete", S::done()),
                          outcome(0, "command", S::done()), outcome(0, "trash", S::failed("Permission denied")),
                          outcome(7, "none", S::skipped("Protected"))},
                         std::nullopt};
    // 100 + 40 from the done outcomes; the 7 skipped bytes don't count.
    EXPECT_EQ(report.succeededBytes(), 140u);
    // One done outcome with indexUpdated false is enough.
    EXPECT_TRUE(report.indexStale());
    ASSERT_EQ(report.failures().size(), 1u);
    EXPECT_EQ(report.failures()[0].status.text, "Permission denied");
    EXPECT_NE(report.outcomes[0].id, report.outcomes[1].id);

    CleanupReport dryRun{Uuid::random(), RemovalMode::permanent, true,
                         {outcome(100, "delete", S::skipped("Dry run")), outcome(0, "command", S::skipped("Dry run: would run x"))},
                         std::nullopt};
    // Dry-run outcomes are skipped, so their 100 bytes add nothing.
    EXPECT_EQ(dryRun.succeededBytes(), 0u);
    EXPECT_FALSE(dryRun.indexStale());
    EXPECT_TRUE(dryRun.failures().empty());
}

}  // namespace CleanupRecordsTest

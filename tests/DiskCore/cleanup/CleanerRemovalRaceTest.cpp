// A folder deleted for good is decided entry by entry as the deletion meets it: a protected item that
// appears while the folder goes stops it there, and what went is recorded.
#include "OnDisk.h"
#include "CleanerFixture.h"
#include "util/UtcDate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

TEST(CleanerRemovalRace, AProtectedItemThatAppearsMidDeletionStopsTheFolder) {
    CleanerFixture f;
    f.useRules({CleanerFixture::rule("t.git", SafetyTier::protected_, {}, {".git"})});
    std::vector<std::string> early;
    for (int i = 0; i < 3000; ++i) early.push_back(f.write("home/junk/a/f" + std::to_string(i), 10));
    const std::string later = f.write("home/junk/z/notes.txt", 10);
    f.scan();
    Cleaner c = f.cleaner();
    const CleanupPlan plan = c.plan({f.entry(f.home + "/junk")}, UtcDate::now() + 7200);
    ASSERT_EQ(plan.items.size(), 1u);

    // Once the deletion has begun (the first file is gone), a repository appears further on.
    std::atomic<bool> placed{false};
    std::thread arrival([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (onDisk(early.front()) && std::chrono::steady_clock::now() < deadline) {
        }
        f.write("home/junk/z/.git/config", 10);
        placed = true;
    });
    const CleanupReport report = c.execute(plan, RemovalMode::permanent, false);
    arrival.join();
    ASSERT_TRUE(placed);

    EXPECT_TRUE(onDisk(f.home + "/junk/z/.git/config")) << "the protected item stays";
    EXPECT_TRUE(onDisk(later)) << "what the deletion had not reached stays";
    size_t gone = 0;
    for (const auto& e : early) gone += !onDisk(e);
    EXPECT_EQ(gone, early.size());

    ASSERT_EQ(report.outcomes.size(), 1u);
    const CleanupOutcome& o = report.outcomes[0];
    EXPECT_FALSE(o.status.isDone());
    EXPECT_NE(o.status.text.find(f.home + "/junk/z/.git"), std::string::npos) << o.status.text;
    const auto records = f.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_TRUE(records[0].partlyRemoved()) << records[0].status << " " << records[0].error.value_or("");
    EXPECT_GT(records[0].bytes, 0u);
}

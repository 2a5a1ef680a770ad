// Disk pressure, breathing room and the announcement of badges.
#include "ModelFixture.h"
#include "PreferencesLock.h"

#include "audit/AuditLog.h"

#include <chrono>
#include <cmath>
#include <future>
#include <thread>

using Field = AppState::Field;
using AppModelProgress = ModelFixture;

TEST_F(AppModelProgress, PressureFollowsTheVolumeNumbers) {
    struct Case {
        uint64_t total, free;
        bool critical;
        double room;
    };
    const std::vector<Case> cases = {
        {500'000'000'000, 14'000'000'000, true, 0.14},   // 3 % is 15e9
        {500'000'000'000, 16'000'000'000, false, 0.16},
        {40'000'000'000, 1'999'999'999, true, 1'999'999'999 / 8e9},  // 2e9 is the larger floor
        {40'000'000'000, 2'000'000'000, false, 0.25},
        {1'000, 100, true, 0.5},
        {1'000, 300, true, 1.0},
        {0, 0, false, 0.0}, // no numbers
        {0, 500, false, 0.0},
    };
    auto model = makeModel();
    for (const Case& c : cases) {
        volume = {c.total, c.free, c.free};
        model->refreshVolume();
        EXPECT_EQ(model->isCritical(), c.critical) << c.total << " " << c.free;
        EXPECT_DOUBLE_EQ(model->breathingRoom(), c.room) << c.total << " " << c.free;
    }
}

namespace AppModelProgressTest {

void appendClean(uint64_t bytes) {
    AuditRecord r;
    r.id = Uuid::random();
    r.batch = Uuid::random();
    r.date = 1'800'000'000;
    r.kind = "clean";
    r.path = "/home/someone/file";
    r.bytes = bytes;
    r.method = "delete";
    r.tier = "safe";
    r.status = "done";
    AuditLog::standard()->append({r});
}

// The audit log may be huge or damaged: the model reads it only on the runner, and only the figures come
// back, on the GUI thread. Refreshes asked for while a read runs are served by one more read after it.
TEST_F(AppModelProgress, TheAuditLogIsReadOnTheRunnerAndTheFiguresComeBackToTheGuiThread) {
    appendClean(20'000'000'000);
    auto model = std::make_unique<AppModel>(services(), runner);
    EXPECT_EQ(model->state().cleanedBytes, 0u); // not read on the GUI thread
    EXPECT_EQ(runner->pendingJobs(), 1u);
    runner->runJobs();
    EXPECT_EQ(model->state().cleanedBytes, 0u); // read, and on its way back
    runner->runPosts();
    EXPECT_EQ(model->state().cleanedBytes, 20'000'000'000u);

    model->refreshVolume();
    model->refreshVolume();
    runner->advance(AppModel::volumeInterval * 3);
    EXPECT_EQ(runner->pendingJobs(), 1u);
    appendClean(1);
    runner->runAll();
    EXPECT_EQ(model->state().cleanedBytes, 20'000'000'001u);
    EXPECT_EQ(runner->pendingJobs(), 0u);
    runner->advance(AppModel::volumeInterval);
    EXPECT_EQ(runner->pendingJobs(), 1u);
    runner->runAll();
}

TEST_F(AppModelProgress, BadgesAreAnnouncedOnceAndAgainWhenLostAndEarnedAgain) {
    auto model = makeModel(); // access is granted: fullAccess is earned at the first refresh
    EXPECT_EQ(model->state().earned, std::set<BadgeID>{BadgeID::fullAccess});
    EXPECT_TRUE(model->state().newBadges.empty()); // recorded, not announced
    EXPECT_EQ(ownPreferences()->string("badges"), R"(["fullAccess"])");

    appendClean(20'000'000'000);
    FieldLog log(*model);
    model->refreshVolume();
    runner->runAll();
    EXPECT_EQ(model->state().newBadges, (std::vector<BadgeID>{BadgeID::firstClean, BadgeID::tenGB}));
    EXPECT_EQ(model->state().cleanedBytes, 20'000'000'000u);
    EXPECT_EQ(log.count(Field::newBadges), 1);

    model->setNewBadges({}); // the toast showed them
    model->refreshVolume();
    runner->runAll();
    EXPECT_TRUE(model->state().newBadges.empty());

    access = false;
    model->refreshVolume();
    runner->runAll();
    EXPECT_FALSE(model->state().earned.count(BadgeID::fullAccess));
    EXPECT_TRUE(model->state().newBadges.empty());
    access = true;
    model->refreshVolume();
    runner->runAll();
    EXPECT_EQ(model->state().newBadges, std::vector<BadgeID>{BadgeID::fullAccess});
}

TEST_F(AppModelProgress, AnyStoredBadgesValueCountsAsPresent) {
    struct Case {
        std::string name;
        std::function<void(PreferencesStore&)> store;
        bool announced;
    };
    const std::vector<Case> cases = {
        {"absent", [](PreferencesStore& p) { p.remove("badges"); }, false},
        {"integer", [](PreferencesStore& p) { p.setInteger("badges", 5); }, true},
        {"the badge listed", [](PreferencesStore& p) { p.setString("badges", R"(["fullAccess"])"); }, false},
        {"unknown names", [](PreferencesStore& p) { p.setString("badges", R"(["bogus", 3, null])"); }, true},
        {"not JSON", [](PreferencesStore& p) { p.setString("badges", "fullAccess"); }, true},
        {"an object", [](PreferencesStore& p) { p.setString("badges", R"({"fullAccess": 1})"); }, true},
    };
    for (const Case& c : cases) {
        c.store(*ownPreferences());
        auto model = makeModel();
        EXPECT_EQ(model->state().newBadges.empty(), !c.announced) << c.name;
    }
}

// Another process holds the preferences' write lock (the store waits up to 5 s for it): a refresh that
// awards badges keeps the GUI thread free while the lock is held, and records the badges once it goes.
TEST_F(AppModelProgress, ALockedPreferencesStoreNeverHoldsTheGuiThread) {
    auto model = makeModel();
    appendClean(20'000'000'000); // first clean and 10 GB are due

    PreferencesLock other(AppServices::ownSuiteName);

    model->refreshVolume();
    // The runner's jobs run on a thread of their own, as in the program.
    auto jobs = std::async(std::launch::async, [this] { runner->runJobs(); });
    // The GUI thread serves whatever comes back while the lock is held: each turn returns promptly.
    using Clock = std::chrono::steady_clock;
    Clock::duration longestTurn{};
    bool served = false;
    for (const auto end = Clock::now() + std::chrono::milliseconds(1500); Clock::now() < end && !served;) {
        const auto start = Clock::now();
        served = runner->runPosts() > 0;
        longestTurn = std::max(longestTurn, Clock::now() - start);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_LT(longestTurn, std::chrono::seconds(2));

    other.release();
    ASSERT_EQ(jobs.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    runner->runAll();
    EXPECT_EQ(model->state().newBadges, (std::vector<BadgeID>{BadgeID::firstClean, BadgeID::tenGB}));
    EXPECT_EQ(model->state().cleanedBytes, 20'000'000'000u);
    EXPECT_EQ(ownPreferences()->string("badges"), R"(["firstClean","tenGB","fullAccess"])");
}

}  // namespace AppModelProgressTest

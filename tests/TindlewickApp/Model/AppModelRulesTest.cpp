// The user's rules file as the main program loads it: a file that can't be read stops every removal,
// exactly as in the helper, and every problem of the file is there for the window to show.
#include "CleanupFixture.h"

#include "cleanup/Cleaner.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <chrono>

namespace AppModelRulesTest {

class AppModelRules : public CleanupFixture {
protected:
    std::string rulesFile() const { return UserFolders::dataFile("rules.json"); }

    std::unique_ptr<AppModel> modelWithRules(const std::string& text) {
        std::filesystem::create_directories(UserFolders::dataFolder());
        std::ofstream(rulesFile()) << text;
        return std::make_unique<AppModel>(cleanupServices(), runner);
    }
};

TEST_F(AppModelRules, AnUnreadableRulesFileRefusesEveryRemovalWithTheLoadersReason) {
    write("junk/x", 4000);
    write("logs/old.log", 4000);
    auto model = modelWithRules(R"([{"id":"x",)");
    const auto loaded = Classifier::loadUserRules(rulesFile(), homePath);
    ASSERT_TRUE(loaded.unreadable);
    ASSERT_EQ(loaded.problems.size(), 1u);

    ASSERT_TRUE(model->state().rulesStatus);
    EXPECT_EQ(*model->state().rulesStatus, (RulesStatus{rulesFile(), loaded.problems, true}));
    EXPECT_EQ(model->classifier()->unreadableUserRules(), loaded.problems[0]);

    install(*model);
    model->beginCleanup({entry(*model, "junk"), entry(*model, "logs/old.log")});
    runner->runAll();
    ASSERT_TRUE(model->state().session);
    const CleanupPlan& plan = *model->state().session->plan;
    EXPECT_TRUE(plan.items.empty());
    ASSERT_EQ(plan.blocked.size(), 2u);
    for (const BlockedItem& item : plan.blocked) EXPECT_EQ(item.reason, Cleaner::rulesUnreadable(loaded.problems[0]));
    EXPECT_TRUE(std::filesystem::exists(homePath + "/junk/x"));
}

TEST_F(AppModelRules, RulesThatLoadWithProblemsAreShownAndTheRestApply) {
    write("junk/x", 4000);
    auto model = modelWithRules(R"([
      {"id":"t.junk","name":"Junk","description":"Junk.","tier":"safe","paths":["~/junk"],"group":"Junk"},
      {"id":"wide","name":"Wide","description":"Too wide.","tier":"safe","paths":["~/*"]},
      {"id":"empty","name":"Empty","description":"Nothing.","tier":"review"}
    ])");
    ASSERT_TRUE(model->state().rulesStatus);
    const RulesStatus& status = *model->state().rulesStatus;
    EXPECT_EQ(status.path, rulesFile());
    EXPECT_FALSE(status.unreadable);
    ASSERT_EQ(status.problems.size(), 2u);
    EXPECT_TRUE(status.problems[0].starts_with("wide: ")) << status.problems[0];
    EXPECT_TRUE(status.problems[1].starts_with("empty: ")) << status.problems[1];
    EXPECT_FALSE(model->classifier()->unreadableUserRules());

    install(*model);
    model->beginCleanup({entry(*model, "junk")});
    runner->runAll();
    ASSERT_TRUE(model->state().session);
    EXPECT_EQ(model->state().session->plan->items.size(), 1u);
}

TEST_F(AppModelRules, AGoodOrMissingRulesFileHasNothingToShow) {
    EXPECT_FALSE(makeModel()->state().rulesStatus);
    EXPECT_FALSE(makeCleanupModel()->state().rulesStatus);
}

// The rules are the file's, now: a file written while the model lives decides the next plan and the run,
// and the screens follow it without a restart.
class AppModelLiveRules : public AppModelRules {
protected:
    static constexpr const char* protectJunk = R"([
      {"id":"t.keep","name":"Junk I keep","description":"Mine.","tier":"protected","paths":["~/junk"]}
    ])";

    // Writes the rules file as an editor saves it: another file in the folder, renamed over it.
    void saveRules(const std::string& text) {
        const std::string temporary = rulesFile() + ".tmp";
        std::ofstream(temporary) << text;
        std::filesystem::rename(temporary, rulesFile());
    }

    // Lets the event loop run until `done` holds or a second has passed (the watcher's promise).
    template <typename Done>
    static bool within(std::chrono::milliseconds limit, Done done) {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < limit.count()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    }

    static bool planned(const CleanupPlan& plan, const std::string& path) {
        return std::any_of(plan.items.begin(), plan.items.end(), [&](const PlannedItem& i) { return i.path == path; });
    }
};

TEST_F(AppModelLiveRules, ARulesFileWrittenWhileTheModelLivesDecidesTheNextPlan) {
    write("junk/x", 4000);
    auto model = makeCleanupModel();
    install(*model);
    saveRules(protectJunk);
    // No event loop has run: the plan itself looks at the file first.
    model->beginCleanup({entry(*model, "junk")});
    runner->runAll();
    ASSERT_TRUE(model->state().session);
    const CleanupPlan& plan = *model->state().session->plan;
    EXPECT_FALSE(planned(plan, homePath + "/junk"));
    ASSERT_EQ(plan.blocked.size(), 1u);
    EXPECT_EQ(plan.blocked[0].path, homePath + "/junk");
    // And the model took the new rules with it.
    EXPECT_EQ(model->classifier()->classify(homePath + "/junk").tier, SafetyTier::protected_);
}

TEST_F(AppModelLiveRules, ARunNeverRemovesUnderRulesOlderThanTheFile) {
    write("junk/x", 4000);
    auto model = makeCleanupModel();
    install(*model);
    model->beginCleanup({entry(*model, "junk")});
    runner->runAll();
    ASSERT_TRUE(model->state().session);
    ASSERT_TRUE(planned(*model->state().session->plan, homePath + "/junk"));
    model->runCleanup(RemovalMode::trash);
    // The protection arrives between the start of the run and its first removal.
    saveRules(protectJunk);
    runner->runAll();
    ASSERT_TRUE(model->state().session && model->state().session->report);
    for (const CleanupOutcome& o : model->state().session->report->outcomes) EXPECT_FALSE(o.status.isDone()) << o.path;
    EXPECT_TRUE(std::filesystem::exists(homePath + "/junk/x"));
    EXPECT_TRUE(trashed().empty());
}

TEST_F(AppModelLiveRules, TheWatcherTakesAFixedFileAndNewProblemsWithinASecond) {
    write("junk/x", 4000);
    auto model = modelWithRules(R"([{"id":"x",)");
    install(*model);
    ASSERT_TRUE(model->state().rulesStatus && model->state().rulesStatus->unreadable);
    ASSERT_TRUE(model->classifier()->unreadableUserRules());

    // Fixed by an editor that renames its copy over the file.
    saveRules(R"([{"id":"t.junk","name":"Junk","description":"Junk.","tier":"safe","paths":["~/junk"],"group":"Junk"}])");
    EXPECT_TRUE(within(std::chrono::seconds(1), [&] { return !model->state().rulesStatus; }));
    EXPECT_FALSE(model->classifier()->unreadableUserRules());

    // Then written in place with a rule the loader refuses: the banner quotes the new problem.
    std::ofstream(rulesFile()) << R"([{"id":"wide","name":"Wide","description":"Too wide.","tier":"safe","paths":["~/*"]}])";
    EXPECT_TRUE(within(std::chrono::seconds(1), [&] {
        return model->state().rulesStatus && model->state().rulesStatus->problems.size() == 1 &&
               model->state().rulesStatus->problems[0].starts_with("wide: ");
    }));
    EXPECT_FALSE(model->state().rulesStatus->unreadable);
}

TEST_F(AppModelLiveRules, TheShownTiersFollowTheRules) {
    write("junk/x", 4000);
    auto model = makeCleanupModel();
    install(*model);
    const int64_t junk = entry(*model, "junk").id;
    ASSERT_TRUE(model->state().tiers.contains(junk));
    ASSERT_EQ(model->state().tiers.at(junk).tier, SafetyTier::safe);
    saveRules(protectJunk);
    EXPECT_TRUE(within(std::chrono::seconds(1), [&] {
        const auto it = model->state().tiers.find(junk);
        return it != model->state().tiers.end() && it->second.tier == SafetyTier::protected_;
    }));
    // The suggestions are worked out again, and the helper is told of its new snapshot.
    posts.clear();
    runner->runAll();
    EXPECT_FALSE(model->state().analyzing);
    EXPECT_EQ(std::count(posts.begin(), posts.end(), QuickSweepSignal::dataChanged), 1);
}

}  // namespace AppModelRulesTest

// The user's rules file as the main program loads it: a file that can't be read stops every removal,
// exactly as in the helper, and every problem of the file is there for the window to show.
#include "CleanupFixture.h"

#include "cleanup/Cleaner.h"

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
    const CleanupPlan& plan = model->state().session->plan;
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
    EXPECT_EQ(model->state().session->plan.items.size(), 1u);
}

TEST_F(AppModelRules, AGoodOrMissingRulesFileHasNothingToShow) {
    EXPECT_FALSE(makeModel()->state().rulesStatus);
    EXPECT_FALSE(makeCleanupModel()->state().rulesStatus);
}

}  // namespace AppModelRulesTest

// The home screen's quest cards and the review items that need the user's decision.
#include "CleanupFixture.h"

using Field = AppState::Field;
using AppModelQuests = CleanupFixture;

namespace AppModelQuestsTest {

// Fills the model's state by hand, or from files in the fixture's home, and checks the quest cards
// and review items worked out from it. quests() gives up to three cards for suggestion groups,
// then trash, duplicates and file access, each while its condition holds. A card carries an action
// that calls back into the model, and a caller may keep it longer than the model lives. Both lists
// are computed on each call, so a change to the state shows in the next one.
std::vector<std::string> questIdsOf(const std::vector<Quest>& quests) {
    std::vector<std::string> out;
    for (const Quest& q : quests) out.push_back(q.id);
    return out;
}

TEST_F(AppModelQuests, CardsInTheirOrderWithTheirTexts) {
    access = false;
    auto model = makeModel();
    AppState& state = AppModelTestAccess::state(*model);
    state.ranDuplicates = false;
    state.trashBytes = 2'500'000;
    state.report = SuggestionReport{};
    // Only safe bytes count: Alpha has 5, Browser Caches 9, ÄRGER 4 + 5 = 9 and Delta none, so
    // Delta gets no card. The largest sum comes first, and the tie at 9 keeps report order.
    state.report->groups = {
        {"Alpha", {suggested(1, SafetyTier::safe, 5), suggested(2, SafetyTier::review, 50)}},
        {"Browser Caches", {suggested(3, SafetyTier::safe, 9)}},
        {"ÄRGER", {suggested(4, SafetyTier::safe, 4), suggested(5, SafetyTier::safe, 5)}},
        {"Delta", {suggested(6, SafetyTier::review, 80), suggested(7, SafetyTier::protected_, 90)}},
    };

    struct Card {
        std::string id, title, detail, symbol, button;
    };
    // The title lowercases the group's name beyond ASCII too (Ä becomes ä), while the id keeps it
    // unchanged.
    const std::vector<Card> expected = {
        {"group:Browser Caches", "Clear browser caches", "9 bytes, all safe", "sparkles", "Review"},
        {"group:ÄRGER", "Clear ärger", "9 bytes, all safe", "sparkles", "Review"},
        {"group:Alpha", "Clear alpha", "5 bytes, all safe", "sparkles", "Review"},
        {"trash", "Empty what Tindlewick moved to the Trash", "2.5 MB comes back", "trash.fill", "Empty"},
        {"twins", "Look for duplicate files", "Reads file contents, takes a minute", "doc.on.doc.fill", "Look"},
        {"access", "Let Tindlewick see everything", "File access shows the hidden folders", "eye.fill", "Open"},
    };
    const std::vector<Quest> quests = model->quests();
    // An ASSERT, because the loop below indexes both lists by the same position.
    ASSERT_EQ(quests.size(), expected.size());
    for (size_t i = 0; i < quests.size(); ++i) {
        EXPECT_EQ(quests[i].id, expected[i].id);
        EXPECT_EQ(quests[i].title, expected[i].title);
        EXPECT_EQ(quests[i].detail, expected[i].detail);
        EXPECT_EQ(quests[i].symbol, expected[i].symbol);
        EXPECT_EQ(quests[i].button, expected[i].button);
    }

    // A fourth group with safe bytes makes no fourth card.
    state.report->groups.push_back({"Echo", {suggested(8, SafetyTier::safe, 1)}});
    EXPECT_EQ(model->quests().size(), expected.size());

    // Takes away the conditions of all the cards, one after another: no groups, nothing in the
    // trash, duplicates already looked for, access granted.
    state.report.reset();
    state.trashBytes = 0;
    state.ranDuplicates = true;
    state.hasFullDiskAccess = true;
    EXPECT_TRUE(model->quests().empty());
}

TEST_F(AppModelQuests, EachCardsButtonDoesItsStep) {
    write(".cache/pip/a", 3000);
    write(".cache/models/m", 9000);
    access = false;
    sandbox = true;
    auto model = makeCleanupModel();
    install(*model);
    AppState& state = AppModelTestAccess::state(*model);
    state.ranDuplicates = false;
    state.trashBytes = 1;
    const auto pip = suggestion(*model, homePath + "/.cache/pip");
    ASSERT_TRUE(pip);

    const std::vector<Quest> quests = model->quests();
    ASSERT_EQ(questIdsOf(quests), (std::vector<std::string>{"group:" + pip->group, "trash", "twins", "access"}));
    // An id checked beforehand shows that the card's action replaces the checked set instead of
    // adding to it.
    model->setChecked({12345});
    quests[0].action();
    EXPECT_EQ(model->state().checked, std::set<int64_t>{pip->entry.id});
    // The action sets the checks at once; the plan is made on the runner, so the session is looked
    // at after runAll.
    runner->runAll();
    ASSERT_TRUE(model->state().session);
    EXPECT_EQ(model->state().session->plan->items.at(0).id(), pip->entry.id);

    quests[1].action();
    EXPECT_TRUE(model->state().confirmPurge);
    quests[2].action();
    EXPECT_EQ(model->state().mode, SideMode::duplicates);
    quests[3].action();
    EXPECT_EQ(accessSettingsOpened, 1);

    // The copied cards outlive the model here, so an action must notice that it is gone; a bare
    // pointer would dangle.
    model.reset();
    quests[1].action(); // a card kept past its model does nothing
}

TEST_F(AppModelQuests, NeedsYourCallHoldsTheFiveLargestReviewItems) {
    auto model = makeModel();
    AppState& state = AppModelTestAccess::state(*model);
    state.report = SuggestionReport{};
    EXPECT_TRUE(model->needsYourCall().empty());
    // The review sizes in order are 70, 60, 30, 30, 20, 10 and 5, and the list ends after the
    // fifth. The safe 999 and the protected 998 are larger but need no decision, so they must not
    // push a review item out.
    state.report->groups = {
        {"A", {suggested(1, SafetyTier::review, 10), suggested(2, SafetyTier::safe, 999),
               suggested(3, SafetyTier::review, 70)}},
        {"B", {suggested(4, SafetyTier::review, 30), suggested(5, SafetyTier::protected_, 998),
               suggested(6, SafetyTier::review, 30), suggested(7, SafetyTier::review, 5)}},
        {"C", {suggested(8, SafetyTier::review, 60), suggested(9, SafetyTier::review, 20)}},
    };
    std::vector<int64_t> ids;
    for (const Suggestion& s : model->needsYourCall()) ids.push_back(s.entry.id);
    EXPECT_EQ(ids, (std::vector<int64_t>{3, 8, 4, 6, 9})); // equal sizes keep report order
}

}  // namespace AppModelQuestsTest

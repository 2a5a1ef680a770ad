// The debounced name search.
#include "IndexTestRows.h"
#include "ModelFixture.h"

#include <limits>

using Field = AppState::Field;
using namespace std::chrono_literals;

namespace AppModelSearchTest {

// Keeps the order of the hits, so comparing the result with a literal list checks the ranking as
// well as the matches.
std::vector<std::string> hitNames(const AppModel& model) {
    std::vector<std::string> out;
    for (const SearchHit& h : model.state().searchHits) out.push_back(h.entry.name);
    return out;
}

// Each test starts from seven indexed rows whose sizes straddle 100 MB: "edge" has exactly
// 100'000'000 bytes and "below" one byte less. Only "tiny-abc" lies deeper than the root, under
// row 4.
class AppModelSearch : public ModelFixture {
protected:
    std::unique_ptr<AppModel> model;

    void SetUp() override {
        ModelFixture::SetUp();
        model = makeModel();
        Row folder = folderRow(4, 1, "abc-folder", 300'000'000);
        AppModelTestAccess::setIndex(*model, finishedInMemory({
            folderRow(1, std::nullopt, "/", 1'000'000'000),
            fileRow(2, 1, "abc-report", 150'000'000),
            fileRow(3, 1, "ab-notes", 200'000'000),
            folder,
            fileRow(5, 4, "tiny-abc", 10),
            fileRow(6, 1, "edge", 100'000'000),
            fileRow(7, 1, "below", 99'999'999),
        }, "/"));
    }
};

TEST_F(AppModelSearch, TypingQuicklyRunsOneSearchForTheLastText) {
    model->setSearchText("a");
    runner->advance(50ms);
    model->setSearchText("ab");
    runner->advance(50ms);
    model->setSearchText("abc");
    // This reaches 299 ms. The waits of "a" and "ab" would have ended at 200 and 250 ms, so an
    // empty queue shows that each new text cancels the wait before it.
    runner->advance(199ms);
    EXPECT_EQ(runner->pendingJobs(), 0u);
    runner->advance(1ms);
    EXPECT_EQ(runner->pendingJobs(), 1u); // the two earlier texts never reach the index
    EXPECT_EQ(runner->priorities().back(), TaskPriority::userInitiated);
    runner->runAll();
    // Largest first: 300'000'000, 150'000'000, then 10 bytes. The match may sit anywhere in the
    // name.
    EXPECT_EQ(hitNames(*model), (std::vector<std::string>{"abc-folder", "abc-report", "tiny-abc"}));
    EXPECT_EQ(model->state().searchHits[2].path, "/abc-folder/tiny-abc");
}

TEST_F(AppModelSearch, TheSameTextAgainStartsTheWaitAgain) {
    model->setSearchText("abc");
    runner->advance(150ms);
    model->setSearchText("abc");
    // Now 300 ms after the first call but only 150 ms after the second; had the equal text been
    // ignored, a job would have been queued at 200 ms.
    runner->advance(150ms);
    EXPECT_EQ(runner->pendingJobs(), 0u);
    runner->advance(50ms);
    EXPECT_EQ(runner->pendingJobs(), 1u);
}

TEST_F(AppModelSearch, ClearingTheTextWhileASearchRunsLeavesNoHits) {
    model->setSearchText("abc");
    runner->advance(200ms);
    ASSERT_EQ(runner->pendingJobs(), 1u);
    // Blanks trim to an empty text and no size floor is set, so nothing is left to search for and
    // the state clears at once, without a wait.
    model->setSearchText("   ");
    EXPECT_FALSE(model->isSearching());
    EXPECT_TRUE(model->state().searchHits.empty());
    runner->runAll();
    EXPECT_TRUE(model->state().searchHits.empty()); // the running search's result is dropped

    // An older search finishing after a newer one started is dropped too.
    model->setSearchText("abc");
    runner->advance(200ms);
    model->setSearchText("notes");
    // The "abc" job finishes and delivers while "notes" is still waiting, so setting a new text is
    // already enough to make the older result stale.
    runner->runJobs();
    runner->runPosts();
    EXPECT_TRUE(model->state().searchHits.empty());
    runner->advance(200ms);
    runner->runAll();
    EXPECT_EQ(hitNames(*model), std::vector<std::string>{"ab-notes"});
}

TEST_F(AppModelSearch, ASizeFloorAloneListsTheLargeEntriesOfTheChosenKind) {
    // By falling size, the floor included: "edge" at 100'000'000 bytes is listed, "below" at
    // 99'999'999 is not.
    const std::vector<std::pair<SearchKind, std::vector<std::string>>> cases = {
        {SearchKind::all, {"/", "abc-folder", "ab-notes", "abc-report", "edge"}},
        {SearchKind::files, {"ab-notes", "abc-report", "edge"}},
        {SearchKind::folders, {"/", "abc-folder"}},
    };
    model->setMinSizeMB(100);
    for (const auto& [kind, names] : cases) {
        model->setSearchKind(kind);
        runner->advance(200ms);
        runner->runAll();
        EXPECT_EQ(hitNames(*model), names) << kind.rawValue();
    }
    // A negative floor is no floor, and no search.
    model->setMinSizeMB(-5);
    // No time has passed since the call, so the folders found by the last case must go
    // immediately.
    EXPECT_FALSE(model->isSearching());
    EXPECT_TRUE(model->state().searchHits.empty());
}

TEST(AppModelSearchFloor, MegabytesBecomeBytesWithoutWrapping) {
    EXPECT_EQ(AppModel::sizeFloor(-1), 0u);
    EXPECT_EQ(AppModel::sizeFloor(std::numeric_limits<int64_t>::min()), 0u);
    EXPECT_EQ(AppModel::sizeFloor(100), 100'000'000u);
    // The largest count that fits: one megabyte more would be 18'446'744'073'710'000'000, above
    // the 64-bit maximum of 18'446'744'073'709'551'615, so it is held at that maximum.
    EXPECT_EQ(AppModel::sizeFloor(18'446'744'073'709), 18'446'744'073'709'000'000u);
    EXPECT_EQ(AppModel::sizeFloor(18'446'744'073'710), std::numeric_limits<uint64_t>::max());
    EXPECT_EQ(AppModel::sizeFloor(std::numeric_limits<int64_t>::max()), std::numeric_limits<uint64_t>::max());
}

TEST(AppModelSearchText, TabsAndSpaceSeparatorsAreTrimmedLineBreaksStay) {
    // Only the ends are trimmed, as the inner space of "a b" shows. The cut sequence is the first
    // two bytes of U+3000, which must not pass for the whole character.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"\tabc ", "abc"},
        {"\u00A0abc\u00A0", "abc"},
        {"\u3000a b\u3000\u2009", "a b"},
        {"\nabc\n", "\nabc\n"},
        {" \t\u00A0 ", ""},
        {"\xff ", "\xff"},  // an invalid byte is text, not space
        {" \xe3\x80", "\xe3\x80"}, // a cut sequence at the end is kept
        {"\u200Babc", "\u200Babc"}, // zero width space is not a space separator
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(AppModel::trimmedSearchText(in), out) << in;
}

}  // namespace AppModelSearchTest

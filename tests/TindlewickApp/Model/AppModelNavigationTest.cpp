// Navigation, selection and classification of the shown folder.
#include "IndexTestRows.h"
#include "ModelFixture.h"

#include "platform/UserFolders.h"

using Field = AppState::Field;

namespace AppModelNavigationTest {

// Puts small hand-made indexes into an AppModel and checks what navigateTo, select and
// classificationOf then give back. Navigation works by entry id: it refills the breadcrumb, the
// child list and the children's tiers together and drops the selection, so these fields describe
// one folder at a time. FieldLog records which state fields were announced, which tells a real
// change from an ignored call. The fixture's clock is moved by hand to make a verdict age.
std::vector<std::string> crumbNames(const AppModel& model) {
    std::vector<std::string> out;
    for (const Crumb& c : model.state().breadcrumb) out.push_back(c.name);
    return out;
}

class AppModelNavigation : public ModelFixture {
protected:
    std::unique_ptr<AppModel> model;

    // GoogleTest builds a new fixture object for each test, so no index, selection or tier carries
    // over from one to the next.
    void SetUp() override {
        ModelFixture::SetUp();
        model = makeModel();
    }

    void install(const std::vector<Row>& rows, const std::string& root) {
        AppModelTestAccess::setIndex(*model, finishedInMemory(rows, root));
    }
};

TEST_F(AppModelNavigation, TheBreadcrumbRunsFromTheRootDownToTheShownFolder) {
    // Entry 4's name ends in a byte that is not valid UTF-8, and entry 6 names a parent, 99, that
    // has no row.
    install({folderRow(1, std::nullopt, "/", 300), folderRow(2, 1, "home", 200), folderRow(3, 2, "me", 100),
             folderRow(4, 3, "docs\xff", 50), fileRow(5, 4, "a", 50), folderRow(6, 99, "orphan")},
            "/");
    model->navigateTo(1);
    ASSERT_EQ(model->state().breadcrumb.size(), 1u);
    // The row is stored as "/", but its crumb carries a display name.
    EXPECT_EQ(model->state().breadcrumb[0], (Crumb{1, "Computer"}));

    // Selected before the log starts, so the one change of Field::selected counted below is
    // navigateTo clearing it.
    model->select(5);
    FieldLog log(*model);
    model->navigateTo(4);
    EXPECT_EQ(crumbNames(*model), (std::vector<std::string>{"Computer", "home", "me", "docs\xff"})); // raw bytes
    EXPECT_EQ(model->state().current->id, 4);
    ASSERT_EQ(model->state().children.size(), 1u);
    EXPECT_EQ(model->state().children[0].id, 5);
    EXPECT_FALSE(model->state().selected);
    for (Field f : {Field::current, Field::children, Field::tiers, Field::selected, Field::breadcrumb})
        EXPECT_EQ(log.count(f), 1);

    model->navigateTo(6); // its parent is not in the index: the walk stops there
    EXPECT_EQ(crumbNames(*model), std::vector<std::string>{"orphan"});

    log.fields.clear();
    model->navigateTo(42); // unknown: nothing changes
    EXPECT_TRUE(log.fields.empty());
    EXPECT_EQ(model->state().current->id, 6);
}

TEST_F(AppModelNavigation, AParentLoopInADamagedIndexEndsTheWalk) {
    // From 2 ("a") the walk goes up to 3 ("b"), whose parent is 2 again. It must stop at an entry
    // it has already passed or it would never end. Root first, that gives b, a.
    install({folderRow(1, std::nullopt, "/"), folderRow(2, 3, "a"), folderRow(3, 2, "b")}, "/");
    model->navigateTo(2);
    EXPECT_EQ(crumbNames(*model), (std::vector<std::string>{"b", "a"}));
}

TEST_F(AppModelNavigation, ChildrenOfTheRootAreClassifiedWithoutADoubleSlash) {
    install({folderRow(1, std::nullopt, "/", 20), folderRow(2, 1, "boot", 10), folderRow(3, 2, "grub", 10)}, "/");
    model->navigateTo(1);
    // This refers into tiers, which the next navigateTo fills anew, so boot is checked before
    // moving on.
    const auto& boot = model->state().tiers.at(2);
    EXPECT_EQ(boot.tier, SafetyTier::protected_);
    ASSERT_TRUE(boot.rule) << boot.reason; // "//boot" would only reach the fallback
    EXPECT_FALSE(boot.matchedPath);

    model->navigateTo(2);
    // grub is covered through its parent: matchedPath names the ancestor that matched, and stays
    // empty when the entry itself matched, as for boot.
    const auto& grub = model->state().tiers.at(3);
    ASSERT_TRUE(grub.rule) << grub.reason;
    EXPECT_EQ(grub.matchedPath, "/boot");
}

TEST_F(AppModelNavigation, SelectingTakesTheIndexCopyOrClears) {
    install({folderRow(1, std::nullopt, "/", 10), fileRow(2, 1, "f", 10)}, "/");
    model->select(2);
    ASSERT_TRUE(model->state().selected);
    EXPECT_EQ(model->state().selected->name, "f");
    // An unknown id clears the selection, whereas navigateTo ignores one and keeps the folder.
    model->select(77);
    EXPECT_FALSE(model->state().selected);
    model->select(2);
    model->select(std::nullopt);
    EXPECT_FALSE(model->state().selected);

    // Without an index, select, classificationOf and navigateTo must come back empty rather than
    // reach through the null pointer.
    AppModelTestAccess::setIndex(*model, nullptr);
    model->select(2);
    EXPECT_FALSE(model->state().selected);
    EXPECT_FALSE(model->classificationOf(EntryInfo{}));
    model->navigateTo(1);
    EXPECT_FALSE(model->state().current);
}

TEST_F(AppModelNavigation, TheListingsClassificationBeatsAFreshVerdict) {
    // A project's node_modules is "review" while the project was changed recently and "safe" once it has
    // been left alone for long enough; the listing keeps the verdict it was shown with.
    const std::string home = UserFolders::canonicalHome();
    const double changed = clock;
    Row marker = fileRow(4, 2, "package.json", 10);
    marker.mtime = changed;
    Row modules = folderRow(3, 2, "node_modules", 100);
    modules.mtime = changed;
    install({folderRow(1, std::nullopt, home, 110), folderRow(2, 1, "proj", 110), modules, marker}, home);

    clock = changed + 86'400;
    model->navigateTo(2);
    // Copied while proj is shown, because the same entry is classified again after the listing has
    // moved on.
    const EntryInfo entry = *model->state().index->entry(3);
    ASSERT_EQ(model->state().tiers.at(3).tier, SafetyTier::review);

    // 400 days, or 34,560,000 seconds, after the change. A fresh verdict would now be "safe", so
    // "review" can come only from the listing.
    clock = changed + 400 * 86'400.0;
    EXPECT_EQ(model->classificationOf(entry)->tier, SafetyTier::review); // the listing's verdict
    model->navigateTo(1);
    EXPECT_EQ(model->classificationOf(entry)->tier, SafetyTier::safe); // not listed now: classified afresh
}

// The listing holds the largest 3,000 children; the model counts the smaller ones left out, so the screen
// can say so instead of passing over them.
TEST_F(AppModelNavigation, AFolderWithMoreChildrenThanListedCountsThoseLeftOut) {
    const int64_t extra = 5;
    std::vector<Row> rows{folderRow(1, std::nullopt, "/", 1'000'000), folderRow(2, 1, "many", 900'000),
                          folderRow(3, 1, "few", 100)};
    // Folder 2 gets five children more than the limit and folder 3 exactly the limit, to test both
    // sides of the boundary. The ids start at 100 and 10,000, far enough apart not to collide.
    for (int64_t i = 0; i < AppModel::childLimit + extra; ++i) rows.push_back(fileRow(100 + i, 2, "f" + std::to_string(i), 10 + i));
    for (int64_t i = 0; i < AppModel::childLimit; ++i) rows.push_back(fileRow(10'000 + i, 3, "g" + std::to_string(i), 1));
    install(rows, "/");
    struct Case {
        int64_t folder;
        size_t listed;
        int64_t notShown;
    };
    for (const Case& c : {Case{2, size_t(AppModel::childLimit), extra}, Case{3, size_t(AppModel::childLimit), 0},
                          Case{1, 2u, 0}}) {
        SCOPED_TRACE(c.folder);
        FieldLog log(*model);
        model->navigateTo(c.folder);
        EXPECT_EQ(model->state().children.size(), c.listed);
        EXPECT_EQ(model->state().childrenNotShown, c.notShown);
        // Announced on each navigation, even from folder 3 to the root, where the count stays 0.
        EXPECT_EQ(log.count(Field::childrenNotShown), 1);
    }
    // The limit cuts the listing; the index still counts all the children.
    EXPECT_EQ(model->state().index->childCount(2), AppModel::childLimit + extra);
}

}  // namespace AppModelNavigationTest

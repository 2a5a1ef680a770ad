#include "Explorer/ChildrenList.h"
#include "Explorer/EntryListView.h"
#include "Explorer/EntryRowsModel.h"
#include "ExplorerViewFixture.h"
#include "Explorer/SearchBar.h"
#include "Explorer/SearchResults.h"
#include "Explorer/SortHeader.h"
#include "Explorer/TagMenuButton.h"

#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPointer>

#include <algorithm>
#include <QTest>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace ExplorerListsViewTest {

std::vector<std::string> names(const EntryRowsModel& rows) {
    std::vector<std::string> out;
    for (int i = 0; i < rows.rowCount(); ++i) out.push_back(rows.at(i).name);
    return out;
}

QPoint rowCenter(QListView* list, int row) {
    list->scrollTo(list->model()->index(row, 0));
    return list->visualRect(list->model()->index(row, 0)).center();
}

// A double click as a person makes it: a click, then the second press that Qt reports as a double click.
void doubleClickRow(QListView* list, int row) {
    const QPoint at = rowCenter(list, row);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
}

// Stands in for the browse panel: the search results while searching, else the listing; the view left
// behind goes by deleteLater.
class BrowseHost : public QWidget {
public:
    explicit BrowseHost(AppModel& model) : model_(model) {
        auto* column = new QVBoxLayout(this);
        column->addWidget(new SearchBar(model_, this));
        swap();
        QObject::connect(&model_, &AppModel::changed, this, [this](AppState::Field f) {
            if ((f == AppState::Field::searchText || f == AppState::Field::minSizeMB) && model_.isSearching() != searching_)
                swap();
        });
    }
    QPointer<SearchResults> results;
    QPointer<ChildrenList> listing;

private:
    void swap() {
        searching_ = model_.isSearching();
        if (body_) {
            layout()->removeWidget(body_);
            body_->hide();
            body_->deleteLater();
        }
        if (searching_) body_ = results = new SearchResults(model_, this);
        else body_ = listing = new ChildrenList(model_, this);
        layout()->addWidget(body_);
    }
    AppModel& model_;
    bool searching_ = false;
    QWidget* body_ = nullptr;
};

TEST_F(ExplorerViewTest, ListingSortsOpensAndSelects) {
    ChildrenList list(*model);
    list.resize(640, 700);
    list.show();
    settle();
    const auto& rows = list.rows();
    ASSERT_EQ(rows.rowCount(), static_cast<int>(model->state().children.size()));
    EXPECT_EQ(rows.at(0).name, ".cache");
    // Equal sizes (the empty folder, the link, the locked folder, the second hard link) are reversed.
    EXPECT_EQ(list.header(SortKey::size)->arrowName(), "arrow.down");
    QTest::mouseClick(list.header(SortKey::size), Qt::LeftButton);
    EXPECT_EQ(list.header(SortKey::size)->arrowName(), "arrow.up");
    EXPECT_EQ(rows.at(rows.rowCount() - 1).name, ".cache");
    QTest::mouseClick(list.header(SortKey::name), Qt::LeftButton);
    EXPECT_EQ(list.header(SortKey::name)->arrowName(), "arrow.up");
    EXPECT_TRUE(list.header(SortKey::size)->arrowName().isEmpty());
    EXPECT_EQ(names(rows).front(), ".cache");
    EXPECT_EQ(names(rows).back(), "Photos.app");
    saveBothLooks(list, "listing-by-name");

    // Only new children resort; a selection keeps the order.
    const auto before = names(rows);
    model->select(ids["notes.txt"]);
    EXPECT_EQ(names(rows), before);

    auto row = [&](const std::string& name) { return rows.rowOf(ids[name]); };
    // A click selects; a double click on a symlink does nothing, on a package opens it.
    QTest::mouseClick(list.listView()->viewport(), Qt::LeftButton, {}, rowCenter(list.listView(), row("link-to-docs")));
    ASSERT_TRUE(model->state().selected);
    EXPECT_EQ(model->state().selected->id, ids["link-to-docs"]);
    doubleClickRow(list.listView(), row("link-to-docs"));
    settle();
    EXPECT_EQ(model->state().current->id, ids["home"]);
    doubleClickRow(list.listView(), row("Photos.app"));
    settle();
    EXPECT_EQ(model->state().current->id, ids["Photos.app"]);
    EXPECT_EQ(list.header(SortKey::name)->arrowName(), "arrow.up") << "the listing keeps its sort";

    // Arrow keys select as a click does; Return on a folder opens it.
    model->navigateTo(ids["home"]);
    list.listView()->setFocus();
    list.listView()->setCurrentIndex(list.listView()->model()->index(row("Documents") - 1, 0));
    QTest::keyClick(list.listView(), Qt::Key_Down);
    ASSERT_TRUE(model->state().selected);
    EXPECT_EQ(model->state().selected->id, ids["Documents"]);
    QTest::keyClick(list.listView(), Qt::Key_Return);
    settle();
    EXPECT_EQ(model->state().current->id, ids["Documents"]);
}

TEST_F(ExplorerViewTest, SearchBarWritesTheModelAndFollowsIt) {
    SearchBar bar(*model);
    bar.resize(600, 60);
    bar.show();
    QTest::keyClicks(bar.field(), "no");
    EXPECT_EQ(model->state().searchText, "no");
    QTest::keyClick(bar.field(), Qt::Key_Escape);
    EXPECT_EQ(model->state().searchText, "");
    EXPECT_TRUE(bar.field()->text().isEmpty());
    model->setSearchText("caf\xc3\xa9");
    EXPECT_EQ(bar.field()->text(), QString::fromUtf8("café"));

    EXPECT_EQ(bar.kindButton()->label(), "All");
    EXPECT_EQ(bar.sizeButton()->label(), "Any size");
    const auto actions = bar.sizeButton()->menu()->actions();
    ASSERT_EQ(actions.size(), 4);
    EXPECT_EQ(actions[2]->text(), "Over 100 MB");
    actions[2]->trigger();
    EXPECT_EQ(model->state().minSizeMB, 100);
    EXPECT_EQ(bar.sizeButton()->label(), "Over 100 MB");
    model->setMinSizeMB(50);
    EXPECT_EQ(bar.sizeButton()->label(), "Any size");
    bar.kindButton()->menu()->actions()[1]->trigger();
    EXPECT_EQ(model->state().searchKind, SearchKind::files);
    EXPECT_EQ(bar.kindButton()->label(), "Files");
    // Each menu marks its current choice, and only that one.
    auto checked = [](QMenu* menu) {
        QStringList marked;
        for (QAction* a : menu->actions())
            if (a->isChecked()) marked << a->text();
        return marked;
    };
    EXPECT_EQ(checked(bar.kindButton()->menu()), QStringList{"Files"});
    EXPECT_EQ(checked(bar.sizeButton()->menu()), QStringList{}) << "50 MB is none of the choices";
    model->setMinSizeMB(100);
    EXPECT_EQ(checked(bar.sizeButton()->menu()), QStringList{"Over 100 MB"});
    model->setMinSizeMB(0);
    EXPECT_EQ(checked(bar.sizeButton()->menu()), QStringList{"Any size"});
    settle(); // the menus' labels changed size: let the layout follow
    bar.grab().save(QString::fromStdString(screenshotPath("search-bar.png")));
}

TEST_F(ExplorerViewTest, SearchResultsAndADoubleClickOnAHit) {
    BrowseHost host(*model);
    host.resize(560, 600);
    host.show();
    model->setSearchKind(SearchKind::files);
    model->setSearchText("zzz");
    settle();
    ASSERT_TRUE(host.results);
    // Until the hits come, the search says it runs: never "No matches" before it knows.
    EXPECT_TRUE(host.results->showsSearching());
    EXPECT_FALSE(host.results->showsNoMatches());
    saveBothLooks(host, "search-searching");
    runner->advance(200ms);
    runner->runAll();
    EXPECT_TRUE(host.results->showsNoMatches());
    EXPECT_FALSE(host.results->showsSearching());
    saveBothLooks(host, "search-no-matches");

    model->setSearchText(".txt");
    runner->advance(200ms);
    runner->runAll();
    settle();
    ASSERT_TRUE(host.results);
    EXPECT_FALSE(host.results->showsNoMatches());
    const auto& rows = host.results->rows();
    auto found = names(rows);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[2], "notes.txt");
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"A.txt", "a.txt", "notes.txt"}));
    const int aRow = rows.rowOf(ids["a.txt"]);
    saveBothLooks(host, "search-results");

    // A click selects the hit and keeps the results.
    EntryListView* list = host.results->listView();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rowCenter(list, 2));
    ASSERT_TRUE(model->state().selected);
    EXPECT_EQ(model->state().selected->id, ids["notes.txt"]);
    EXPECT_TRUE(host.results);

    // A double click ends the search, opens the hit's folder with the hit selected; the kind stays.
    model->navigateTo(ids["/"]);
    doubleClickRow(list, aRow);
    for (int i = 0; i < 5; ++i) settle();
    EXPECT_FALSE(host.results) << "the results went by deleteLater";
    ASSERT_TRUE(host.listing);
    EXPECT_EQ(model->state().searchText, "");
    EXPECT_EQ(model->state().minSizeMB, 0);
    EXPECT_EQ(model->state().searchKind, SearchKind::files);
    EXPECT_EQ(model->state().current->id, ids["Documents"]);
    ASSERT_TRUE(model->state().selected);
    EXPECT_EQ(model->state().selected->id, ids["a.txt"]);
    EXPECT_GE(host.listing->rows().rowOf(ids["a.txt"]), 0);
}

// A full listing says how many smaller children it leaves out, as the treemap names its remainder.
TEST_F(ExplorerViewTest, AFullListingSaysHowManySmallerItemsItLeavesOut) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(ChildrenList::notShownText(0), "");
    EXPECT_EQ(ChildrenList::notShownText(1), "and 1 smaller item");
    EXPECT_EQ(ChildrenList::notShownText(97'000), "and 97,000 smaller items");

    ChildrenList list(*model);
    list.resize(640, 400);
    list.show();
    settle();
    EXPECT_FALSE(list.notShownLabel()->isVisible());
    AppModelTestAccess::state(*model).childrenNotShown = 97'000;
    emit model->changed(AppState::Field::childrenNotShown);
    EXPECT_TRUE(list.notShownLabel()->isVisible());
    EXPECT_EQ(list.notShownLabel()->text(), "and 97,000 smaller items");
    saveBothLooks(list, "listing-with-smaller-items-left-out");
    model->navigateTo(ids["home"]); // a folder listed whole
    EXPECT_FALSE(list.notShownLabel()->isVisible());
    QLocale::setDefault(QLocale::c());
}

}  // namespace ExplorerListsViewTest

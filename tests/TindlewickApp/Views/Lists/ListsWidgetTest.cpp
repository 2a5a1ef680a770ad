// The Clean, Twins, Old and History tabs and the clean bar on the offscreen platform, over the explorer's
// small scan, with PNGs of each state in both looks.
#include "Lists/CleanBar.h"
#include "Lists/DuplicatesView.h"
#include "ExplorerViewFixture.h"
#include "Lists/HistoryBanner.h"
#include "Lists/HistoryCard.h"
#include "Lists/HistoryTexts.h"
#include "Lists/HistoryView.h"
#include "Lists/ListScreens.h"
#include "Common/ShellContext.h"
#include "Shell/SidePane.h"
#include "ListsFixture.h"
#include "Lists/OldFilesView.h"
#include "Lists/SectionedList.h"
#include "Lists/SectionedRowsModel.h"
#include "Lists/StatSticker.h"
#include "Lists/StripedPlaceholder.h"
#include "Lists/SuggestionRow.h"
#include "Lists/SuggestionsView.h"
#include "widgets/SymbolButton.h"
#include "Lists/TiltedNote.h"
#include "analysis/Suggester.h"
#include "core/FormatBytes.h"
#include "widgets/BrutalButton.h"
#include "widgets/Painting.h"
#include "widgets/StripedBar.h"

#include "Views/Shell/PaintedTexts.h"
#include "audit/AuditLog.h"

#include <QLabel>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <fstream>

#include <unistd.h>

using namespace ListsFixture;

namespace ListsWidgetTest {

// Fixture for the list tabs. A test writes the model's state directly, publishes the field it
// changed, lets events settle and then looks at the widgets or clicks in them.
class ListsViewTest : public ExplorerViewTest {
protected:
    AppState& state() { return AppModelTestAccess::state(*model); }
    // Writing through state() tells nobody; the views refresh on this signal, so each direct write
    // needs a publish of its field.
    void publish(AppState::Field f) { emit model->changed(f); }

    // `groups` groups of `perGroup` suggestions each, ids from 100,000, in the home folder; every fifth is
    // for review. The fixture's notes.txt and the scan root come first in the first group.
    SuggestionReport bigReport(int groups, int perGroup) {
        std::vector<SuggestionGroup> out;
        // The id runs on across the groups: with six per group, group 0 holds 100,000 to 100,005
        // and group 1 starts at 100,006. Tests pick rows by these numbers.
        int64_t id = 100'000;
        for (int g = 0; g < groups; ++g) {
            SuggestionGroup group{"Group " + std::to_string(g), {}};
            if (g == 0) {
                group.items.push_back(
                    suggestion(ids["notes.txt"], ids["home"], homePath + "/notes.txt", SafetyTier::review, 12'000'000));
                // The scan root has no parent, which makes it the one row that cannot be shown in
                // a containing folder.
                group.items.push_back(suggestion(ids["/"], std::nullopt, "/", SafetyTier::review, 1));
            }
            for (int i = 0; i < perGroup; ++i, ++id)
                group.items.push_back(suggestion(id, ids["home"], homePath + "/junk/f" + std::to_string(id),
                                                 i % 5 == 4 ? SafetyTier::review : SafetyTier::safe, 1000 + id));
            out.push_back(std::move(group));
        }
        return report(std::move(out));
    }

    // A tab above the clean bar, as the side pane stacks them.
    struct Pane {
        QWidget widget;
        CleanBar* bar = nullptr;
    };
    // Creates the view and the clean bar over the same model and shows them. The layout is
    // installed on the pane's widget, so both become its children and are destroyed with it; the
    // returned pointer must not outlive the pane.
    template <typename View>
    View* host(Pane& pane, QSize size = QSize(480, 640)) {
        auto* view = new View(*model);
        auto* column = new QVBoxLayout(&pane.widget);
        column->addWidget(view, 1);
        pane.bar = new CleanBar(*model);
        column->addWidget(pane.bar);
        pane.widget.resize(size);
        // Set before show(), so that the widgets count as visible and get laid out without a
        // window appearing.
        pane.widget.setAttribute(Qt::WA_DontShowOnScreen);
        pane.widget.show();
        settle();
        return view;
    }

    // The centre of an item row's part, in the list's viewport.
    static QPoint at(SectionedList& list, int row, QPointF inRow) {
        // Adds the row's place in the viewport to a point given from the row's own corner. The
        // result moves with scrolling, so it has to be computed again after the list scrolls.
        const QRect r = list.visualRect(list.model()->index(row, 0));
        return (QPointF(r.topLeft()) + inRow).toPoint();
    }
    // Finds the table row of an item by its section and position. Headers and leading rows shift
    // the numbers, so an item's index is not its row. Gives -1 when the item is not listed.
    static int rowOfItem(SectionedList& list, int section, int item) {
        for (int r = 0; r < list.rows().size(); ++r)
            if (list.rows().at(r).section == section && list.rows().at(r).item == item) return r;
        return -1;
    }
    // The row's rectangle moved to the origin. Row geometry computed from it is relative to the
    // row, which is what at() expects.
    static QRectF localRow(SectionedList& list, int row) {
        return QRectF(QPointF(0, 0), QSizeF(list.visualRect(list.model()->index(row, 0)).size()));
    }
};

TEST_F(ListsViewTest, CleanTabTicksWithoutResetKeepsScrollAndUpdatesBothBars) {
    state().report = bigReport(5, 1000);
    publish(AppState::Field::report);
    Pane pane;
    auto* view = host<SuggestionsView>(pane);
    SectionedList& list = *view->list();
    // Five headers, 5 x 1000 items and the two extra rows of the first group.
    ASSERT_EQ(list.rows().size(), 5 + 5002);

    // From the middle, a jump to the top after the click would be noticed.
    list.verticalScrollBar()->setValue(list.verticalScrollBar()->maximum() / 2);
    settle();
    const int scroll = list.verticalScrollBar()->value();
    ASSERT_GT(scroll, 0);
    const int row = list.indexAt(QPoint(5, list.viewport()->height() / 2)).row();
    // A header has no item behind it, and the lookup below would then use a wrong index.
    ASSERT_FALSE(list.rows().at(row).isHeader());
    const auto& s = state().report->groups[list.rows().at(row).section].items[list.rows().at(row).item];

    // The spies start after the list is filled, so they count what the tick alone causes. A reset
    // or a new layout of 5007 rows would cost time and could move the scroll position.
    QSignalSpy resets(list.model(), &QAbstractItemModel::modelReset);
    QSignalSpy layouts(list.model(), &QAbstractItemModel::layoutChanged);
    const QRectF box = SuggestionRow::geometry(localRow(list, row), true).box;
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, at(list, row, box.center()));
    settle();

    EXPECT_EQ(state().checked, std::set<int64_t>{s.entry.id});
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(layouts.count(), 0);
    EXPECT_EQ(list.verticalScrollBar()->value(), scroll);
    EXPECT_EQ(view->pickedLabel()->text(), QStringLiteral("1 picked, ") + formatBytes(s.bytes));
    EXPECT_TRUE(view->cleanUp()->isEnabled());
    EXPECT_EQ(pane.bar->caption()->text(), QStringLiteral("1 picked"));
    EXPECT_EQ(pane.bar->cleanButton()->label(), QStringLiteral("Clean picked"));
    // Ticking must not navigate: if a folder is current, it is still the home folder.
    EXPECT_FALSE(state().current && state().current->id != ids["home"]);

    // The same box again takes the pick back.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, at(list, row, box.center()));
    settle();
    EXPECT_TRUE(state().checked.empty());
    // With no picks left, the bar goes back to offering the safe items.
    EXPECT_EQ(pane.bar->cleanButton()->label(), QStringLiteral("Clean safe items"));
    EXPECT_EQ(list.verticalScrollBar()->value(), scroll);
}

TEST_F(ListsViewTest, TickAllSafeDropsReviewPicksAndClearEmpties) {
    state().report = bigReport(2, 10);
    publish(AppState::Field::report);
    Pane pane;
    auto* view = host<SuggestionsView>(pane);
    // notes.txt is a review item, so it must disappear from the picks when the safe ones are
    // ticked.
    model->setChecked({ids["notes.txt"]});
    QTest::mouseClick(view->tickAllSafe(), Qt::LeftButton);
    // The expected set is read from the report: in each group, 2 of 10 generated items are for
    // review, which leaves 2 x 8 = 16 safe ones.
    std::set<int64_t> safe;
    for (const auto& g : state().report->groups)
        for (const auto& s : g.items)
            if (s.classification.tier == SafetyTier::safe) safe.insert(s.entry.id);
    EXPECT_EQ(state().checked, safe);
    EXPECT_EQ(pane.bar->caption()->text(), QString::number(safe.size()) + QStringLiteral(" picked"));
    QTest::mouseClick(view->clear(), Qt::LeftButton);
    EXPECT_TRUE(state().checked.empty());
    EXPECT_FALSE(view->clear()->isEnabled());
    EXPECT_FALSE(view->pickedLabel()->isVisible());
}

TEST_F(ListsViewTest, RowClickShowsTheEntryInItsFolderButTheRootDoesNothing) {
    state().report = bigReport(1, 3);
    publish(AppState::Field::report);
    // Start in another folder, so that the jump to the home folder is a visible change.
    model->navigateTo(ids["usr"]);
    Pane pane;
    auto* view = host<SuggestionsView>(pane);
    SectionedList& list = *view->list();
    const QRectF texts = SuggestionRow::geometry(localRow(list, 1), true).texts;

    // Row 1 is notes.txt (row 0 the group's header).
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, at(list, 1, texts.center()));
    settle();
    ASSERT_TRUE(state().current && state().selected);
    EXPECT_EQ(state().current->id, ids["home"]);
    EXPECT_EQ(state().selected->id, ids["notes.txt"]);
    EXPECT_EQ(state().mode, SideMode::home);
    // A click on the text selects the row without ticking it.
    EXPECT_TRUE(state().checked.empty());

    // Row 2 is the scan root. It has no parent folder to open, so the earlier folder and selection
    // must stay.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, at(list, 2, texts.center()));
    settle();
    EXPECT_EQ(state().current->id, ids["home"]);
    EXPECT_EQ(state().selected->id, ids["notes.txt"]);
}

TEST_F(ListsViewTest, PinnedHeaderFollowsTheSectionAtTheTop) {
    state().report = bigReport(3, 40);
    publish(AppState::Field::report);
    Pane pane;
    auto* view = host<SuggestionsView>(pane);
    SectionedList& list = *view->list();
    EXPECT_EQ(list.pinnedSection(), 0);
    EXPECT_EQ(list.pinnedRect().top(), 0);

    const int second = list.rows().headerRow(1);
    // visualRect is relative to the viewport; adding the scroll value gives the header's place in
    // the whole content, which can then be used as a scroll position.
    const int headerTop = list.visualRect(list.model()->index(second, 0)).top() + list.verticalScrollBar()->value();
    // The second header 10 pixels below the top pushes the first one up.
    list.verticalScrollBar()->setValue(headerTop - 10);
    settle();
    EXPECT_EQ(list.pinnedSection(), 0);
    // The pinned header's lower edge touches the next header, 10 pixels down. A header 30 pixels
    // high would sit at 10 - 30 = -20.
    EXPECT_EQ(list.pinnedRect().top(), 10 - list.pinnedRect().height());
    list.verticalScrollBar()->setValue(headerTop + 200);
    settle();
    EXPECT_EQ(list.pinnedSection(), 1);
    EXPECT_EQ(list.pinnedRect().top(), 0);
    saveBothLooks(pane.widget, "clean-scrolled");
}

TEST_F(ListsViewTest, ANewReportKeepsTheTopRowWhereItStillExists) {
    state().report = bigReport(2, 200);
    publish(AppState::Field::report);
    Pane pane;
    auto* view = host<SuggestionsView>(pane);
    SectionedList& list = *view->list();
    // Far enough down that the ten items removed below lie above the top row.
    list.verticalScrollBar()->setValue(5000);
    settle();
    const QModelIndex top = list.indexAt(QPoint(1, 1));
    const auto topRow = list.rows().at(top.row());
    // The row is remembered by its entry id, because its index changes when rows above it go.
    const int64_t topId = state().report->groups[topRow.section].items[topRow.item].entry.id;
    // The top row may be partly scrolled off, so its exact offset is kept as well.
    const int offset = list.visualRect(top).top();

    // A cleanup pruned the first ten items of the first group.
    auto& items = state().report->groups[0].items;
    // The report is edited in place and its byte totals stay as they were; this test looks at row
    // positions alone.
    items.erase(items.begin(), items.begin() + 10);
    publish(AppState::Field::report);
    settle();
    const QModelIndex now = list.indexAt(QPoint(1, 1));
    const auto nowRow = list.rows().at(now.row());
    // The same entry must be on top at the same pixel offset, although its index in the group is
    // now ten lower.
    EXPECT_EQ(state().report->groups[nowRow.section].items[nowRow.item].entry.id, topId);
    EXPECT_EQ(list.visualRect(now).top(), offset);
}

TEST_F(ListsViewTest, CleanTabAndBarScreens) {
    Pane pane;
    auto* view = host<SuggestionsView>(pane);
    // Without a report the tab shows its placeholder, and the clean bar has nothing to offer.
    EXPECT_TRUE(view->placeholder()->isVisible());
    EXPECT_FALSE(pane.bar->isVisible());
    saveBothLooks(pane.widget, "clean-sizing-up");

    state().report = bigReport(3, 6);
    Rule rule;
    rule.name = "Pip cache";
    // This item has both a rule name and a path with markup in it, so the picture covers a title
    // taken from a rule.
    state().report->groups[1].items[0].classification.rule = std::make_shared<const Rule>(rule);
    state().report->groups[1].items[0].path = homePath + "/<b>x<i>";
    publish(AppState::Field::report);
    // A safe item, a review item (the fifth of its group) and the item with the rule, which is the
    // first of group 1.
    model->setChecked({100'000, 100'004, 100'006});
    model->select(ids["notes.txt"]);
    settle();
    EXPECT_TRUE(pane.bar->isVisible());
    // The sticker shows all safe bytes of the report, whatever is picked.
    EXPECT_EQ(view->safeSticker()->value(), formatBytes(state().report->safeBytes));
    saveBothLooks(pane.widget, "clean-picks");
}

TEST_F(ListsViewTest, TwinsGoesFromIntroductionToSearchToGroupsAndBack) {
    Pane pane;
    auto* view = host<DuplicatesView>(pane);
    EXPECT_TRUE(view->findButton()->isVisible());
    EXPECT_FALSE(view->bar()->isVisible());
    saveBothLooks(pane.widget, "twins-intro");
    QSignalSpy finds(view, &DuplicatesView::findRequested);
    QTest::mouseClick(view->findButton(), Qt::LeftButton);
    EXPECT_EQ(finds.count(), 1);
    EXPECT_TRUE(state().dupStatus);  // the model's search started

    // Written by hand, so the searching state can be checked with a known text and without running
    // the search.
    state().dupStatus = "Comparing file starts and ends (3 of 12)\u2026";
    publish(AppState::Field::dupStatus);
    EXPECT_FALSE(view->findButton()->isVisible());
    EXPECT_TRUE(view->bar()->isVisible());
    EXPECT_EQ(view->status()->text().toStdString(), *state().dupStatus);
    saveBothLooks(pane.widget, "twins-searching");

    state().dupStatus.reset();
    // An empty list means that a search ran and found nothing. No list at all means that none has
    // run, which brings the introduction back at the end of this test.
    model->setDupGroups(std::vector<DuplicateGroup>{});
    publish(AppState::Field::dupStatus);
    EXPECT_TRUE(view->noTwins()->isVisible());
    EXPECT_EQ(view->sticker()->label(), QStringLiteral("wasted by 0 duplicate groups"));
    EXPECT_EQ(view->sticker()->value(), formatBytes(0));
    saveBothLooks(pane.widget, "twins-none");

    const std::string docs = homePath + "/Documents/";
    model->setDupGroups(std::vector<DuplicateGroup>{
        twins("aa", 20'000'000, {{ids["a.txt"], docs + "a.txt"}, {ids["A.txt"], docs + "A.txt"}, {900, docs + "c.txt"}},
              ids["Documents"]),
        twins("bb", 5'000'000, {{901, homePath + "/<b>x<i>"}, {902, "/x"}}, ids["home"])});
    settle();
    EXPECT_FALSE(view->noTwins()->isVisible());
    EXPECT_EQ(view->sticker()->label(), QStringLiteral("wasted by 2 duplicate groups"));
    // Three copies waste 2 x 20,000,000 and two copies waste 5,000,000, together 45,000,000.
    EXPECT_EQ(view->sticker()->value(), formatBytes(45'000'000));
    SectionedList& list = *view->list();
    // Row 0 is the group's header and row 1 is a.txt, so row 2 is A.txt.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, at(list, 2, QPointF(40, 20)));
    settle();
    ASSERT_TRUE(state().selected);
    EXPECT_EQ(state().selected->id, ids["A.txt"]);
    EXPECT_EQ(state().current->id, ids["Documents"]);
    EXPECT_TRUE(state().checked.empty());
    saveBothLooks(pane.widget, "twins-groups");

    QTest::mouseClick(view->searchAgain(), Qt::LeftButton);
    // Searching again drops the groups and returns to the introduction; the user starts the new
    // search with the find button.
    EXPECT_FALSE(state().dupGroups);
    EXPECT_TRUE(view->findButton()->isVisible());
    EXPECT_TRUE(view->introduction()->isVisible());
}

TEST_F(ListsViewTest, OldAsksForItsSearchEachTimeThePlaceholderComesOnScreen) {
    Pane pane;
    auto* view = host<OldFilesView>(pane);
    QSignalSpy asks(view, &OldFilesView::searchRequested);
    saveBothLooks(pane.widget, "old-placeholder");
    // Requests made while the pictures were taken do not count; the two rounds below start from
    // zero.
    asks.clear();
    view->hide();
    settle();
    view->show();
    settle();
    view->hide();
    settle();
    view->show();
    settle();
    // One request for each time the view was shown again.
    EXPECT_EQ(asks.count(), 2);

    // An empty list is a finished search. The placeholder gives way to the other text, and showing
    // the view again must not ask once more.
    state().oldFiles = std::vector<Suggestion>{};
    publish(AppState::Field::oldFiles);
    settle();
    EXPECT_TRUE(view->nothingDusty()->isVisible());
    view->hide();
    view->show();
    settle();
    EXPECT_EQ(asks.count(), 2);
    saveBothLooks(pane.widget, "old-nothing-dusty");

    const std::string largeOld(Suggester::largeOldGroupName);
    Suggestion a = suggestion(ids["notes.txt"], ids["home"], homePath + "/notes.txt", SafetyTier::review,
                              612'000'000, largeOld);
    a.ageDays = 400;
    a.ageIsLastOpened = true;
    Suggestion b = suggestion(ids["a.txt"], ids["Documents"], homePath + "/Documents/a.txt", SafetyTier::review,
                              80'000'000, largeOld);
    b.ageDays = 731;
    state().oldFiles = std::vector<Suggestion>{a, b};
    publish(AppState::Field::oldFiles);
    settle();
    EXPECT_FALSE(view->nothingDusty()->isVisible());
    SectionedList& list = *view->list();
    // Two items and no header row, so row 1 below is the second file.
    ASSERT_EQ(list.rows().size(), 2);
    // No boxes: a click where a box would be selects the row.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, at(list, 1, QPointF(14, 22)));
    settle();
    EXPECT_TRUE(state().checked.empty());
    ASSERT_TRUE(state().selected);
    EXPECT_EQ(state().selected->id, ids["a.txt"]);
    saveBothLooks(pane.widget, "old-list");
}

TEST_F(ListsViewTest, HistoryThatShrinksWhileScrolledIsListedAgainWithoutReadingGoneBatches) {
    Pane pane;
    pane.widget.setAttribute(Qt::WA_DontShowOnScreen);
    auto* view = host<HistoryView>(pane);
    // Let the load that showing the view started finish now; run later, it would replace the
    // batches written below.
    runner->runAll();
    settle();
    std::vector<HistoryBatch> batches;
    for (int i = 0; i < 400; ++i) {
        HistoryBatch b;
        b.id = Uuid::random();
        b.date = 1'800'000'000 - i * 3600.0;
        b.trashed = 1;
        b.bytes = 1'000'000u * (i + 1);
        // Long path lists, so a batch read after it is gone has its paths' size in freed memory.
        for (int p = 0; p < 1 + i % 6; ++p) b.paths.push_back(homePath + "/Downloads/file-" + std::to_string(p));
        batches.push_back(std::move(b));
    }
    // Three rounds: the 400 batches published again, then cut to 3, then to none. Each round first
    // puts back all 400 and scrolls to the end, so that the rows in view are the ones that vanish.
    for (const std::vector<HistoryBatch>& shown : {batches, std::vector<HistoryBatch>(batches.begin(), batches.begin() + 3),
                                                   std::vector<HistoryBatch>{}}) {
        state().history = batches;
        publish(AppState::Field::history);
        settle();
        QScrollBar* bar = view->list()->verticalScrollBar();
        bar->setValue(bar->maximum());
        settle();
        // The rows of the old table (reached through its keys and sizes) are asked for once more.
        state().history = shown;
        publish(AppState::Field::history);
        settle();
        // One row per batch (and a header row, if the section has one).
        EXPECT_GE(view->list()->rows().size(), int(shown.size())) << shown.size() << " batches";
        // The upper limit catches rows left over from the longer list.
        EXPECT_LE(view->list()->rows().size(), int(shown.size()) + 1) << shown.size() << " batches";
        EXPECT_EQ(view->emptyText()->isVisible(), shown.empty());
    }
}

TEST_F(ListsViewTest, HistoryClearsTheBannerBeforeLoadingAndUndoPassesTheBatch) {
    // Set before the view exists, as a message left from an earlier visit would be.
    state().historyMessage = "Put 2 items back.";
    Pane pane;
    pane.widget.setAttribute(Qt::WA_DontShowOnScreen);
    // The log has to listen before host() shows the view, or it would miss the first announcement.
    FieldLog log(*model);
    auto* view = host<HistoryView>(pane);
    ASSERT_FALSE(log.fields.empty());
    // The message is cleared first, so an old banner does not stay up while the history is still
    // loading.
    EXPECT_EQ(log.fields.front(), AppState::Field::historyMessage);
    EXPECT_FALSE(state().historyMessage);
    EXPECT_FALSE(view->banner()->isVisible());
    // The load waits on the runner; the empty text is checked after it has finished.
    runner->runAll();
    settle();
    EXPECT_GE(log.count(AppState::Field::history), 1);
    EXPECT_TRUE(view->emptyText()->isVisible());
    saveBothLooks(pane.widget, "history-empty");

    std::vector<HistoryBatch> batches;
    for (int i = 0; i < 40; ++i) {
        HistoryBatch b;
        b.id = Uuid::random();
        b.date = 1'800'000'000 - i * 86'400.0;
        // The remainders mix the counts so that the cards differ. Batch 0 alone can be undone,
        // batch 1 ran a command, batch 2 has no bytes and batch 3 has a partly deleted entry.
        b.trashed = i % 3;
        b.deleted = i % 2;
        b.commands = i == 1 ? 1 : 0;
        b.partly = i == 3 ? 1 : 0;
        b.undoable = i == 0 ? 2 : 0;
        b.bytes = i == 2 ? 0 : 1'000'000u * (i + 1);
        for (int p = 0; p < (i % 6) + 1; ++p) b.paths.push_back(homePath + "/Downloads/file " + std::to_string(p));
        batches.push_back(b);
    }
    // The home path stands in the middle here, so it must not be shortened to "~", and the name
    // contains markup.
    batches[1].paths = {"/data" + homePath + "/<b>x<i>"};
    state().history = batches;
    publish(AppState::Field::history);
    state().historyMessage = "Put 1 item back.";
    publish(AppState::Field::historyMessage);
    settle();
    EXPECT_FALSE(view->emptyText()->isVisible());
    EXPECT_TRUE(view->banner()->isVisible());
    EXPECT_EQ(view->banner()->text(), QStringLiteral("Put 1 item back."));

    std::vector<Uuid> undone;
    QObject::connect(view, &HistoryView::undoRequested, [&](const Uuid& id) { undone.push_back(id); });
    SectionedList& list = *view->list();
    // The title, the banner and the empty-state text lead the cards: the first card starts below them.
    ASSERT_TRUE(list.rows().at(0).isLeading());
    HistoryBanner& banner = *view->banner();
    EXPECT_EQ(banner.height(), banner.heightForWidth(banner.width()));  // room for the banner that came
    // The leading row comes before the cards, so their rows are looked up, not assumed to be 0 and
    // 1.
    const int first = rowOfItem(list, 0, 0), second = rowOfItem(list, 0, 1);
    // Both sides are in viewport coordinates: the first card may not begin above the banner's
    // lower edge.
    EXPECT_GE(list.visualRect(list.model()->index(first, 0)).top(),
              view->banner()->mapTo(list.viewport(), QPoint(0, view->banner()->height())).y());
    // The second card has nothing to undo: a click where its button would be does nothing.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {},
                      at(list, second, HistoryCard::undoRect(localRow(list, second), batches[1]).center()));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {},
                      at(list, first, HistoryCard::undoRect(localRow(list, first), batches[0]).center()));
    // Two clicks but one request, and it carries the id of the batch that can be undone.
    ASSERT_EQ(undone.size(), 1u);
    EXPECT_EQ(undone[0], batches[0].id);
    saveBothLooks(pane.widget, "history-cards");

    // Showing the screen again drops the banner.
    view->hide();
    view->show();
    settle();
    EXPECT_FALSE(view->banner()->isVisible());
}

// An undo from History runs on the runner, not in the click: until its job has run (the runner holds it,
// as a slow restore would) the card shows it is putting the items back, offers no second Undo, and the
// striped bar runs above the cards; then the card follows what came back.
TEST_F(ListsViewTest, HistoryShowsAnUndoWhileItRunsAndOffersNoSecondUndo) {
    Pane pane;
    auto* view = host<HistoryView>(pane);
    runner->runAll();  // the load on show finds no audit log: the batch is put in below
    HistoryBatch big;
    big.id = Uuid::random();
    big.date = 1'800'000'000;
    big.trashed = 16'000;
    big.undoable = 16'000;
    big.bytes = 3'000'000'000;
    for (int p = 0; p < 5; ++p) big.paths.push_back(homePath + "/junk/f" + std::to_string(p));
    state().history = {big};
    publish(AppState::Field::history);
    settle();
    SectionedList& list = *view->list();
    const int row = rowOfItem(list, 0, 0);
    ASSERT_GE(row, 0);
    EXPECT_FALSE(view->running()->isVisible());
    // Taken while the button is offered; the same points are used later to check that it is gone.
    const QRectF button = HistoryCard::undoRect(localRow(list, row), big);
    const QPoint undo = at(list, row, button.center());
    // Six pixels in from the left edge, to sample the button's face and not its label.
    const QPoint face = at(list, row, QPointF(button.left() + 6, button.center().y()));
    // Looks at the painted pixel, since the cards are drawn by the list and have no button widget
    // to ask. The differences of the three colour channels together must stay below 30, which
    // allows for small rounding in painting.
    const auto lilacAtUndo = [&] {
        const QImage shot = list.viewport()->grab().toImage();
        const QColor lilac = Painting::color(Ink::lilac());
        const QColor c = shot.pixelColor(face);
        return std::abs(c.red() - lilac.red()) + std::abs(c.green() - lilac.green()) + std::abs(c.blue() - lilac.blue()) < 30;
    };
    // Shows that the sampled point does hit the button. Without this, the later check for its
    // absence could pass on a wrong point.
    ASSERT_TRUE(lilacAtUndo()) << "the Undo button, before";

    // Other jobs may already be waiting, so the count is compared with this one.
    const size_t jobs = runner->pendingJobs();
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, undo);
    settle();
    ASSERT_EQ(runner->pendingJobs(), jobs + 1) << "the restore waits on the runner";
    // The batch is marked by its id as soon as the click is handled, before the job runs; the card
    // and the striped bar show this state.
    EXPECT_TRUE(state().undoing.contains(big.id));
    EXPECT_TRUE(view->running()->isVisible());
    EXPECT_TRUE(view->running()->findChild<StripedBar*>()->isVisible());
    EXPECT_FALSE(lilacAtUndo()) << "no Undo button while it runs";
    EXPECT_TRUE(PaintedTexts::of(*list.viewport()).contains("Putting 16000 items back…"))
        << PaintedTexts::of(*list.viewport()).join(" | ").toStdString();
    saveBothLooks(pane.widget, "history-undo-running");
    // The same point again: the click must not queue the restore twice.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, undo);
    EXPECT_EQ(runner->pendingJobs(), jobs + 1) << "no second undo of the same batch";

    // Running the job ends the undo. The mark and the striped bar go, and the banner reports the
    // outcome.
    runner->runAll();
    settle();
    EXPECT_FALSE(state().undoing.contains(big.id));
    EXPECT_FALSE(view->running()->isVisible());
    EXPECT_TRUE(view->banner()->isVisible());
}

TEST_F(ListsViewTest, HistoryStatusAndSummaryWrapAsTheListNarrows) {
    HistoryBatch wordy;  // the longest status and a summary of every kind
    wordy.id = Uuid::random();
    wordy.date = 1'800'000'000;
    wordy.trashed = 1234;
    wordy.deleted = 56;
    wordy.commands = 7;
    wordy.bytes = 9'000'000'000;
    wordy.paths = {homePath + "/a"};
    // Same counts, but the Undo button takes part of the width, so its status has less room to
    // wrap in.
    HistoryBatch undoable = wordy;  // the status beside the Undo button
    undoable.id = Uuid::random();
    undoable.undoable = 1234;
    state().history = {wordy, undoable};
    Pane pane;
    auto* view = host<HistoryView>(pane, QSize(520, 640));
    runner->runAll();  // the load on show finds no audit log: put the batches back
    // The load has replaced the history with what it read, so the batches are written again and
    // published.
    state().history = {wordy, undoable};
    publish(AppState::Field::history);
    settle();
    SectionedList& list = *view->list();
    // Measured anew at each call, because the heights change with the width.
    const auto rowHeight = [&](int item) { return list.visualRect(list.model()->index(rowOfItem(list, 0, item), 0)).height(); };
    const int wide[] = {rowHeight(0), rowHeight(1)};
    saveBothLooks(pane.widget, "history-wide");

    // From 520 to 300 pixels wide, both cards need more lines and must grow.
    pane.widget.resize(300, 640);
    settle();
    for (int item : {0, 1}) {
        SCOPED_TRACE(item);
        EXPECT_GT(rowHeight(item), wide[item]);
        // Every word is painted, none elided.
        const QString painted = PaintedTexts::of(*list.viewport()).join(' ').simplified();
        const HistoryBatch& b = state().history[static_cast<size_t>(item)];
        for (const QString& text : {HistoryTexts::what(b), HistoryTexts::status(b)})
            EXPECT_TRUE(painted.contains(text)) << text.toStdString() << " in " << painted.toStdString();
        // U+2026 is the ellipsis that shortened text would end in.
        EXPECT_FALSE(painted.contains(QChar(0x2026)));
    }
    // The Undo button stays inside its card, beside the wrapped status.
    const QRectF row = localRow(list, rowOfItem(list, 0, 1));
    EXPECT_TRUE(HistoryCard::face(row).contains(HistoryCard::undoRect(row, undoable)));
    saveBothLooks(pane.widget, "history-narrow");

    // Wide again: the rows shrink back.
    pane.widget.resize(520, 640);
    settle();
    // Exactly the first heights: a height kept from the narrow layout would leave empty space in
    // the card.
    EXPECT_EQ(rowHeight(0), wide[0]);
    EXPECT_EQ(rowHeight(1), wide[1]);
}

TEST_F(ListsViewTest, HistoryTitleAndBannerScrollWithTheCards) {
    Pane pane;
    auto* view = host<HistoryView>(pane);
    runner->runAll();
    // Enough cards that the list can scroll by the 250 pixels used below.
    std::vector<HistoryBatch> batches(30);
    for (auto& b : batches) {
        b.id = Uuid::random();
        b.date = 1'800'000'000;
        b.trashed = 1;
        b.paths = {homePath + "/f"};
    }
    state().history = batches;
    publish(AppState::Field::history);
    state().historyMessage = "Put 1 item back.";
    publish(AppState::Field::historyMessage);
    settle();
    SectionedList& list = *view->list();
    // A widget's top edge in viewport coordinates, negative once it has scrolled above the list.
    const auto top = [&](QWidget* w) { return w->mapTo(list.viewport(), QPoint(0, 0)).y(); };
    const int titleTop = top(view->title()), bannerTop = top(view->banner());
    EXPECT_GE(titleTop, 0);
    list.verticalScrollBar()->setValue(250);
    settle();
    // The title and banner move pixel for pixel with the cards.
    EXPECT_EQ(top(view->title()), titleTop - 250);
    EXPECT_EQ(top(view->banner()), bannerTop - 250);
    EXPECT_LT(top(view->banner()) + view->banner()->height(), 0);  // both scrolled out of sight
    // Clicks on the cards still reach them where the leading part scrolled away.
    const QModelIndex atTop = list.indexAt(QPoint(1, 1));
    ASSERT_TRUE(atTop.isValid());
    // The row found at the top is a card, not the leading row that held the title and banner.
    EXPECT_TRUE(list.rows().at(atTop.row()).isItem());
    list.verticalScrollBar()->setValue(0);
    settle();
    EXPECT_EQ(top(view->title()), titleTop);
}

// An audit log with lines that are not records: the History tab lists what it could read and says how many
// lines it could not.
TEST_F(ListsViewTest, HistorySaysHowManyLinesOfTheLogCouldNotBeRead) {
    // One complete record that can be read, so the damaged lines have something to stand beside.
    AuditRecord good;
    good.id = Uuid::random();
    good.batch = Uuid::random();
    good.date = 1'800'000'000;
    good.kind = "clean";
    good.path = homePath + "/Downloads/old.iso";
    good.bytes = 4'000'000;
    good.method = "delete";
    good.tier = "safe";
    good.status = "done";
    const std::shared_ptr<AuditLog> log = AuditLog::standard();
    ASSERT_TRUE(log->append({good}).ok());
    // Two damaged lines: one is broken JSON, the other is ten characters longer than
    // AuditLog::lineLimit. The temporary stream closes at the end of the statement, so both are
    // written out before the view loads the log.
    std::ofstream(log->url(), std::ios::app) << "{\"kind\": broken\n"
                                             << std::string(AuditLog::lineLimit + 10, 'x') << "\n";
    Pane pane;
    auto* view = host<HistoryView>(pane);
    runner->runAll();
    settle();
    // The readable record still becomes a batch; damaged lines are counted and do not stop the
    // load.
    EXPECT_EQ(state().history.size(), 1u);
    EXPECT_EQ(state().historyDamagedLines, 2u);
    EXPECT_TRUE(view->damagedText()->isVisible());
    EXPECT_EQ(view->damagedText()->text(), QStringLiteral("2 lines of the history log could not be read."));
    EXPECT_FALSE(view->emptyText()->isVisible());
    saveBothLooks(pane.widget, "history-damaged-lines");

    // Once the log reads whole again, the line goes.
    ASSERT_EQ(::truncate(log->url().c_str(), 0), 0);
    ASSERT_TRUE(log->append({good}).ok());
    // The view is already on screen, so the load that showing it would start is asked for
    // directly.
    model->loadHistory();
    runner->runAll();
    settle();
    EXPECT_EQ(state().historyDamagedLines, 0u);
    EXPECT_FALSE(view->damagedText()->isVisible());
}

TEST_F(ListsViewTest, TextsFromDataArePlain) {
    HistoryBanner banner;
    banner.setText(QStringLiteral("<b>x</b>"));
    const auto labels = banner.findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 1);
    // A QLabel left on its default format guesses whether text is rich, and would render the tags
    // of a file name instead of showing them.
    EXPECT_EQ(labels[0]->textFormat(), Qt::PlainText);
    Pane pane;
    auto* view = host<DuplicatesView>(pane);
    // Covers the labels that exist before any groups are shown, here and in the clean bar below.
    for (QLabel* label : view->findChildren<QLabel*>()) EXPECT_EQ(label->textFormat(), Qt::PlainText);
    for (QLabel* label : pane.bar->findChildren<QLabel*>()) EXPECT_EQ(label->textFormat(), Qt::PlainText);
}

TEST_F(ListsViewTest, TheSidePaneShowsEachTabAboveTheCleanBar) {
    state().report = bigReport(1, 3);
    publish(AppState::Field::report);
    ShellContext context{*model, {}, desktop, nullptr, {}};
    // The screens are registered in the context before the pane is built from it.
    registerListScreens(context.screens);
    SidePane pane(context);
    pane.resize(480, 900);
    pane.setAttribute(Qt::WA_DontShowOnScreen);
    pane.show();
    settle();
    // Switches the mode and checks that exactly one view of the given type exists in the pane and
    // is visible. The pointer argument carries nothing but the type; it is null and is not
    // dereferenced.
    const auto shows = [&](SideMode mode, auto* kind) {
        model->setMode(mode);
        settle();
        using View = std::remove_pointer_t<decltype(kind)>;
        const auto found = pane.findChildren<View*>();
        return found.size() == 1 && found[0]->isVisible();
    };
    EXPECT_TRUE(shows(SideMode::suggestions, static_cast<SuggestionsView*>(nullptr)));
    EXPECT_TRUE(shows(SideMode::duplicates, static_cast<DuplicatesView*>(nullptr)));
    EXPECT_TRUE(shows(SideMode::old, static_cast<OldFilesView*>(nullptr)));
    EXPECT_TRUE(shows(SideMode::history, static_cast<HistoryView*>(nullptr)));
    const auto bars = pane.findChildren<CleanBar*>();
    // The four tabs share one clean bar. It is still visible in History mode, because the report
    // has safe items.
    ASSERT_EQ(bars.size(), 1);
    EXPECT_TRUE(bars[0]->isVisible());
    model->setMode(SideMode::suggestions);
    model->setChecked({ids["notes.txt"]});
    settle();
    saveBothLooks(pane, "side-pane-clean");
}

// While History is on screen, a change of what is in the Trash (emptied here or by another program) reads
// the history again, so the Undo offers follow the Trash as the top bar's pill does.
TEST_F(ListsViewTest, HistoryOnScreenFollowsTheTrash) {
    Pane pane;
    pane.widget.setAttribute(Qt::WA_DontShowOnScreen);
    host<HistoryView>(pane);
    // Finish the load that showing the view started, so the jobs counted from here come from the
    // Trash changes.
    runner->runAll();
    settle();
    const size_t before = runner->pendingJobs();
    state().trashBytes = 0;
    publish(AppState::Field::trashBytes);  // announced again, unchanged: nothing to read
    state().trashBytes = 12'000'000;
    publish(AppState::Field::trashBytes);
    // One job for two announcements: the repeated 0 queued nothing, and the change to 12,000,000
    // queued a load.
    EXPECT_EQ(runner->pendingJobs(), before + 1) << "the history is read again";
    state().trashBytes = 0;
    publish(AppState::Field::trashBytes);
    // Emptying the Trash is a change as well, and it queues its own load although the previous one
    // has not run yet.
    EXPECT_EQ(runner->pendingJobs(), before + 2);
    // Run the waiting loads while the view still exists.
    runner->runAll();
}

}  // namespace ListsWidgetTest

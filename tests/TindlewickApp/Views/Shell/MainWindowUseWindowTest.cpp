// The main window as a user meets it, driven through its real widgets: crumbs that follow every
// navigation at once, a badge toast that hides nothing needed, leaves, and goes at a click, screens that are not rebuilt when
// nothing they show changed, the Quick Sweep offer's ways out, pinned headers after scrolling, and the side
// pane's rows at real window sizes.
#include "ShellFixture.h"

#include "Cleanup/CleanupSheet.h"
#include "Shell/BadgeToast.h"
#include "Shell/Body.h"
#include "Shell/BreadcrumbBar.h"
#include "Shell/BreadcrumbCapsule.h"
#include "Explorer/ActionTone.h"
#include "Explorer/ChildRowDelegate.h"
#include "Explorer/ChildrenList.h"
#include "Shell/ContentView.h"
#include "Explorer/EntryRowsModel.h"
#include "Lists/HistoryBanner.h"
#include "Lists/HistoryView.h"
#include "Home/HomeScreens.h"
#include "Home/HomeView.h"
#include "Explorer/Treemap/IndexTreemapSource.h"
#include "Lists/ListScreens.h"
#include "Shell/MainWindow.h"
#include "Shell/PresentationController.h"
#include "Home/QuickSweepPromptSheet.h"
#include "widgets/RowBackground.h"
#include "Lists/SectionedList.h"
#include "Lists/SectionedRowsModel.h"
#include "Shell/SidePane.h"
#include "Explorer/SortHeader.h"
#include "Explorer/StatusStrip.h"
#include "Explorer/ToneLegend.h"
#include "Shell/TabBar.h"
#include "Shell/TopBar.h"
#include "Explorer/Treemap/TreemapArea.h"
#include "Explorer/Treemap/TreemapBuilder.h"

#include "Views/Lists/ListsFixture.h"

#include "core/Looks.h"
#include "widgets/Painting.h"

#include "widgets/Motion.h"

#include <QAbstractButton>
#include <QDialog>
#include <QLabel>
#include <QListView>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <chrono>
#include <cmath>
#include <set>
#include <functional>
#include <vector>

using Field = AppState::Field;
using Screen = ScreenFactory::Screen;

namespace MainWindowUseWindowTest {

// The largest difference of one channel.
int colorDistance(QColor a, QColor b) {
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

int differingPixels(const QImage& a, const QImage& b) {
    int n = 0;
    for (int y = 0; y < std::min(a.height(), b.height()); ++y)
        for (int x = 0; x < std::min(a.width(), b.width()); ++x) n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

// The toast's clock: what it scheduled, run when the test says the time has come.
struct FakeClock {
    struct Pending {
        std::chrono::milliseconds delay;
        std::function<void()> callback;
        bool cancelled = false;
    };
    std::vector<std::shared_ptr<Pending>> pending;

    BadgeToast::Scheduler scheduler() {
        return [this](std::chrono::milliseconds delay, std::function<void()> callback) -> std::function<void()> {
            auto p = std::make_shared<Pending>(Pending{delay, std::move(callback)});
            pending.push_back(p);
            return [p] { p->cancelled = true; };
        };
    }
    // Lets `elapsed` pass for the newest timer still waiting.
    void advance(std::chrono::milliseconds elapsed) {
        for (auto it = pending.rbegin(); it != pending.rend(); ++it) {
            auto p = *it;
            if (p->cancelled || !p->callback) continue;
            if (elapsed < p->delay) {
                p->delay -= elapsed;
                return;
            }
            auto run = std::exchange(p->callback, {});
            run();
            return;
        }
    }
};

class MainWindowUse : public ShellTest {
protected:
    std::unique_ptr<MainWindow> window;
    FakeClock clock;

    void SetUp() override {
        ShellTest::SetUp();
        registerListScreens(context->screens);
        registerHomeScreens(context->screens);
        context->screens.set(Screen::badgeToast,
                             [this](ShellContext& c, const ScreenFactory::Arguments&, QWidget* parent) -> QWidget* {
                                 return new BadgeToast(c.model, parent, clock.scheduler());
                             });
    }
    void open(QSize size = QSize(1280, 820)) {
        window = std::make_unique<MainWindow>(*context);
        window->resize(size);
        window->show();
        settle();
    }
    void TearDown() override {
        window.reset();
        Motion::setReducedOverride(std::nullopt);
        ShellTest::TearDown();
    }
    Body* body() const { return window->content()->body(); }
    BreadcrumbBar* crumbs() const { return body()->topBar()->breadcrumbs(); }
    ChildrenList* listing() const { return body()->findChild<ChildrenList*>(); }

    // Every crumb is on screen inside the bar, as the model's breadcrumb names them.
    void expectCrumbsShown(const char* when) {
        SCOPED_TRACE(when);
        const auto capsules = crumbs()->capsules();
        ASSERT_EQ(size_t(capsules.size()), model->state().breadcrumb.size());
        for (BreadcrumbCapsule* c : capsules) {
            EXPECT_TRUE(c->isVisible()) << c->name().toStdString();
            EXPECT_TRUE(crumbs()->rect().contains(c->geometry())) << c->name().toStdString();
            EXPECT_FALSE(c->visibleRegion().isEmpty()) << c->name().toStdString();
        }
    }
    // The widget a click at the middle of `w` lands on.
    QWidget* clickTarget(QWidget* w) const { return window->childAt(w->mapTo(window.get(), w->rect().center())); }
    static bool isOrInside(QWidget* w, QWidget* ancestor) { return w && (w == ancestor || ancestor->isAncestorOf(w)); }
    // The listing's row for a child of the shown folder.
    QRect rowRect(int64_t id) const {
        const EntryRowsModel& rows = listing()->rows();
        for (int r = 0; r < rows.rowCount(); ++r)
            if (rows.at(r).id == id) return listing()->listView()->visualRect(rows.index(r));
        return {};
    }
    // Lets only what is already queued run: one turn of the event loop, no timers waited for.
    static void oneFrame() { QApplication::processEvents(); }
};

TEST_F(MainWindowUse, CrumbsShowTheNewPathInTheSameTurnAsTheListing) {
    open();
    model->setMode(SideMode::browse);
    settle();
    expectCrumbsShown("at the start");

    // A double click on a folder in the listing.
    // As a person makes it: a click, then the second press that Qt reports as a double click.
    QListView* list = listing()->listView();
    const EntryRowsModel& rows = listing()->rows();
    for (int r = 0; r < rows.rowCount(); ++r)
        if (rows.at(r).id == ids["Documents"]) list->scrollTo(rows.index(r));
    settle();
    const QRect docs = rowRect(ids["Documents"]);
    ASSERT_FALSE(docs.isEmpty());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, docs.center());
    settle();
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, docs.center());
    oneFrame();
    ASSERT_EQ(model->state().current->id, ids["Documents"]);
    EXPECT_EQ(crumbs()->capsules().back()->name(), "Documents");
    expectCrumbsShown("after a double click");

    // Alt+Up, and a crumb click further up.
    QTest::keyClick(window.get(), Qt::Key_Up, Qt::AltModifier);
    oneFrame();
    ASSERT_EQ(model->state().current->id, ids["home"]);
    expectCrumbsShown("after Alt+Up");
    crumbs()->capsules().front()->click();
    oneFrame();
    expectCrumbsShown("after a crumb click");
}

TEST_F(MainWindowUse, TheToastHidesNothingNeededLeavesAfterItsTimeAndAClickPutsItAway) {
    for (bool reduced : {false, true}) {
        SCOPED_TRACE(reduced ? "reduced motion" : "motion");
        Motion::setReducedOverride(reduced);
        open();
        auto* toast = qobject_cast<BadgeToast*>(window->content()->toast());
        ASSERT_TRUE(toast);
        model->setNewBadges({BadgeID::firstClean, BadgeID::tenGB, BadgeID::fullAccess});
        settle();
        ASSERT_TRUE(toast->isVisible());
        EXPECT_EQ(toast->shown(), BadgeID::firstClean);
        ASSERT_FALSE(clock.pending.empty());
        EXPECT_EQ(clock.pending.back()->delay, BadgeToast::showFor);

        // Shown, it lies over none of the top bar, the side pane or the legend, and the crumbs take clicks.
        const QRect t(toast->mapTo(window.get(), QPoint(0, 0)), toast->size());
        for (QWidget* needed : std::initializer_list<QWidget*>{body()->topBar(), body()->sidePane()}) {
            const QRect n(needed->mapTo(window.get(), QPoint(0, 0)), needed->size());
            EXPECT_FALSE(t.intersects(n)) << needed->metaObject()->className();
        }
        for (BreadcrumbCapsule* c : crumbs()->capsules())
            EXPECT_TRUE(isOrInside(clickTarget(c), c)) << c->name().toStdString();
        auto* strip = body()->findChild<StatusStrip*>();
        ASSERT_TRUE(strip);
        const QRect legend(strip->legend()->mapTo(window.get(), QPoint(0, 0)), strip->legend()->sizeHint());
        EXPECT_FALSE(t.intersects(legend));
        EXPECT_TRUE(window->rect().contains(t));
        if (reduced) window->grab().save(QString::fromStdString(screenshotPath("window-badge-toast.png")));

        clock.advance(BadgeToast::showFor - std::chrono::milliseconds(1));
        settle();
        EXPECT_EQ(toast->shown(), BadgeID::firstClean) << "not before its time";
        clock.advance(std::chrono::milliseconds(1));
        settle();
        EXPECT_EQ(toast->shown(), BadgeID::tenGB);
        // A click on it puts it away at once: the next badge comes.
        QWidget* hit = window->childAt(t.center());
        EXPECT_EQ(hit, toast) << "the click reaches the toast";
        QTest::mouseClick(toast, Qt::LeftButton, {}, toast->rect().center());
        settle();
        EXPECT_EQ(toast->shown(), BadgeID::fullAccess);
        clock.advance(BadgeToast::showFor);
        settle();
        EXPECT_FALSE(toast->shown());
        EXPECT_TRUE(model->state().newBadges.empty());
        // Fading out it takes no clicks; it fades where motion is allowed (at once under Reduce Motion), and
        // is gone after that.
        EXPECT_TRUE(toast->testAttribute(Qt::WA_TransparentForMouseEvents));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !toast->isVisible(); }, 3000)) << "gone once the list is empty";
        EXPECT_TRUE(toast->geometry().isEmpty());
        for (BreadcrumbCapsule* c : crumbs()->capsules())
            EXPECT_TRUE(isOrInside(clickTarget(c), c)) << c->name().toStdString();
        window.reset();
        clock.pending.clear();
    }
}

TEST_F(MainWindowUse, ACrumbUnderTheToastsFormerPlaceTakesARealClick) {
    open(QSize(1600, 1000));
    model->navigateTo(ids["Documents"]);
    settle();
    model->setNewBadges({BadgeID::firstClean});
    settle();
    clock.advance(BadgeToast::showFor);
    settle();
    const int count = int(crumbs()->capsules().size());
    for (int i = 0; i + 1 < count; ++i) {
        BreadcrumbCapsule* c = crumbs()->capsules()[i];  // each navigation makes the capsules anew
        const std::string name = c->name().toStdString();
        // A click where the crumb is drawn goes to whatever lies on top there.
        const QPoint at = c->mapTo(window.get(), c->rect().center());
        QWidget* target = window->childAt(at);
        ASSERT_TRUE(target);
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(window.get(), at));
        settle();
        EXPECT_EQ(crumbs()->capsules().back()->name().toStdString(), name);
        model->navigateTo(ids["Documents"]);
        settle();
    }
}

TEST_F(MainWindowUse, TheSpaceSheetKeepsItsPlaceWhenTheRefreshRepeatsTheSameAccess) {
    open();
    change(Field::reconciliation, [](AppState& s) {
        Reconciliation r;
        r.containerTotal = 500'000'000'000;
        r.containerFree = 200'000'000'000;
        r.volumes = {VolumeSlice{"root", "Data", 300'000'000'000}};
        r.scanned = 200'000'000'000;
        r.unreadableDirs = 12;
        s.reconciliation = r;
    });
    model->setShowReconciliation(true);
    settle();
    QPointer<QDialog> sheet = window->presentation()->reconciliationSheet();
    ASSERT_TRUE(sheet);
    auto* scroll = sheet->findChild<QScrollArea*>();
    ASSERT_TRUE(scroll);
    // A rebuild makes every line of the sheet anew and puts it back at the top.
    QPointer<QLabel> line = sheet->findChildren<QLabel*>().last();
    ASSERT_TRUE(line);
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    const int at = scroll->verticalScrollBar()->value();

    const bool access = model->state().hasFullDiskAccess;
    change(Field::hasFullDiskAccess, [&](AppState& s) { s.hasFullDiskAccess = access; });  // the 4-second refresh
    change(Field::reconciliation, [](AppState&) {});
    change(Field::unreadable, [](AppState&) {});
    settle();
    EXPECT_TRUE(line) << "rebuilt";
    EXPECT_EQ(scroll->verticalScrollBar()->value(), at);

    change(Field::hasFullDiskAccess, [&](AppState& s) { s.hasFullDiskAccess = !access; });  // a real change
    settle();
    EXPECT_TRUE(sheet && sheet->isVisible());
    EXPECT_FALSE(line) << "a real change is shown";
    sheet->reject();
    settle();
}

TEST_F(MainWindowUse, PressingTheSelectedTabAgainChangesNothing) {
    open();
    model->setMode(SideMode::browse);
    settle();
    QPointer<ChildrenList> list = listing();
    ASSERT_TRUE(list);
    list->header(SortKey::name)->click();
    model->navigateTo(ids["many"]);
    settle();
    list->listView()->verticalScrollBar()->setValue(200);
    TabBar* tabs = body()->sidePane()->tabs();
    const int explore = 1;
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(explore).center().toPoint());
    QTest::keyClick(window.get(), Qt::Key_2, Qt::ControlModifier);
    settle();
    ASSERT_TRUE(list) << "the listing was made again";
    EXPECT_EQ(listing(), list.data());
    EXPECT_EQ(list->sort().key, SortKey::name);
    EXPECT_EQ(list->listView()->verticalScrollBar()->value(), 200);

    // History keeps its banner.
    QTest::keyClick(window.get(), Qt::Key_6, Qt::ControlModifier);
    settle();
    ASSERT_EQ(model->state().mode, SideMode::history);
    model->setHistoryMessage("Put 2 items back.");
    settle();
    auto* history = body()->findChild<HistoryView*>();
    ASSERT_TRUE(history);
    ASSERT_TRUE(history->banner()->isVisible());
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(5).center().toPoint());
    QTest::keyClick(window.get(), Qt::Key_6, Qt::ControlModifier);
    settle();
    EXPECT_EQ(body()->findChild<HistoryView*>(), history);
    EXPECT_EQ(model->state().historyMessage, "Put 2 items back.");
    EXPECT_TRUE(history->banner()->isVisible());

    // Another tab and back: a fresh listing, as before.
    QTest::keyClick(window.get(), Qt::Key_2, Qt::ControlModifier);
    settle();
    ASSERT_TRUE(listing());
    EXPECT_EQ(listing()->sort().key, SortKey::size);
}

TEST_F(MainWindowUse, EscapeAndTheWindowCloseButtonOnlyPutTheOfferAway) {
    open();
    struct Way {
        const char* what;
        std::function<void(QDialog&)> close;
        bool answers;
    };
    const std::vector<Way> ways{
        {"Escape", [](QDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }, false},
        {"the window's close button", [](QDialog& d) { d.close(); }, false},
        {"Maybe Later",
         [](QDialog& d) { d.findChild<QAbstractButton*>(QStringLiteral("laterButton"))->click(); }, true},
        {"the sheet's xmark",
         [](QDialog& d) { d.findChild<QAbstractButton*>(QStringLiteral("closeButton"))->click(); }, true},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        model->setQuickSweepOffered(false);
        model->setShowQuickSweepPrompt(true);
        settle();
        QPointer<QDialog> sheet = window->presentation()->quickSweepPromptSheet();
        ASSERT_TRUE(sheet && sheet->isVisible());
        way.close(*sheet);
        settle();
        EXPECT_FALSE(sheet && sheet->isVisible());
        EXPECT_FALSE(model->state().showQuickSweepPrompt);
        EXPECT_EQ(model->state().quickSweepOffered, way.answers);
        EXPECT_EQ(ownPreferences()->boolean("quickSweepOffered"), way.answers);
    }
}

TEST_F(MainWindowUse, ThePinnedHeaderIsDrawnAfterEveryScroll) {
    std::vector<SuggestionGroup> groups;
    int64_t id = 100'000;
    for (int g = 0; g < 3; ++g) {
        SuggestionGroup group{"Group " + std::to_string(g), {}};
        for (int i = 0; i < 40; ++i, ++id)
            group.items.push_back(ListsFixture::suggestion(id, ids["home"], homePath + "/junk/f" + std::to_string(id),
                                                           SafetyTier::safe, 1000 + id));
        groups.push_back(std::move(group));
    }
    change(Field::report, [&](AppState& s) { s.report = ListsFixture::report(std::move(groups)); });
    open();
    model->setMode(SideMode::suggestions);
    settle();
    auto* list = body()->findChild<SectionedList*>();
    ASSERT_TRUE(list);
    // Wheel-sized steps, as a user scrolls; the screen's pixels at the top are compared with a fresh drawing.
    int compared = 0;
    for (int step = 0; step < 60; ++step) {
        list->verticalScrollBar()->setValue(list->verticalScrollBar()->value() + 24);
        settle();
        const QRect pinned = list->pinnedRect().intersected(list->viewport()->rect());
        if (pinned.isEmpty()) continue;
        const QImage screen = window->screen()->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
        const QImage shown = screen.copy(QRect(list->viewport()->mapTo(window.get(), pinned.topLeft()), pinned.size()));
        const QImage fresh = list->viewport()->grab(pinned).toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(shown.size(), fresh.size());
        EXPECT_EQ(differingPixels(shown, fresh), 0) << "step " << step << ", section " << list->pinnedSection();
        ++compared;
    }
    EXPECT_GT(compared, 40);
}

TEST_F(MainWindowUse, HoverAndSelectionOfAFolderOutlineItsCellsWithoutHidingThem) {
    open();
    TreemapArea* area = body()->findChild<TreemapArea*>();
    ASSERT_TRUE(area);
    settle();
    const TreemapCell* folder = nullptr;
    for (const TreemapCell& c : area->cells())
        if (c.hasInner && (!folder || c.rect.width() * c.rect.height() > folder->rect.width() * folder->rect.height()))
            folder = &c;
    ASSERT_TRUE(folder);
    const TreemapCell copy = *folder;
    // Inside the inner level, clear of the outline's widest stroke.
    const QRect inner = copy.rect.adjusted(6, TreemapBuilder::headerHeight + 6, -6, -6).toAlignedRect();
    const QImage before = area->grab(inner).toImage();

    QTest::mouseMove(area, QPoint(int(copy.rect.left()) + 30, int(copy.rect.top()) + 8));
    settle();
    ASSERT_TRUE(area->hover());
    ASSERT_EQ(area->hover()->id, copy.id);
    EXPECT_EQ(differingPixels(area->grab(inner).toImage(), before), 0) << "hovered";
    QTest::mouseClick(area, Qt::LeftButton, {}, QPoint(int(copy.rect.left()) + 30, int(copy.rect.top()) + 8));
    settle();
    ASSERT_EQ(model->state().selected->id, copy.id);
    EXPECT_EQ(differingPixels(area->grab(inner).toImage(), before), 0) << "hovered and selected";
    QTest::mouseMove(area, QPoint(1, area->height() - 2));
    settle();
    EXPECT_EQ(differingPixels(area->grab(inner).toImage(), before), 0) << "selected";
    // The outline is there: the selection's pink runs along the folder's left edge.
    const QImage whole = area->grab().toImage();
    int nearest = 255;
    for (int x = int(copy.rect.left()) - 2; x <= int(copy.rect.left()) + 2; ++x)
        nearest = std::min(nearest, colorDistance(whole.pixelColor(x, int(copy.rect.center().y())),
                                                  Painting::color(Ink::pink())));
    EXPECT_LT(nearest, 40);
}

TEST_F(MainWindowUse, OneEntryShowsOneTierColourInTheMapTheListingAndTheInspector) {
    change(Field::hasFullDiskAccess, [](AppState& s) { s.hasFullDiskAccess = true; });
    open();
    model->setMode(SideMode::browse);
    model->navigateTo(ids["/"]);
    settle();
    TreemapArea* area = body()->findChild<TreemapArea*>();
    ASSERT_TRUE(area);
    int compared = 0;
    for (const char* name : {"usr", "var"}) {
        SCOPED_TRACE(name);
        model->select(ids[name]);
        settle();
        const auto verdict = model->classificationOf(*model->state().selected);
        ASSERT_TRUE(verdict);
        const bool byTier = verdict->rule || Looks::isLeftAlone(*verdict);
        if (!byTier) continue;
        const QColor tint = Painting::color(Looks::tint(*verdict));
        // The listing: the dot and the kind tile.
        const QRect row = rowRect(ids[name]);
        ASSERT_FALSE(row.isEmpty());
        const QImage list = listing()->listView()->viewport()->grab().toImage();
        const auto g = ChildRowDelegate::geometry(QRectF(row));
        EXPECT_LT(colorDistance(list.pixelColor(g.dot.center().toPoint()), tint), 8) << "dot";
        EXPECT_LT(colorDistance(list.pixelColor(QPoint(int(g.icon.left()) + 4, int(g.icon.bottom()) - 5)), tint), 8)
            << "tile";
        // The map: the cell's face (lifted while selected), away from its label.
        const TreemapCell* cell = nullptr;
        for (const TreemapCell& c : area->cells())
            if (c.id == ids[name]) cell = &c;
        ASSERT_TRUE(cell);
        const QImage map = area->grab().toImage();
        const QRectF face = cell->hasInner ? cell->rect : cell->rect.translated(-2, -2);
        EXPECT_LT(colorDistance(map.pixelColor(QPoint(int(face.right()) - 10, int(face.bottom()) - 10)), tint), 8) << "map";
        // The inspector's band across its top.
        QWidget* inspector = body()->sidePane()->inspectorCard();
        const QImage card = inspector->grab().toImage();
        EXPECT_LT(colorDistance(card.pixelColor(card.width() / 2, 6), tint), 8) << "inspector";
        ++compared;
    }
    EXPECT_GE(compared, 2);

    // A file no rule names is "Other" in the map: its dot and the inspector's band say the same.
    model->navigateTo(ids["home"]);
    model->select(ids["notes.txt"]);
    settle();
    const auto verdict = model->classificationOf(*model->state().selected);
    ASSERT_TRUE(verdict);
    ASSERT_FALSE(verdict->rule);
    const QColor other = Painting::color(Ink::of(ActionTone(ActionTone::unsorted).ink()));
    const QRect row = rowRect(ids["notes.txt"]);
    ASSERT_FALSE(row.isEmpty());
    const QImage list = listing()->listView()->viewport()->grab().toImage();
    const auto g = ChildRowDelegate::geometry(QRectF(row));
    EXPECT_LT(colorDistance(list.pixelColor(g.dot.center().toPoint()), other), 8) << "dot";
    const QImage card = body()->sidePane()->inspectorCard()->grab().toImage();
    EXPECT_LT(colorDistance(card.pixelColor(card.width() / 2, 6), other), 8) << "inspector";
}

TEST_F(MainWindowUse, TheCalmLooksSkippedAndOtherAreToldApart) {
    for (bool calm : {false, true}) {
        Style::setCalm(calm);
        const QColor skipped = Painting::color(Ink::of(ActionTone(ActionTone::leftAlone).ink()));
        const QColor other = Painting::color(Ink::of(ActionTone(ActionTone::unsorted).ink()));
        EXPECT_GE(colorDistance(skipped, other), 40) << (calm ? "calm" : "lively");
        // And what is left alone looks as the inspector and the listing show it.
        Classification leftAlone;
        leftAlone.tier = SafetyTier::protected_;
        EXPECT_EQ(Painting::color(Ink::of(ActionTone::of(leftAlone).ink())), Painting::color(Looks::tint(leftAlone)));
    }
    Style::setCalm(false);
}

TEST_F(MainWindowUse, ACollapsedChainKeepsEverySiblingItStandsFor) {
    FixtureTree t;
    const int64_t root = t.folder(0, "/");
    const int64_t projects = t.folder(root, "projects");
    const int64_t rustapp = t.folder(projects, "rustapp");
    const int64_t debug = t.folder(t.folder(rustapp, "target"), "debug");
    const int64_t deps = t.folder(debug, "deps");
    for (int i = 0; i < 11; ++i) t.file(deps, "lib" + std::to_string(i) + ".rlib", 40'000'000);
    const int64_t nodeModules = t.folder(rustapp, "node_modules");
    t.file(nodeModules, "index.js", 36'000'000);
    const int64_t log = t.file(debug, "build.log", 600'000);
    t.file(t.folder(root, "other"), "x", 100'000'000);
    const auto chainIndex = t.finish();
    IndexTreemapSource source(chainIndex);

    const auto cells = TreemapBuilder::build(source, root, QSizeF(900, 600));
    const TreemapCell* outer = nullptr;
    for (const TreemapCell& c : cells)
        if (c.id == projects) outer = &c;
    ASSERT_TRUE(outer);
    EXPECT_EQ(outer->label, "projects/rustapp/target/debug/deps");
    uint64_t inside = 0;
    std::set<int64_t> innerIds;
    for (const TreemapCell& c : cells) {
        if (c.depth != 1 || !outer->rect.contains(c.rect.center())) continue;
        inside += c.bytes;
        innerIds.insert(c.id);
    }
    EXPECT_TRUE(innerIds.count(nodeModules)) << "the folder beside the chain";
    EXPECT_TRUE(innerIds.count(log)) << "a file beside the chain's last folder";
    EXPECT_EQ(inside, outer->bytes) << "the inner level adds up to the cell";
}

TEST_F(MainWindowUse, TheSidePaneGivesTheListingItsRowsAtRealSizes) {
    // The bar takes its height at once: the rows are counted at the sizes the window settles on.
    Motion::setReducedOverride(true);
    change(Field::hasFullDiskAccess, [](AppState& s) { s.hasFullDiskAccess = true; });
    struct Case {
        QSize size;
        int rows;
        double inspector;
    };
    for (const Case& c : {Case{{960, 620}, 6, SidePane::inspectorLower}, Case{{1280, 820}, 8, 250},
                          Case{{1600, 1000}, 13, 250}}) {
        const std::string size = std::to_string(c.size.width()) + "x" + std::to_string(c.size.height());
        SCOPED_TRACE(size);
        open(c.size);
        model->setMode(SideMode::browse);
        model->navigateTo(ids["/"]);  // crumbs on one row, as at a real home
        model->select(ids["usr"]);
        settle();
        // The deeper path opened with wrapped the crumbs: the bar springs back to one row.
        TopBar* bar = body()->topBar();
        EXPECT_TRUE(QTest::qWaitFor([&] { return bar->shownHeight() == bar->targetHeight(); }, 5000));
        settle();
        ASSERT_EQ(window->size(), c.size);
        QListView* list = listing()->listView();
        const int rows = list->viewport()->height() / ChildRowDelegate::rowHeight;
        EXPECT_EQ(SidePane::rowsKept(c.size.height(), SidePane::defaultInspectorHeight), c.rows);
        // At the smallest window the menu bar (19 pixels) and the shadows the cards keep inside their own
        // height cost the last whole row the geometry gives; it shows in part.
        EXPECT_GE(rows, c.size.height() == 620 ? c.rows - 1 : c.rows) << "whole rows of the listing";
        EXPECT_EQ(body()->sidePane()->inspectorHeight(), SidePane::defaultInspectorHeight) << "stored";
        if (c.size.height() == 620)
            EXPECT_EQ(body()->sidePane()->shownInspectorHeight(), SidePane::inspectorLower) << "gave way first";
        else
            EXPECT_GT(body()->sidePane()->shownInspectorHeight(), 200) << "gave only what the rows need";

        // The fixed columns of the header end where the rows' do.
        const auto g = ChildRowDelegate::geometry(QRectF(list->visualRect(listing()->rows().index(0))));
        const struct {
            SortKey key;
            QRectF cell;
        } columns[] = {{SortKey::size, g.size}, {SortKey::items, g.items}, {SortKey::modified, g.modified}};
        for (const auto& col : columns) {
            SortHeader* h = listing()->header(col.key);
            const int headerRight = h->mapTo(window.get(), QPoint(h->width(), 0)).x();
            const int rowRight = list->viewport()->mapTo(window.get(), QPoint(int(std::lround(col.cell.right())), 0)).x();
            EXPECT_NEAR(headerRight, rowRight, 1) << h->text().toStdString();
        }
        for (bool calm : {false, true}) {
            model->setCalm(calm);
            settle();
            window->grab().save(
                QString::fromStdString(screenshotPath("explorer-" + size + (calm ? "-calm.png" : "-lively.png"))));
        }
        model->setCalm(false);
        window.reset();
        settle();
    }
}

// Closing the window while a cleanup is under way, in any of its phases (the check before the sheet, the
// move, an undo), keeps the window in sight until the work ends; then the program quits by itself.
TEST_F(MainWindowUse, ClosedInAnyPhaseOfACleanupItStaysUntilTheWorkEndsThenTheProgramQuits) {
    context->screens.set(Screen::cleanupSheet, CleanupSheet::maker());
    struct Phase {
        const char* name;
        std::function<void()> start;  // queues the work on the runner
    };
    const std::vector<EntryInfo> entries = {*index->entry(ids["pip"])};
    const Phase phases[] = {
        {"checking", [&] { model->beginCleanup(entries); }},
        {"moving", [&] {
             model->beginCleanup(entries);
             runner->runAll();
             settle();
             ASSERT_TRUE(window->presentation()->cleanupSheet());
             model->runCleanup(RemovalMode::trash);
         }},
        {"undoing", [&] {
             model->beginCleanup(entries);
             runner->runAll();
             settle();
             model->runCleanup(RemovalMode::trash);
             runner->runAll();
             settle();
             ASSERT_TRUE(model->state().session && model->state().session->report);
             model->undoCleanup();
         }},
    };
    for (const Phase& phase : phases) {
        SCOPED_TRACE(phase.name);
        open();
        phase.start();
        settle();
        window->close();
        settle();
        EXPECT_TRUE(window->isVisible()) << "work in progress is never hidden";
        EXPECT_TRUE(window->quitsWhenRunEnds());
        // The work ends inside the event loop; the program then quits by itself (or the guard ends it).
        QTimer::singleShot(50, window.get(), [this] { runner->runAll(); });
        bool guardFired = false;
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [&guardFired] {
            guardFired = true;
            QApplication::exit(7);
        });
        guard.start(10'000);
        const int status = QApplication::exec();
        EXPECT_FALSE(guardFired) << "the program never quit after the work ended";
        EXPECT_EQ(status, 0);
        EXPECT_EQ(model->removals().running(), 0u);
        EXPECT_FALSE(window->isVisible());
        window.reset();
        change(Field::session, [](AppState& s) { s.session.reset(); });
        settle();
    }
}

// Home lies on the side pane's white card like every other tab, in both looks.
TEST_F(MainWindowUse, HomeIsOnTheWhiteCard) {
    for (bool calm : {false, true}) {
        SCOPED_TRACE(calm ? "calm" : "lively");
        model->setCalm(calm);
        model->setMode(SideMode::home);
        open();
        QWidget* home = body()->sidePane()->findChild<HomeView*>();
        ASSERT_TRUE(home);
        ASSERT_TRUE(home->isVisible());
        // Below the last card the column is empty: what shows there is the card's fill.
        const QPoint at = home->mapTo(window.get(), QPoint(12, home->height() - 12));
        const QImage shot = window->grab().toImage();
        EXPECT_EQ(shot.pixelColor(at), QColor(Qt::white));
        window.reset();
        settle();
    }
}

// At the narrowest side pane the fixed columns give way before the name, which keeps room to be read and is
// shortened in its middle; the header shows the columns the rows keep.
TEST_F(MainWindowUse, AtTheNarrowestSidePaneTheNameColumnGivesWayLast) {
    ownPreferences()->setReal("sideWidth", 360);
    open(QSize(960, 620));
    model->setMode(SideMode::browse);
    settle();
    ChildrenList* list = listing();
    ASSERT_TRUE(list);
    const QRectF row(list->listView()->visualRect(list->rows().index(0)));
    const auto g = ChildRowDelegate::geometry(row);
    EXPECT_GE(g.name.width(), ChildRowDelegate::nameLeast) << "the name keeps its room";
    EXPECT_TRUE(g.modified.isEmpty()) << "the date gave way first";
    EXPECT_FALSE(g.size.isEmpty()) << "the size is the last column kept";
    EXPECT_FALSE(list->header(SortKey::modified)->isVisible());
    EXPECT_TRUE(list->header(SortKey::size)->isVisible());
    EXPECT_GE(list->header(SortKey::name)->width(), ChildRowDelegate::nameLeast - 50);
    window->grab().save(QString::fromStdString(screenshotPath("explorer-narrowest-pane.png")));
    // A wide pane keeps every column.
    const auto wide = ChildRowDelegate::geometry(QRectF(0, 0, 700, ChildRowDelegate::rowHeight));
    EXPECT_FALSE(wide.modified.isEmpty());
    EXPECT_FALSE(wide.items.isEmpty());
}

}  // namespace MainWindowUseWindowTest

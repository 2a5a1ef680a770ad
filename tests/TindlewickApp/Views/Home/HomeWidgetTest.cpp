#include "HomeFixtures.h"
#include "ExplorerViewFixture.h"

#include "Home/HomeView.h"
#include "Home/QuickSweepPromptSheet.h"
#include "Home/QuickSweepSettingsView.h"
#include "Home/ReconciliationSheet.h"
#include "Home/SwitchToggle.h"
#include "Home/SymbolTile.h"

#include "progress/BadgeID.h"
#include "sweep/QuickSweepSettings.h"
#include "widgets/BreathingRing.h"
#include "widgets/Motion.h"
#include "widgets/Painting.h"

#include "ManualAnimationClock.h"

#include <QAbstractButton>
#include <QDialog>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <fstream>

using namespace HomeFixtures;
using Field = AppState::Field;

namespace HomeWidgetTest {

QStringList texts(QWidget& w) {
    QStringList out;
    for (QLabel* l : w.findChildren<QLabel*>())
        if (l->isVisibleTo(&w)) out << l->text();
    return out;
}

QAbstractButton* button(QWidget& w, const QString& text) {
    for (QAbstractButton* b : w.findChildren<QAbstractButton*>())
        if (b->text() == text && b->isVisibleTo(&w)) return b;
    return nullptr;
}

// The home screen's widgets over the explorer's small scanned home, with state put in place as the
// model's own operations would.
class HomeTest : public ExplorerViewTest {
protected:
    // Puts a value in place as the model's operations would, announces it and lets the screens answer.
    template <typename Edit>
    void change(Field field, Edit&& apply) {
        edit(field, std::forward<Edit>(apply));
        settle();
    }

    // The same, without letting the screens answer.
    template <typename Edit>
    void edit(Field field, Edit&& apply) {
        apply(AppModelTestAccess::state(*model));
        emit model->changed(field);
    }

    // A review item on a real entry of the index, so that selecting it works.
    Suggestion reviewItem() {
        Suggestion s = suggestion(ids["notes.txt"], "notes.txt", 12'000'000, SafetyTier::review);
        s.path = homePath + "/notes.txt";
        return s;
    }

    void installReport(uint64_t safe, bool review) {
        SuggestionReport r = report(safe);
        if (review) r.groups[0].items.push_back(reviewItem());
        change(Field::report, [&](AppState& s) { s.report = r; });
    }

    // Makes turning Quick Sweep on fail: the autostart folder's place is taken by a file.
    void blockAutostart() {
        std::filesystem::create_directories(std::filesystem::path(autostart()).parent_path());
        std::ofstream(autostart()) << "not a folder";
    }

    std::shared_ptr<PreferencesStore> shared() { return model->sharedSuite(); }

    void saveHome(const std::string& name) {
        for (bool calm : {false, true}) {
            Style::setCalm(calm);
            HomeView view(*model, desktop);
            view.setHome(homePath);
            view.resize(480, 900);
            view.show();
            settle();
            view.grab().save(QString::fromStdString(screenshotPath(name + (calm ? "-calm.png" : "-lively.png"))));
        }
        Style::setCalm(false);
    }
};

TEST_F(HomeTest, RefreshRebuildsOnlyWhatChanged) {
    installReport(2'000'000'000, true);
    HomeView view(*model, desktop);
    view.resize(480, 700);
    view.show();
    settle();
    const int builds = view.builds();
    // The periodic refresh with nothing new: no rebuild.
    change(Field::volumeFree, [](AppState&) {});
    change(Field::trashBytes, [](AppState&) {});
    EXPECT_EQ(view.builds(), builds);
    // Only the ring's figures moved: the ring follows in place.
    change(Field::volumeFree, [](AppState& s) { s.volumeFree -= 1'000'000'000; });
    EXPECT_EQ(view.builds(), builds);
    EXPECT_EQ(view.findChild<BreathingRing*>()->free(), view.plan().hero.free);
    // Something visible changed: one rebuild.
    change(Field::cleanedBytes, [](AppState& s) { s.cleanedBytes = 5; });
    EXPECT_EQ(view.builds(), builds + 1);
}

// The column is built as the view is first shown, before that frame is painted, from what the model knows
// then: a report that came after the view was made is in that first build (at the program's start, the
// analyses' results taken in while the window was made), not a rebuild a frame later.
TEST_F(HomeTest, TheColumnIsBuiltAsItIsFirstShownWithWhatCameMeanwhile) {
    HomeView view(*model, desktop);
    EXPECT_EQ(view.builds(), 0);
    EXPECT_EQ(view.scrollArea()->widget(), nullptr);
    // Announced, and not yet answered: the view is shown before the event loop comes round.
    edit(Field::report, [&](AppState& s) { s.report = report(2'000'000'000); });
    view.resize(480, 700);
    view.show();
    EXPECT_EQ(view.builds(), 1) << "before the first paint";
    ASSERT_NE(view.scrollArea()->widget(), nullptr);
    EXPECT_EQ(view.plan().hero.kind, HomePlan::HeroCase::safe);
    EXPECT_TRUE(texts(view).contains(QStringLiteral("2 GB can go safely."))) << texts(view).join(" | ").toStdString();
    // Until its first paint, a change is answered at once: that paint shows it.
    edit(Field::biggestMine, [&](AppState& s) {
        BigFile f;
        f.entry = *index->entry(ids["a.txt"]);
        f.path = homePath + "/Documents/a.txt";
        s.biggestMine = {f};
    });
    EXPECT_EQ(view.builds(), 2);
    EXPECT_NE(view.findChild<QWidget*>("biggestMine"), nullptr);
    settle();
    EXPECT_EQ(view.builds(), 2) << "the queued answers find nothing new";
    // Painted: changes are answered together when the event loop comes round.
    edit(Field::cleanedBytes, [](AppState& s) { s.cleanedBytes = 5; });
    EXPECT_EQ(view.builds(), 2);
    settle();
    EXPECT_EQ(view.builds(), 3);
}

// While the model holds its analyses, Home builds its column when first shown (that frame shows the ring
// and what is being sized up, never an empty card) and answers changes as ever; only a scroll request waits
// for the release.
TEST_F(HomeTest, TheColumnIsBuiltWhenShownAndTheScrollWaitsForTheRelease) {
    model->holdAnalyses();
    HomeView view(*model, desktop);
    view.resize(480, 700);
    view.show();
    EXPECT_EQ(view.builds(), 1) << "before the first paint";
    EXPECT_NE(view.scrollArea()->widget(), nullptr);
    EXPECT_EQ(view.plan().hero.kind, HomePlan::HeroCase::sizingUp);
    settle();
    installReport(0, true);
    change(Field::scrollToNeedsCall, [](AppState& s) { s.scrollToNeedsCall = true; });
    const size_t timers = runner->pendingTimers();
    change(Field::cleanedBytes, [](AppState& s) { s.cleanedBytes = 5; });
    EXPECT_EQ(view.plan().needsCall.size(), 1u);
    EXPECT_EQ(runner->pendingTimers(), timers) << "no scroll before the release";
    EXPECT_TRUE(model->state().scrollToNeedsCall);

    const int builds = view.builds();
    model->releaseAnalyses();
    settle();
    EXPECT_EQ(view.builds(), builds) << "nothing new to show";
    EXPECT_EQ(runner->pendingTimers(), timers + 1);
    // Released again (the program's time limit): nothing new.
    model->releaseAnalyses();
    settle();
    EXPECT_EQ(view.builds(), builds);
    EXPECT_EQ(runner->pendingTimers(), timers + 1);
}

// A build before the first paint makes what the viewport shows and leaves the biggest files' rows past the
// first few and the badges for once that frame is on screen, their place held: nothing moves when they come.
// A viewport tall enough to show them all gets them all before its first paint.
TEST_F(HomeTest, WhatLiesBelowTheFoldComesAfterTheFirstPaintAndMovesNothing) {
    const size_t rows = HomeView::biggestRowsAtOnce + 3;
    change(Field::biggestMine, [&](AppState& s) {
        for (size_t i = 0; i < rows; ++i) {
            BigFile f;
            f.entry = *index->entry(ids["a.txt"]);
            f.path = homePath + "/Documents/" + std::to_string(i) + "/a.txt";
            s.biggestMine.push_back(f);
        }
    });
    struct Case {
        int height;
        size_t rowsAtOnce;
        size_t badgesAtOnce;
    };
    for (const Case& c : {Case{500, HomeView::biggestRowsAtOnce, 0}, Case{2400, rows, allBadgeIDs.size()}}) {
        SCOPED_TRACE(c.height);
        HomeView view(*model, desktop);
        view.resize(480, c.height);
        // Where each row shown lies in the column, and where the column's parts lie, with the scroll range.
        auto shownRows = [&] {
            QList<QPoint> out;
            for (QAbstractButton* b : view.findChild<QWidget*>("biggestMine")->findChildren<QAbstractButton*>())
                if (b->text() == "Show in Folder" && b->isVisible()) out << b->mapTo(view.scrollArea()->widget(), QPoint());
            return out;
        };
        auto badges = [&] {
            size_t n = 0;
            for (SymbolTile* tile : view.findChild<QWidget*>("badgeRow")->findChildren<SymbolTile*>()) n += tile->isVisible();
            return n;
        };
        auto parts = [&] {
            QList<QRect> out;
            for (QWidget* part : view.scrollArea()->widget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                out << part->geometry();
            out << QRect(0, 0, view.scrollArea()->widget()->width(), view.scrollArea()->verticalScrollBar()->maximum());
            return out;
        };
        view.show();
        const QList<QPoint> rowsFirst = shownRows();
        EXPECT_EQ(size_t(rowsFirst.size()), c.rowsAtOnce) << "before the first paint";
        EXPECT_EQ(badges(), c.badgesAtOnce);
        const QList<QRect> partsFirst = parts();
        settle();
        EXPECT_EQ(size_t(shownRows().size()), rows);
        EXPECT_EQ(shownRows().mid(0, rowsFirst.size()), rowsFirst);
        EXPECT_EQ(badges(), allBadgeIDs.size());
        EXPECT_EQ(parts(), partsFirst);
    }
}

TEST_F(HomeTest, RowsSelectCleanAndReveal) {
    installReport(0, true);
    change(Field::biggestMine, [&](AppState& s) {
        BigFile f;
        f.entry = *index->entry(ids["a.txt"]);
        f.path = homePath + "/Documents/a.txt";
        s.biggestMine = {f};
    });
    HomeView view(*model, desktop);
    view.setHome(homePath);
    view.resize(480, 900);
    view.show();
    settle();
    QWidget* list = view.findChild<QWidget*>("needsCall");
    ASSERT_TRUE(list);
    QWidget* row = nullptr;
    for (QWidget* w : list->findChildren<QWidget*>())
        if (w->property("entryId").isValid()) row = w;
    ASSERT_TRUE(row);
    // A click anywhere on the row, its margin included, sets the selection; a second keeps it.
    const int64_t id = row->property("entryId").toLongLong();
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(2, 2));
    settle();
    for (QWidget* w : view.findChild<QWidget*>("needsCall")->findChildren<QWidget*>())
        if (w->property("entryId").toLongLong() == id) row = w;
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() - 2, row->height() - 2));
    ASSERT_TRUE(model->state().selected);
    EXPECT_EQ(model->state().selected->id, ids["notes.txt"]);
    EXPECT_TRUE(view.plan().needsCall[0].selected);

    QWidget* biggest = view.findChild<QWidget*>("biggestMine");
    ASSERT_TRUE(biggest);
    EXPECT_TRUE(texts(*biggest).contains("~/Documents"));
    QAbstractButton* show = button(*biggest, "Show in Folder");
    ASSERT_TRUE(show);
    show->click();
    EXPECT_EQ(desktop.revealed, std::vector<std::string>{homePath + "/Documents/a.txt"});
}

TEST_F(HomeTest, OfferCardAnswersThroughTheModel) {
    change(Field::onboarded, [](AppState& s) { s.onboarded = true; });
    blockAutostart();
    HomeView view(*model, desktop);
    view.resize(480, 700);
    view.show();
    settle();
    QWidget* offer = view.findChild<QWidget*>("quickSweepOffer");
    ASSERT_TRUE(offer);
    EXPECT_TRUE(texts(*offer).contains(QString::fromUtf8("Sweep from anywhere with Ctrl+Alt+D")));
    button(*offer, "Turn on")->click();
    settle();
    // The failure stays on the card; the offer stays open.
    EXPECT_FALSE(model->state().quickSweepOffered);
    offer = view.findChild<QWidget*>("quickSweepOffer");
    ASSERT_TRUE(offer);
    QLabel* error = offer->findChild<QLabel*>("offerError");
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->text().startsWith("Couldn't turn on: "));
    view.grab().save(QString::fromStdString(screenshotPath("home-offer-error-lively.png")));

    button(*offer, "No thanks")->click();
    settle();
    EXPECT_TRUE(model->state().quickSweepOffered);
    EXPECT_TRUE(ownPreferences()->boolValue("quickSweepOffered"));
    EXPECT_FALSE(view.findChild<QWidget*>("quickSweepOffer"));
}

TEST_F(HomeTest, ScrollRequestWaitsForTheReportAndClearsEvenWithoutTheView) {
    auto view = std::make_unique<HomeView>(*model, desktop);
    view->resize(480, 400);
    view->show();
    settle();
    const size_t timers = runner->pendingTimers();
    change(Field::scrollToNeedsCall, [](AppState& s) { s.scrollToNeedsCall = true; });
    // No report yet: the request waits.
    EXPECT_TRUE(model->state().scrollToNeedsCall);
    EXPECT_EQ(runner->pendingTimers(), timers);
    // A report with nothing needing a decision: cleared at once.
    installReport(0, false);
    EXPECT_FALSE(model->state().scrollToNeedsCall);
    EXPECT_EQ(runner->pendingTimers(), timers);

    // With items: scrolled 0.15 s later, and the request clears even though the view is gone by then.
    installReport(0, true);
    change(Field::scrollToNeedsCall, [](AppState& s) { s.scrollToNeedsCall = true; });
    EXPECT_EQ(runner->pendingTimers(), timers + 1);
    view.reset();
    runner->advance(std::chrono::milliseconds(149));
    EXPECT_TRUE(model->state().scrollToNeedsCall);
    runner->advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(model->state().scrollToNeedsCall);
}

TEST_F(HomeTest, ScrollRequestGlidesTheListToTheTopOrJumpsUnderReduceMotion) {
    change(Field::biggestMine, [&](AppState&) {});
    change(Field::earned, [](AppState& s) { s.earned = {BadgeID::firstClean}; });
    installReport(3'000'000'000, true);
    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(reduced ? "reduced motion" : "motion allowed");
        Motion::setReducedOverride(reduced);
        ManualAnimationClock clock;
        HomeView view(*model, desktop);
        view.resize(480, 300);
        view.show();
        settle();
        QScrollBar* bar = view.scrollArea()->verticalScrollBar();
        EXPECT_EQ(bar->value(), 0);
        change(Field::scrollToNeedsCall, [](AppState& s) { s.scrollToNeedsCall = true; });
        runner->advance(HomeView::scrollDelay);
        settle();
        QWidget* list = view.findChild<QWidget*>("needsCall");
        const int top = std::min(list->mapTo(view.scrollArea()->widget(), QPoint()).y(), bar->maximum());
        ASSERT_GT(top, 0);
        EXPECT_FALSE(model->state().scrollToNeedsCall);
        if (reduced) {
            EXPECT_EQ(bar->value(), top);
            continue;
        }
        EXPECT_EQ(bar->value(), 0);  // the glide starts where the list was
        clock.advance(HomeView::scrollGlide / 2);
        EXPECT_TRUE(QTest::qWaitFor([&] { return bar->value() > 0; }, 5000));  // a frame of the glide
        EXPECT_LT(bar->value(), top);
        clock.advance(HomeView::scrollGlide);
        EXPECT_TRUE(QTest::qWaitFor([&] { return bar->value() == top; }, 5000));
        EXPECT_EQ(bar->value(), top);
    }
    Motion::setReducedOverride(std::nullopt);
}

TEST_F(HomeTest, ScreensInBothLooks) {
    change(Field::volumeTotal, [](AppState& s) { s.volumeTotal = 500'000'000'000; });
    change(Field::volumeFree, [](AppState& s) { s.volumeFree = 60'000'000'000; });
    change(Field::cleanedBytes, [](AppState& s) { s.cleanedBytes = 14'500'000'000; });
    change(Field::earned, [](AppState& s) { s.earned = {BadgeID::firstClean, BadgeID::tenGB, BadgeID::twinHunter}; });
    change(Field::biggestMine, [&](AppState& s) {
        BigFile f;
        f.entry = *index->entry(ids["a.txt"]);
        f.path = homePath + "/Documents/a.txt";
        s.biggestMine = {f};
    });
    change(Field::trashBytes, [](AppState& s) { s.trashBytes = 700'000'000; });
    installReport(2'300'000'000, true);
    saveHome("home-normal");
    change(Field::volumeFree, [](AppState& s) { s.volumeFree = 1'200'000'000; });
    ASSERT_TRUE(model->isCritical());
    saveHome("home-critical");
}

// While the helper runs but cannot hold the shortcut, home says so: in the offer card while the offer is
// open, in a card of its own after; in the look's text colour, not its pale red.
TEST_F(HomeTest, AShortcutTheHelperCannotHoldIsSaidOnHome) {
    change(Field::onboarded, [](AppState& s) { s.onboarded = true; });
    HomeView view(*model, desktop);
    view.setHome(homePath);
    view.resize(480, 700);
    view.show();
    settle();
    EXPECT_FALSE(view.findChild<QLabel*>("shortcutUnavailableLine"));

    helperPresence(true);
    QuickSweepSettings(shared()).setShortcutUnavailable(true);
    settingsSignal();
    settle();
    QWidget* offer = view.findChild<QWidget*>("quickSweepOffer");
    ASSERT_TRUE(offer);
    QLabel* line = offer->findChild<QLabel*>("shortcutUnavailableLine");
    ASSERT_TRUE(line);
    EXPECT_EQ(line->text(), "Shortcut unavailable: Ctrl+Alt+D is taken. Pick another in Settings.");
    EXPECT_EQ(line->palette().color(QPalette::WindowText), Painting::color(Ink::black()));
    saveHome("home-offer-unavailable");

    // Answered: a card of its own, gone once the helper holds the shortcut.
    change(Field::quickSweepOffered, [](AppState& s) { s.quickSweepOffered = true; });
    EXPECT_FALSE(view.findChild<QWidget*>("quickSweepOffer"));
    QWidget* card = view.findChild<QWidget*>("shortcutUnavailable");
    ASSERT_TRUE(card);
    EXPECT_TRUE(texts(*card).contains("Quick Sweep shortcut unavailable"));
    EXPECT_TRUE(texts(*card).contains("Ctrl+Alt+D is taken. Pick another in Settings."));
    saveHome("home-shortcut-unavailable");
    {
        ScopedEnv wayland("XDG_SESSION_TYPE", "wayland");
        change(Field::quickSweep, [](AppState&) {});
        ASSERT_TRUE(view.findChild<QLabel*>("shortcutUnavailableLine"));
        EXPECT_EQ(view.findChild<QLabel*>("shortcutUnavailableLine")->text(),
                  "Wayland doesn't let programs hold shortcuts. Bind one in your desktop's settings to:\n"
                  "tindlewick-sweep --show-pie");
        saveHome("home-shortcut-unavailable-wayland");
    }
    QuickSweepSettings(shared()).setShortcutUnavailable(false);
    settingsSignal();
    settle();
    EXPECT_FALSE(view.findChild<QWidget*>("shortcutUnavailable"));
    // A helper that ended tells nothing about the key: no card.
    QuickSweepSettings(shared()).setShortcutUnavailable(true);
    helperPresence(false);
    settle();
    EXPECT_FALSE(view.findChild<QWidget*>("shortcutUnavailable"));
}

// --- The offer sheet ---

class PromptTest : public HomeTest {
protected:
    // The sheet inside a dialog as the window presents it.
    std::pair<QDialog*, QuickSweepPromptSheet*> present() {
        change(Field::showQuickSweepPrompt, [](AppState& s) { s.showQuickSweepPrompt = true; });
        auto* dialog = new QDialog;
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        auto* layout = new QVBoxLayout(dialog);
        auto* sheet = new QuickSweepPromptSheet(*model, HotKeyCombo{49, 0x100}, dialog);
        layout->addWidget(sheet);
        dialog->show();
        settle();
        return {dialog, sheet};
    }
};

TEST_F(PromptTest, AcceptClosesWhetherOrNotItWorked) {
    blockAutostart();
    auto [dialog, sheet] = present();
    // Whatever was recorded, the caps show the starting shortcut.
    EXPECT_TRUE(texts(*sheet).contains("Alt"));
    sheet->findChild<QAbstractButton*>("acceptButton")->click();
    EXPECT_FALSE(model->state().showQuickSweepPrompt);
    EXPECT_FALSE(model->state().quickSweepOffered);
    ASSERT_TRUE(model->state().quickSweepOfferError);
    dialog->close();
    settle();

    std::filesystem::remove(autostart());
    auto [again, second] = present();
    EXPECT_TRUE(second->findChild<QLabel*>("offerError")->isVisibleTo(second));
    second->findChild<QAbstractButton*>("acceptButton")->click();
    EXPECT_FALSE(model->state().showQuickSweepPrompt);
    EXPECT_TRUE(model->state().quickSweepOffered);
    EXPECT_FALSE(model->state().quickSweepOfferError);
    EXPECT_TRUE(QuickSweepSettings(shared()).enabled());
    again->close();
}

// "Maybe Later" and the sheet's close button answer no: Quick Sweep goes off and the helper is told.
// Escape only puts the sheet away: the offer comes again at the next start.
TEST_F(PromptTest, MaybeLaterAndTheCloseButtonTurnQuickSweepOffEscapeOnlyPutsItAway) {
    for (const std::string& how : std::vector<std::string>{"escape", "later", "close"}) {
        QuickSweepSettings(shared()).setEnabled(true);
        posts.clear();
        change(Field::quickSweepOffered, [](AppState& s) { s.quickSweepOffered = false; });
        auto [dialog, sheet] = present();
        if (how == "later") sheet->findChild<QAbstractButton*>("laterButton")->click();
        if (how == "close") sheet->findChild<QAbstractButton*>("closeButton")->click();
        if (how == "escape") QTest::keyClick(dialog, Qt::Key_Escape);
        settle();
        const bool declined = how != "escape";
        // Escape answers nothing (the window's presenter withdraws the request as the dialog ends).
        EXPECT_EQ(model->state().quickSweepOffered, declined) << how;
        if (declined) {
            EXPECT_FALSE(model->state().showQuickSweepPrompt) << how;
        }
        EXPECT_EQ(QuickSweepSettings(shared()).enabled(), !declined) << how;
        EXPECT_EQ(posts, declined ? std::vector<QuickSweepSignal>{QuickSweepSignal::settingsChanged}
                                  : std::vector<QuickSweepSignal>{})
            << how;
        if (declined) dialog->close();
        settle();
    }
}

TEST_F(PromptTest, SheetInBothLooks) {
    change(Field::quickSweepOfferError,
           [](AppState& s) {
               s.quickSweepOfferError = "Couldn't turn on: /home/al/.config/autostart/com.tindlewick.sweep.desktop: "
                                        "Not a directory, since the autostart folder's place is taken by a file";
           });
    for (bool calm : {false, true}) {
        Style::setCalm(calm);
        auto [dialog, sheet] = present();
        EXPECT_EQ(sheet->width(), QuickSweepPromptSheet::sheetWidth + 8);
        dialog->grab().save(QString::fromStdString(screenshotPath(calm ? "offer-sheet-calm.png" : "offer-sheet-lively.png")));
        change(Field::showQuickSweepPrompt, [](AppState& s) { s.showQuickSweepPrompt = false; });
        dialog->close();
        settle();
    }
    Style::setCalm(false);
}

// --- The breakdown sheet ---

TEST_F(HomeTest, BreakdownSheetShowsTheCardsAndCloses) {
    Reconciliation r = linuxDisk();
    change(Field::unreadable, [](AppState& s) {
        for (int i = 0; i < 8; ++i) s.unreadable.push_back({"/srv/locked-" + std::to_string(i), 13});
    });
    change(Field::hasFullDiskAccess, [](AppState& s) { s.hasFullDiskAccess = false; });
    for (bool calm : {false, true}) {
        Style::setCalm(calm);
        change(Field::reconciliation, [](AppState& s) { s.reconciliation.reset(); });
        ReconciliationSheet sheet(*model);
        sheet.show();
        settle();
        EXPECT_TRUE(sheet.findChild<QWidget*>("notAvailable"));
        sheet.grab().save(QString::fromStdString(screenshotPath(calm ? "breakdown-empty-calm.png" : "breakdown-empty-lively.png")));
        change(Field::reconciliation, [&](AppState& s) { s.reconciliation = r; });
        settle();
        EXPECT_FALSE(sheet.findChild<QWidget*>("notAvailable"));
        sheet.grab().save(QString::fromStdString(screenshotPath(calm ? "breakdown-calm.png" : "breakdown-lively.png")));
    }
    Style::setCalm(false);
    ReconciliationSheet sheet(*model);
    EXPECT_EQ(sheet.sizeHint(), QSize(680, 640));
    EXPECT_EQ(sheet.width(), 680);
    const QStringList shown = texts(sheet);
    EXPECT_EQ(sheet.findChildren<QWidget*>("unreadableItem").size(), 6);
    EXPECT_TRUE(shown.contains("and 2 more"));
    EXPECT_TRUE(shown.contains("Permission denied"));
    EXPECT_TRUE(shown.contains("Other parts of this disk"));
    EXPECT_TRUE(shown.contains("0 snapshots holding older copies of changed data"));
    EXPECT_FALSE(sheet.findChild<QWidget*>("snapshotsCard"));
    EXPECT_TRUE(sheet.findChild<QWidget*>("accessRow"));
    // Counted one byte too many: the red card, with no causes and no access row.
    r.scanned = r.fileVolumesBytes() + 1;
    change(Field::reconciliation, [&](AppState& s) { s.reconciliation = r; });
    EXPECT_TRUE(sheet.findChild<QWidget*>("tooMuchCard"));
    EXPECT_FALSE(sheet.findChild<QWidget*>("notSeenCard"));
    EXPECT_FALSE(sheet.findChild<QWidget*>("accessRow"));

    change(Field::showReconciliation, [](AppState& s) { s.showReconciliation = true; });
    sheet.findChild<QAbstractButton*>("closeButton")->click();
    EXPECT_FALSE(model->state().showReconciliation);
}

// --- The settings ---

class SettingsTest : public HomeTest {
protected:
    void enableEntry() {
        std::filesystem::create_directories(autostart());
        LoginItem::setEnabled(true, loginEnvironment());
        launched.clear();
    }
};

// The switch shows whether the shortcut works: on only while Quick Sweep is on and a helper runs and holds
// it; a login item alone is not enough, nor a helper that lost the key.
TEST_F(SettingsTest, SwitchShowsWhetherTheShortcutWorks) {
    std::filesystem::create_directories(appDir());
    std::ofstream(appDir() + "/tindlewick-sweep") << "#!/bin/sh\n";
    for (bool enabled : {false, true})
        for (bool registered : {false, true})
            for (bool running : {false, true})
                for (bool unavailable : {false, true}) {
                    std::filesystem::remove_all(autostart());
                    if (registered) enableEntry();
                    QuickSweepSettings(shared()).setEnabled(enabled);
                    QuickSweepSettings(shared()).setShortcutUnavailable(unavailable);
                    helperPresence(running);
                    QuickSweepSettingsView view(*model);
                    view.show();
                    SCOPED_TRACE(testing::Message() << enabled << registered << running << unavailable);
                    EXPECT_EQ(view.status(), registered ? LoginItem::Status::enabled : LoginItem::Status::notRegistered);
                    EXPECT_EQ(view.on(), enabled && running && !unavailable);
                    EXPECT_EQ(view.findChild<QWidget*>("unavailableRow")->isVisibleTo(&view),
                              enabled && running && unavailable);
                    EXPECT_EQ(view.findChild<QWidget*>("stoppedLine")->isVisibleTo(&view),
                              enabled && registered && !running);
                }
}

// The switch and its lines follow the helper as it happens, without a reload; the unavailable line is in
// the look's own text colour, and "Stop trying" stops a helper that waits for the key.
TEST_F(SettingsTest, TheSwitchFollowsTheHelperAndTheUnavailableLineIsReadable) {
    std::filesystem::create_directories(appDir());
    std::ofstream(appDir() + "/tindlewick-sweep") << "#!/bin/sh\n";
    enableEntry();
    QuickSweepSettings(shared()).setEnabled(true);
    helperPresence(true);
    QuickSweepSettingsView view(*model);
    view.show();
    settle();
    auto* toggle = view.findChild<SwitchToggle*>();
    EXPECT_TRUE(toggle->isOn());

    QuickSweepSettings(shared()).setShortcutUnavailable(true);
    settingsSignal();
    EXPECT_FALSE(toggle->isOn());
    QWidget* row = view.findChild<QWidget*>("unavailableRow");
    ASSERT_TRUE(row->isVisibleTo(&view));
    QLabel* line = nullptr;
    for (QLabel* l : row->findChildren<QLabel*>())
        if (l->text() == "Shortcut unavailable, pick another") line = l;
    ASSERT_TRUE(line);
    EXPECT_EQ(line->palette().color(QPalette::WindowText), Painting::color(Ink::black()));
    for (bool calm : {false, true}) {
        Style::setCalm(calm);
        QuickSweepSettingsView look(*model);
        look.show();
        settle();
        look.grab().save(QString::fromStdString(screenshotPath(calm ? "settings-unavailable-calm.png" : "settings-unavailable-lively.png")));
    }
    Style::setCalm(false);

    // Switching on again asks the helper to try once more.
    posts.clear();
    toggle->click();
    EXPECT_EQ(posts, std::vector<QuickSweepSignal>{QuickSweepSignal::settingsChanged});
    EXPECT_TRUE(QuickSweepSettings(shared()).enabled());
    QuickSweepSettings(shared()).setShortcutUnavailable(false);
    settingsSignal();
    EXPECT_TRUE(toggle->isOn());
    EXPECT_FALSE(row->isVisibleTo(&view));

    // In a Wayland session no program may hold a shortcut: the line says how to bind the desktop's own.
    {
        ScopedEnv wayland("XDG_SESSION_TYPE", "wayland");
        QuickSweepSettings(shared()).setShortcutUnavailable(true);
        settingsSignal();
        QuickSweepSettingsView look(*model);
        look.show();
        settle();
        EXPECT_FALSE(look.on());
        EXPECT_EQ(look.findChild<QLabel*>("unavailableLine")->text(),
                  "Shortcut unavailable: Wayland doesn't let programs hold shortcuts. Bind one in your desktop's "
                  "settings to:\ntindlewick-sweep --show-pie");
        look.grab().save(QString::fromStdString(screenshotPath("settings-unavailable-wayland-lively.png")));
        QuickSweepSettings(shared()).setShortcutUnavailable(false);
        settingsSignal();
    }

    // The helper ends: off, with its line.
    helperPresence(false);
    EXPECT_FALSE(toggle->isOn());
    EXPECT_TRUE(view.findChild<QWidget*>("stoppedLine")->isVisibleTo(&view));
    view.grab().save(QString::fromStdString(screenshotPath("settings-stopped-lively.png")));

    // "Stop trying" while the key is taken: Quick Sweep off and the helper asked to leave.
    helperPresence(true);
    QuickSweepSettings(shared()).setShortcutUnavailable(true);
    settingsSignal();
    const int quits = quitRequests;
    button(view, "Stop trying")->click();
    EXPECT_FALSE(QuickSweepSettings(shared()).enabled());
    EXPECT_GT(quitRequests, quits);
    EXPECT_FALSE(toggle->isOn());
    EXPECT_FALSE(row->isVisibleTo(&view));
}

TEST_F(SettingsTest, TheSwitchOnlyAsksAndAFailureKeepsTheFlag) {
    std::filesystem::create_directories(appDir());
    std::ofstream(appDir() + "/tindlewick-sweep") << "#!/bin/sh\n";
    QuickSweepSettings(shared()).setEnabled(false);
    blockAutostart();
    QuickSweepSettingsView view(*model);
    view.show();
    auto* toggle = view.findChild<SwitchToggle*>();
    toggle->click();
    EXPECT_FALSE(QuickSweepSettings(shared()).enabled());
    EXPECT_TRUE(posts.empty());
    ASSERT_TRUE(view.error());
    EXPECT_TRUE(view.error()->startsWith("Couldn't turn on: "));
    EXPECT_TRUE(view.findChild<QLabel*>("errorLine")->isVisibleTo(&view));
    EXPECT_FALSE(toggle->isOn());

    // Once the entry can be written: on, told to the helper once, and the error is gone.
    std::filesystem::remove(autostart());
    toggle->click();
    EXPECT_TRUE(QuickSweepSettings(shared()).enabled());
    EXPECT_EQ(posts, std::vector<QuickSweepSignal>{QuickSweepSignal::settingsChanged});
    EXPECT_FALSE(view.error());
    EXPECT_TRUE(toggle->isOn());
    EXPECT_EQ(launched.size(), 1u);
}

TEST_F(SettingsTest, RecordingTakesOnlyAShortcutTheHelperCanGrab) {
    QuickSweepSettings(shared()).setCombo({3, 0x100});
    QuickSweepSettings(shared()).setShortcutUnavailable(true);
    QuickSweepSettingsView view(*model);
    view.show();
    settle();
    QWidget* target = view.findChild<QWidget*>("shortcutButton");
    view.startRecording();
    QTest::keyClick(target, Qt::Key_D, Qt::ShiftModifier);
    QTest::keyClick(target, Qt::Key_D);
    QTest::keyClick(target, Qt::Key_Control, Qt::ControlModifier);
    EXPECT_TRUE(view.recording());
    QTest::keyClick(target, Qt::Key_Escape);
    EXPECT_FALSE(view.recording());
    EXPECT_EQ(QuickSweepSettings(shared()).combo(), (HotKeyCombo{3, 0x100}));
    EXPECT_TRUE(posts.empty());

    for (Style::setCalm(false); bool calm : {false, true}) {
        Style::setCalm(calm);
        QuickSweepSettingsView look(*model);
        look.show();
        settle();
        look.grab().save(QString::fromStdString(screenshotPath(calm ? "settings-idle-calm.png" : "settings-idle-lively.png")));
        look.startRecording();
        look.grab().save(QString::fromStdString(screenshotPath(calm ? "settings-recording-calm.png" : "settings-recording-lively.png")));
        look.stopRecording();
    }
    Style::setCalm(false);

    view.startRecording();
    QTest::keyClick(target, Qt::Key_D, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_FALSE(view.recording());
    EXPECT_EQ(QuickSweepSettings(shared()).combo(), HotKeyCombo::defaultCombo);
    EXPECT_FALSE(QuickSweepSettings(shared()).shortcutUnavailable());
    EXPECT_EQ(posts, std::vector<QuickSweepSignal>{QuickSweepSignal::settingsChanged});
    EXPECT_EQ(view.combo(), HotKeyCombo::defaultCombo);

    view.startRecording();
    QTest::keyClick(target, Qt::Key_Space, Qt::MetaModifier | Qt::ShiftModifier);
    EXPECT_EQ(QuickSweepSettings(shared()).combo(), (HotKeyCombo{49, 0x300}));

    // Hiding ends recording: later keys reach the window again and record nothing.
    view.startRecording();
    view.hide();
    EXPECT_FALSE(view.recording());
    view.show();
    QTest::keyClick(target, Qt::Key_D, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(QuickSweepSettings(shared()).combo(), (HotKeyCombo{49, 0x300}));
}

TEST_F(SettingsTest, ReloadShowsWhatTheHelperWroteMeanwhile) {
    helperPresence(true);
    QuickSweepSettingsView view(*model);
    view.show();
    EXPECT_TRUE(texts(view).contains("File access: the helper hasn't reported yet."));
    QuickSweepSettings(shared()).setHelperHasFullDiskAccess(false);
    QuickSweepSettings(shared()).setShortcutUnavailable(true);
    view.reload();
    EXPECT_TRUE(texts(view).contains("The helper can't see protected folders yet."));
    EXPECT_TRUE(texts(view).contains("Shortcut unavailable, pick another"));
    EXPECT_TRUE(button(view, "Open Settings"));
}

}  // namespace HomeWidgetTest

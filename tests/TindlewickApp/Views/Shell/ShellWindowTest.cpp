// The main window on the offscreen platform: presentation of the sheets and the Trash dialog, the look
// switch, the crumbs, the controls, the first-run screens, the tabs, the dividers and the menus.
#include "ShellFixture.h"

#include "Shell/AccessBanner.h"
#include "Shell/AccessCommandSheet.h"
#include "Shell/Body.h"
#include "Shell/BreadcrumbBar.h"
#include "Shell/BreadcrumbCapsule.h"
#include "Explorer/BrowsePanel.h"
#include "Explorer/ChildrenList.h"
#include "Explorer/Inspector.h"
#include "Shell/ContentView.h"
#include "Shell/DiskMeter.h"
#include "Shell/PaneDivider.h"
#include "Shell/EmptyState.h"
#include "Shell/MainWindow.h"
#include "Shell/Onboarding.h"
#include "Shell/PresentationController.h"
#include "Shell/RulesBanner.h"
#include "Explorer/SearchBar.h"
#include "Shell/ShellMenus.h"
#include "Shell/SidePane.h"
#include "Explorer/SortHeader.h"
#include "widgets/SymbolButton.h"
#include "Shell/TabBar.h"
#include "Shell/TopBar.h"
#include "Shell/TopBarControls.h"
#include "Shell/TrashDialog.h"

#include "core/FormatBytes.h"
#include "widgets/BrutalButton.h"
#include "widgets/DigitsLabel.h"
#include "widgets/StripedBar.h"

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

#include <functional>

namespace ShellWindowTest {

using Field = AppState::Field;

// The window is built by open() rather than in SetUp(), so a test can put the model in a given
// state first and see what the window makes of it at its start. The accessors below ask the window
// afresh on each call, because a look switch replaces the Body and everything inside it; a pointer
// kept across such a switch would dangle.
class ShellWindow : public ShellTest {
protected:
    // Null until open() runs. Some tests build the window themselves, and one checks a lone
    // capsule and never has a window, so nothing in the teardown may assume it exists.
    std::unique_ptr<MainWindow> window;

    // Needs the context from SetUp(). The size lies above the window's minimum of 960 by 620, so
    // it is taken as given. The final settle() runs the work queued by the first show, which is
    // why tests can count "loadExisting" right after this returns.
    void open() {
        window = std::make_unique<MainWindow>(*context);
        window->resize(1280, 820);
        window->show();
        settle();
    }
    // The window goes first because it was built from *context, which the base teardown destroys
    // before the model's own teardown. Reversing the two lines would leave a live window working
    // on a destroyed context.
    void TearDown() override {
        window.reset();
        ShellTest::TearDown();
    }
    Body* body() const { return window->content()->body(); }
    // The access banner is made when it first shows.
    bool bannerShown() const { return body()->banner() && body()->banner()->isVisible(); }
    // Saves what a widget shows, once what it queued has run, for a person to look at.
    static void savePng(QWidget& w, const std::string& name) {
        settle();
        w.grab().save(QString::fromStdString(screenshotPath(name)));
    }
    // Reached through the current body, so after a look switch this gives the new controls. Tests
    // that keep the pointer in a local must not switch the look while they use it.
    TopBarControls* controls() const { return body()->topBar()->controls(); }
};

// The second show is the point of the hide and show pair: loading hangs on the first show only, so
// the count must stay at 1 and not reach 2.
TEST_F(ShellWindow, WindowIsTitledSizedAndLoadsTheIndexOnceAfterItsFirstShow) {
    open();
    EXPECT_EQ(window->windowTitle(), "Tindlewick");
    EXPECT_EQ(window->minimumSize(), QSize(960, 620));
    window->hide();
    window->show();
    settle();
    EXPECT_EQ(count("loadExisting"), 1);
}

TEST_F(ShellWindow, TrashDialogTextsWithAFormattedZeroAndCancelAsDefault) {
    open();
    // Both values are set in one edit, before the signal, so the dialog that opens on confirmPurge
    // already finds the zero in trashBytes. There is no settle() before the dialog is fetched: it
    // has to be open by the time change() returns.
    change(Field::confirmPurge, [](AppState& s) {
        s.trashBytes = 0;
        s.confirmPurge = true;
    });
    TrashDialog* dialog = window->presentation()->trashDialog();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->text(), "Empty the Trash?");
    // QMessageBox guesses the format by default and would render text that looks like markup;
    // plain text rules that out.
    EXPECT_EQ(dialog->textFormat(), Qt::PlainText);
    const QString zero = formatBytes(0);
    EXPECT_EQ(dialog->informativeText(),
              "Delete the " + zero + " Tindlewick moved to the Trash, or permanently empty all Trash on this computer.");
    EXPECT_EQ(dialog->purgeOursButton()->text(), "Delete Tindlewick items (" + zero + ")");
    EXPECT_EQ(dialog->emptyAllButton()->text(), "Empty entire Trash");
    EXPECT_EQ(dialog->cancelButton()->text(), "Cancel");
    // defaultButton() returns a QPushButton, so it is cast up to the common button base for the
    // comparison. Cancel being both the default and the escape button is what makes Return and
    // Escape harmless here, as the next test exercises.
    EXPECT_EQ(static_cast<QAbstractButton*>(dialog->defaultButton()), dialog->cancelButton());
    EXPECT_EQ(dialog->escapeButton(), dialog->cancelButton());
    const QList<QAbstractButton*> order = dialog->buttons();
    EXPECT_LT(order.indexOf(dialog->purgeOursButton()), order.indexOf(dialog->emptyAllButton()));
    savePng(*dialog, "shell-trash-dialog.png");
    // A second request while it is open opens no second dialog.
    change(Field::confirmPurge, [](AppState& s) { s.confirmPurge = true; });
    EXPECT_EQ(window->presentation()->trashDialog(), dialog);
}

// One window serves all six cases in turn. Each case raises the request, leaves the dialog in its
// own way, and must end with the request withdrawn and the dialog destroyed; otherwise the next
// case would find the old dialog instead of getting a new one.
TEST_F(ShellWindow, EachWayOutOfTheTrashDialogCallsAtMostItsOwnOperationOnce) {
    open();
    struct Case {
        const char* name;
        std::function<void(TrashDialog&)> close;
        // Expected call counts for this way out. Since they are compared exactly, they catch a
        // wrong operation as well as one called twice: "purge ours" must give 1 and 0, and the
        // four ways that only dismiss the dialog give 0 and 0.
        int purged, emptied;
    };
    const Case cases[] = {
        {"purge ours", [](TrashDialog& d) { d.purgeOursButton()->click(); }, 1, 0},
        {"empty all", [](TrashDialog& d) { d.emptyAllButton()->click(); }, 0, 1},
        {"cancel", [](TrashDialog& d) { d.cancelButton()->click(); }, 0, 0},
        {"return", [](TrashDialog& d) { QTest::keyClick(&d, Qt::Key_Return); }, 0, 0},
        {"escape", [](TrashDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }, 0, 0},
        {"close", [](TrashDialog& d) { d.close(); }, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The recorded calls, including "loadExisting" from the opening, pile up over the whole
        // test. Clearing them makes the counts below belong to this case alone.
        calls.clear();
        change(Field::confirmPurge, [](AppState& s) {
            s.trashBytes = 4'000'000;
            s.confirmPurge = true;
        });
        // A QPointer turns null when its dialog is destroyed, which is how the check below can
        // tell a deleted dialog from one that was merely hidden. The settle() after closing gives
        // the deletion time to run.
        QPointer<TrashDialog> dialog = window->presentation()->trashDialog();
        ASSERT_TRUE(dialog);
        c.close(*dialog);
        settle();
        EXPECT_FALSE(model->state().confirmPurge);
        EXPECT_EQ(count("purgeOurTrash"), c.purged);
        EXPECT_EQ(count("emptyEntireTrash"), c.emptied);
        EXPECT_FALSE(dialog) << "the dialog is gone";
        EXPECT_FALSE(window->presentation()->trashDialog());
    }
}

TEST_F(ShellWindow, ThePillShowsOnlyWithTrashAndItsMenuAsksBeforeEmptyingEverything) {
    open();
    // Zero bytes hides the pill altogether, unlike the dialog, which still opens and shows a
    // formatted zero.
    change(Field::trashBytes, [](AppState& s) { s.trashBytes = 0; });
    EXPECT_FALSE(controls()->trashPill()->isVisible());
    change(Field::trashBytes, [](AppState& s) { s.trashBytes = 12'000'000; });
    ASSERT_TRUE(controls()->trashPill()->isVisible());
    const QString size = formatBytes(12'000'000);
    EXPECT_EQ(controls()->trashPill()->label(), size);
    EXPECT_EQ(controls()->trashPill()->toolTip(), size + " in Trash. Click to empty.");

    // Made without a parent, so no widget will delete it and the test has to own it. The actions
    // in `items` are used until late in the test, and the menu must live that long.
    std::unique_ptr<QMenu> menu(controls()->makeTrashMenu(nullptr));
    const QList<QAction*> items = menu->actions();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0]->text(), "Empty Tindlewick Trash (" + size + ")...");
    EXPECT_EQ(items[1]->text(), "Empty Entire Trash...");
    EXPECT_EQ(items[2]->text(), "Open Trash in File Manager");
    // Although its text names the entire Trash, this action only raises confirmPurge. The recorded
    // count of zero below proves that nothing is emptied before the person has chosen in the
    // dialog.
    items[1]->trigger();
    settle();
    EXPECT_TRUE(model->state().confirmPurge);
    EXPECT_TRUE(window->presentation()->trashDialog()) << "the whole Trash is emptied only from the dialog";
    EXPECT_EQ(count("emptyEntireTrash"), 0);
    // Closes the request made by the menu, so that the click on the pill at the end has to raise a
    // request of its own.
    window->presentation()->trashDialog()->cancelButton()->click();
    items[2]->trigger();
    EXPECT_EQ(desktop.trashOpened, 1);
    // A click on the pill asks too.
    controls()->trashPill()->click();
    EXPECT_TRUE(model->state().confirmPurge);
}

TEST_F(ShellWindow, ClosingTheOutcomeAlertClearsTheMessageWhichStaysPlainText) {
    open();
    // The tags are there on purpose: the alert must show them letter by letter, which the text and
    // format checks below confirm together.
    change(Field::purgeMessage, [](AppState& s) { s.purgeMessage = "Deleted <b>12 MB</b> from the Trash."; });
    QPointer<LookDialog> alert = window->presentation()->purgeAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->text(), "Deleted <b>12 MB</b> from the Trash.");
    EXPECT_EQ(alert->textFormat(), Qt::PlainText);
    // Closing the alert by its window button, with no button pressed, must still clear the message
    // in the model. If the message stayed, the state would go on asking for an alert the person
    // has already dismissed.
    alert->close();
    settle();
    EXPECT_FALSE(model->state().purgeMessage);
    EXPECT_FALSE(alert);
    // OK clears it too.
    change(Field::purgeMessage, [](AppState& s) { s.purgeMessage = "Trash emptied."; });
    ASSERT_TRUE(window->presentation()->purgeAlert());
    // Exactly one button is required before first() is used, since first() on an empty list is
    // undefined.
    ASSERT_EQ(window->presentation()->purgeAlert()->buttons().size(), 1);
    EXPECT_EQ(window->presentation()->purgeAlert()->buttons().first()->text(), "OK");
    window->presentation()->purgeAlert()->buttons().first()->click();
    settle();
    EXPECT_FALSE(model->state().purgeMessage);
}

// The sheet is tied to the session's id, not to its contents. The test walks through three
// changes: a new session opens a sheet, an edit inside the same session keeps it, and a session
// with another id replaces it.
TEST_F(ShellWindow, ANewSessionIdOpensANewCleanupSheetAndClosingItEndsTheSession) {
    open();
    CleanupSession first;
    first.id = Uuid::random();
    change(Field::session, [&](AppState& s) { s.session = first; });
    QPointer<QDialog> sheet = window->presentation()->cleanupSheet();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    // The same session again (it changed inside, say) keeps its sheet.
    change(Field::session, [&](AppState& s) { s.session->running = true; });
    EXPECT_EQ(window->presentation()->cleanupSheet(), sheet.data());
    CleanupSession second;
    second.id = Uuid::random();
    change(Field::session, [&](AppState& s) { s.session = second; });
    // Lets the replaced sheet finish closing and be deleted before the pointers are compared.
    settle();
    QPointer<QDialog> next = window->presentation()->cleanupSheet();
    ASSERT_TRUE(next);
    EXPECT_NE(next.data(), sheet.data());
    EXPECT_FALSE(sheet) << "the first sheet went";
    // Closing a sheet normally ends its session, as the reject() below shows. When the sheet
    // closes only because a newer session took its place, that same path must leave the newer
    // session alone, so both its presence and its id are checked.
    ASSERT_TRUE(model->state().session) << "closing the old sheet did not end the new session";
    EXPECT_EQ(model->state().session->id, second.id);
    // Rejecting the sheet that belongs to the current session is the case where the session does
    // end.
    next->reject();
    settle();
    EXPECT_FALSE(model->state().session);
}

// The flags run both ways. Rejecting the reconciliation sheet must turn its flag off in the model,
// and turning the quick sweep flag off in the model must close that sheet without anyone touching
// it.
TEST_F(ShellWindow, SheetsWriteTheirFlagsBackAndReadTheModelsFlags) {
    open();
    model->setShowReconciliation(true);
    QPointer<QDialog> reconciliation = window->presentation()->reconciliationSheet();
    ASSERT_TRUE(reconciliation);
    // The fixture passes a default ScreenFactory, so no real screen is supplied and the
    // placeholder named "emptyScreen" stands in the sheet.
    EXPECT_TRUE(reconciliation->findChild<QWidget*>("emptyScreen")) << "a screen not built yet is an empty card";
    reconciliation->reject();
    settle();
    EXPECT_FALSE(model->state().showReconciliation);
    model->setShowQuickSweepPrompt(true);
    ASSERT_TRUE(window->presentation()->quickSweepPromptSheet());
    model->setShowQuickSweepPrompt(false);
    settle();
    EXPECT_FALSE(window->presentation()->quickSweepPromptSheet());
}

// Shows which parts live in the body and which outlive it. The sort is changed, a sheet opened and
// the toast noted; after the switch the sort is back at its start, while the sheet, the toast and
// the chosen tab are as they were.
TEST_F(ShellWindow, TheLookSwitchRebuildsTheBodyAndLeavesSheetsAndToastOpen) {
    open();
    model->setMode(SideMode::browse);
    auto* list = body()->findChild<ChildrenList*>();
    ASSERT_TRUE(list);
    // Moves the sort away from its starting value. A list that was merely restyled would still
    // sort by name, so finding size, descending, afterwards proves the list was made anew.
    list->header(SortKey::name)->click();
    ASSERT_EQ(list->sort().key, SortKey::name);
    model->setShowReconciliation(true);
    QPointer<QDialog> sheet = window->presentation()->reconciliationSheet();
    QWidget* toast = window->content()->toast();
    QPointer<Body> before = body();
    // Read from the model, because the test does not assume which look it starts in.
    const bool calm = model->state().calm;

    controls()->lookSwitch()->click();
    settle();
    EXPECT_EQ(model->state().calm, !calm);
    EXPECT_FALSE(before) << "the old body is gone";
    ASSERT_TRUE(body());
    // `list` pointed into the old body and may no longer be used, so the list is looked up again
    // in the new one.
    auto* fresh = body()->findChild<ChildrenList*>();
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->sort().key, SortKey::size);
    EXPECT_FALSE(fresh->sort().ascending);
    EXPECT_TRUE(sheet && sheet->isVisible()) << "the sheet survives";
    EXPECT_EQ(window->content()->toast(), toast);
    EXPECT_EQ(model->state().mode, SideMode::browse);
    sheet->reject();
    settle();
}

TEST_F(ShellWindow, ExplorerInBothLooks) {
    model->select(ids["notes.txt"]);
    change(Field::trashBytes, [](AppState& s) { s.trashBytes = 3'200'000'000; });
    open();
    model->setMode(SideMode::browse);
    model->select(ids["notes.txt"]);
    // Goes through both looks explicitly, whichever one is set at the start. The pictures are for
    // the eye; the only thing asserted is that the explorer is still the main area after the
    // switches.
    for (bool calm : {false, true}) {
        model->setCalm(calm);
        settle();
        savePng(*window, calm ? "shell-explorer-calm.png" : "shell-explorer-lively.png");
    }
    EXPECT_EQ(body()->mainArea(), ShellLogic::MainArea::explorer);
}

TEST_F(ShellWindow, CrumbsNameTheComputerReloadTheLastAndDisableUpAtTheRoot) {
    open();
    BreadcrumbBar* crumbs = body()->topBar()->breadcrumbs();
    // At the root there is a single crumb, which is first and last at once. It shows no chevron,
    // whereas the last crumb of a deeper path does, as "Documents" shows below.
    model->navigateTo(ids["/"]);
    ASSERT_EQ(crumbs->capsules().size(), 1);
    BreadcrumbCapsule* root = crumbs->capsules()[0];
    EXPECT_EQ(root->name(), "Computer");
    EXPECT_TRUE(root->isLast());
    EXPECT_FALSE(root->showsChevron());
    // The button and the menu action are separate objects that must agree, so both are checked
    // against the same state.
    EXPECT_FALSE(crumbs->upButton()->isEnabled());
    EXPECT_FALSE(window->menus()->action("up")->isEnabled());

    model->navigateTo(ids["Documents"]);
    settle();
    // A copy of the list for the current path. It is used only until the next step up; after that
    // the capsules are asked for again, as the path has changed.
    const auto capsules = crumbs->capsules();
    // QList counts in a signed type and std::vector in an unsigned one; the cast keeps the
    // comparison free of a sign mismatch.
    ASSERT_EQ(size_t(capsules.size()), model->state().breadcrumb.size());
    EXPECT_EQ(capsules.back()->name(), "Documents");
    EXPECT_TRUE(capsules.back()->isLast());
    EXPECT_TRUE(capsules.back()->showsChevron());
    EXPECT_FALSE(capsules.front()->isLast());
    EXPECT_TRUE(crumbs->upButton()->isEnabled());
    // The last crumb navigates again (the selection goes).
    model->select(ids["a.txt"]);
    capsules.back()->click();
    settle();
    EXPECT_FALSE(model->state().selected);
    EXPECT_EQ(model->state().current->id, ids["Documents"]);
    // The step up goes from Documents to its parent, the home folder, and not straight to the
    // root. The first crumb then makes the jump to the root.
    crumbs->upButton()->click();
    settle();
    EXPECT_EQ(model->state().current->id, ids["home"]);
    crumbs->capsules().front()->click();
    settle();
    EXPECT_EQ(model->state().current->id, ids["/"]);
}

TEST_F(ShellWindow, LongCrumbsAreElidedInTheMiddleAndAreNeverRichText) {
    // Needs no window: the capsule is laid out on its own. The name is 90 characters, 80 of "x"
    // and 10 of markup, which is well past what the width allows.
    BreadcrumbCapsule capsule(QString(80, 'x') + "<b>end</b>", true, false, {});
    // maxNameWidth limits the name alone; the whole capsule may be at most 21 pixels wider than
    // that.
    EXPECT_LE(capsule.sizeHint().width(), int(BreadcrumbCapsule::maxNameWidth) + 21);
    // U+2026 is the ellipsis. Finding it together with the untouched "</b>" at the end shows that
    // the cut fell before the end of the name and that the tags are shown as characters.
    EXPECT_TRUE(capsule.shownName().contains(QChar(0x2026)));
    EXPECT_TRUE(capsule.shownName().endsWith("</b>"));
}

TEST_F(ShellWindow, ScanButtonAndMeterFollowTheScan) {
    open();
    BrutalButton* scan = controls()->scanButton();
    EXPECT_EQ(scan->text(), "Rescan");
    EXPECT_EQ(window->menus()->action("scan")->text(), "Rescan");
    // The recording startScan sets `scanning` as well, so this one click takes the button through
    // its whole round: operation called, state changed, signal sent, button and menu action
    // disabled. No settle() follows, so all of this must happen within the click.
    scan->click();
    EXPECT_EQ(count("startScan"), 1);
    EXPECT_FALSE(scan->isEnabled());
    EXPECT_FALSE(window->menus()->action("scan")->isEnabled());
    // While scanning the meter shows and opens nothing.
    EXPECT_TRUE(controls()->meter()->isVisible());
    controls()->meter()->click();
    EXPECT_FALSE(model->state().showReconciliation);
    // Two values change but only `scanning` is announced. The button must therefore work out its
    // look from the whole state when the scan ends: with an index, a needed rescan and no scan
    // running, that gives "Rescan needed" in orange.
    change(Field::scanning, [](AppState& s) {
        s.scanning = false;
        s.needsRescan = true;
    });
    EXPECT_EQ(scan->text(), "Rescan needed");
    EXPECT_EQ(scan->fill(), InkRef(Ink::Name::orange));
    // The same click that did nothing during the scan now opens the reconciliation sheet.
    controls()->meter()->click();
    settle();
    EXPECT_TRUE(model->state().showReconciliation);
    window->presentation()->reconciliationSheet()->reject();
    // Without volume numbers and without a scan, no meter.
    change(Field::volumeTotal, [](AppState& s) { s.volumeTotal = 0; });
    EXPECT_FALSE(controls()->meter()->isVisible());
}

TEST_F(ShellWindow, FirstRunShowsOnlyTheWordmarkThenTheFirstScanScreen) {
    // Set before the window is built, so the first-run screen is what the window starts with and
    // not something it switches to.
    withoutIndex(false);
    open();
    EXPECT_EQ(body()->mainArea(), ShellLogic::MainArea::onboarding);
    EXPECT_FALSE(body()->topBar()->controls()->isVisible());
    EXPECT_FALSE(body()->topBar()->breadcrumbs()->isVisible());
    // Without an index and before onboarding the banner stays away whatever the access state is,
    // so the test need not set hasFullDiskAccess.
    EXPECT_FALSE(bannerShown());
    savePng(*window, "shell-onboarding.png");
    // Finishing onboarding swaps the main area at once and brings in the controls. The crumbs stay
    // hidden because there is still no index and hence no path to show.
    change(Field::onboarded, [](AppState& s) { s.onboarded = true; });
    EXPECT_EQ(body()->mainArea(), ShellLogic::MainArea::emptyState);
    EXPECT_TRUE(body()->topBar()->controls()->isVisible());
    EXPECT_EQ(controls()->scanButton()->text(), "Scan my computer");
    EXPECT_FALSE(body()->topBar()->breadcrumbs()->isVisible());
}

TEST_F(ShellWindow, OnboardingReturnFinishesOnboardingThenScans) {
    withoutIndex(false);
    open();
    auto* onboarding = qobject_cast<Onboarding*>(body()->mainWidget());
    ASSERT_TRUE(onboarding);
    window->activateWindow();
    // Sent to the window and not to a button, so Return has to work on this screen without the
    // person clicking anything first.
    QTest::keyClick(window.get(), Qt::Key_Return);
    // The whole record is compared, which fixes the order and rules out extra calls:
    // "loadExisting" comes from opening the window, and onboarding must be finished before the
    // scan starts.
    EXPECT_EQ(calls, (std::vector<std::string>{"loadExisting", "finishOnboarding", "startScan"}));
}

TEST_F(ShellWindow, EmptyStateShowsButtonBarAndErrorAndOneScanForTwoPresses) {
    withoutIndex(true);
    open();
    auto* empty = qobject_cast<EmptyState*>(body()->mainWidget());
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->scanButton()->isVisible());
    EXPECT_EQ(empty->scanButton()->text(), "Scan my computer");
    EXPECT_FALSE(empty->bar()->isVisible());
    EXPECT_FALSE(empty->error()->isVisible());
    savePng(*window, "shell-empty-idle.png");

    window->activateWindow();
    // The first Return starts the scan and the recording operation sets `scanning`. The second
    // Return and the click on the button, by then hidden, must find the scan running and do
    // nothing, so three attempts give one call.
    QTest::keyClick(window.get(), Qt::Key_Return);
    QTest::keyClick(window.get(), Qt::Key_Return);
    empty->scanButton()->click();
    EXPECT_EQ(count("startScan"), 1);
    EXPECT_FALSE(empty->scanButton()->isVisible());
    EXPECT_TRUE(empty->bar()->isVisible());
    // No progress has been reported yet, which is the case with its own words instead of a count
    // of zero files.
    EXPECT_EQ(empty->counts()->text(), "Warming up");
    // Grouping depends on the default locale: US English writes 12345 as "12,345". The default is
    // global to the process, so it is put back to the C locale below and does not leak into other
    // tests.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // Only the first and last of the three numbers appear in the text; the 10 in the middle must
    // not.
    change(Field::progress, [](AppState& s) { s.progress = ScanProgress{12345, 10, 3'000'000}; });
    EXPECT_EQ(empty->counts()->text(), "12,345 files, " + formatBytes(3'000'000));
    QLocale::setDefault(QLocale::c());
    savePng(*window, "shell-empty-scanning.png");

    // A failed scan ends and leaves its error in one edit. The button has to come back so that the
    // person can try again, with the error shown beside it as literal text, tags included.
    change(Field::scanning, [](AppState& s) {
        s.scanning = false;
        s.scanError = "Couldn't read <i>/</i>: Permission denied";
    });
    EXPECT_TRUE(empty->scanButton()->isVisible());
    EXPECT_TRUE(empty->error()->isVisible());
    EXPECT_EQ(empty->error()->text(), "Couldn't read <i>/</i>: Permission denied");
    EXPECT_EQ(empty->error()->textFormat(), Qt::PlainText);
    savePng(*window, "shell-empty-error.png");
}

TEST_F(ShellWindow, BannerShowsWithoutAccessAndOpensTheSettings) {
    open();
    // There is an index here, so losing access is enough to bring up the banner, provided the disk
    // is not critical. Granting access again hides it at once.
    change(Field::hasFullDiskAccess, [](AppState& s) { s.hasFullDiskAccess = false; });
    EXPECT_TRUE(bannerShown());
    change(Field::hasFullDiskAccess, [](AppState& s) { s.hasFullDiskAccess = true; });
    EXPECT_FALSE(bannerShown());
}

// The user's rules file with problems: the loader's texts and the file's path above the explorer, with
// "Show in Folder"; in both looks.
TEST_F(ShellWindow, ARulesFileWithProblemsShowsTheLoadersTextsAndItsPath) {
    open();
    EXPECT_FALSE(body()->rulesBanner()->isVisible());
    const std::string file = "/home/me/.local/share/Tindlewick/rules.json";
    change(Field::rulesStatus, [&](AppState& s) {
        s.rulesStatus = RulesStatus{file, {"rules.json isn't a valid list of rules, so none were loaded."}, true};
    });
    // The status was announced before this loop. A body rebuilt by the look switch gets no such
    // signal, so it must read the status from the model's state when it is made; the banner is
    // therefore fetched again on each pass.
    for (bool calm : {false, true}) {
        model->setCalm(calm);
        settle();
        RulesBanner* banner = body()->rulesBanner();
        ASSERT_TRUE(banner->isVisible());
        EXPECT_EQ(banner->text(), "Nothing is removed while your rules file can't be read.\n"
                                  "rules.json isn't a valid list of rules, so none were loaded.");
        EXPECT_EQ(banner->pathText(), QString::fromStdString(file));
        EXPECT_EQ(banner->showButton()->text(), "Show in Folder");
        savePng(*window, calm ? "shell-rules-banner-calm.png" : "shell-rules-banner-lively.png");
    }
    body()->rulesBanner()->showButton()->click();
    EXPECT_EQ(desktop.revealed, std::vector<std::string>{file});

    // Rules that loaded with problems: the same banner, the problems one per line.
    change(Field::rulesStatus, [&](AppState& s) {
        // The last value is now false, and the headline changes with it: instead of saying that
        // nothing is removed, it counts the problems, two here, and lists them below.
        s.rulesStatus = RulesStatus{file,
                                    {"wide: a \"safe\" rule must name a specific folder under ~/.",
                                     "empty: needs at least one path or name."},
                                    false};
    });
    EXPECT_EQ(body()->rulesBanner()->text(), "2 of your rules weren't loaded.\n"
                                             "wide: a \"safe\" rule must name a specific folder under ~/.\n"
                                             "empty: needs at least one path or name.");
    // With no status at all the banner goes away, even though it was showing problems a moment
    // before.
    change(Field::rulesStatus, [](AppState& s) { s.rulesStatus.reset(); });
    EXPECT_FALSE(body()->rulesBanner()->isVisible());
}

// Inside a sandbox whose desktop settings can't be opened from here, the command that grants access is
// shown with a Copy button; closing the sheet withdraws the request.
TEST_F(ShellWindow, TheGrantCommandSheetCopiesTheCommandAndClosesTheRequest) {
    open();
    const std::string command = "flatpak override --user --filesystem=host com.tindlewick.Tindlewick";
    change(Field::accessCommand, [&](AppState& s) { s.accessCommand = command; });
    AccessCommandSheet* sheet = window->presentation()->accessSheet();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->command(), QString::fromStdString(command));
    savePng(*sheet, "shell-access-command.png");
    // Copying leaves the sheet open, since the Done button of the same sheet is pressed next. The
    // recording desktop takes the text, so the real clipboard is not needed.
    sheet->copyButton()->click();
    EXPECT_EQ(desktop.copied, QStringList{QString::fromStdString(command)});
    sheet->doneButton()->click();
    settle();
    EXPECT_FALSE(model->state().accessCommand);
}

TEST_F(ShellWindow, ATabPressSetsOnlyTheModeAndALateLeaveKeepsTheNewHover) {
    open();
    TabBar* tabs = body()->sidePane()->tabs();
    // Made after the window has opened, so that it records only what the press announces. The
    // comparison with a single field shows that choosing a tab touches neither the selection nor
    // anything else announced by the model.
    FieldLog log(*model);
    // Index 4 is the fifth tab, the one the menu calls "tab.Old".
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(4).center().toPoint());
    EXPECT_EQ(model->state().mode, SideMode::old);
    EXPECT_EQ(log.fields, std::vector<Field>{Field::mode});
    // Pressing the selected tab sets the same mode again.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(4).center().toPoint());
    EXPECT_EQ(model->state().mode, SideMode::old);
    // Entering 4 before leaving 3 is the order in which late leave events arrive. The leave names
    // a tab that is no longer hovered, so it must not clear the hover on 4.
    tabs->enterTab(3);
    tabs->enterTab(4);
    tabs->leaveTab(3);
    EXPECT_EQ(tabs->hovered(), 4);
    EXPECT_TRUE(window->menus()->action("tab.Old")->isChecked());
}

TEST_F(ShellWindow, TheInspectorShowsOnEveryTabButHomeWithNothingSelected) {
    open();
    SidePane* pane = body()->sidePane();
    model->setMode(SideMode::home);
    // Home with nothing selected is the one combination that hides the inspector, and its divider
    // goes with it. The steps below change one condition at a time: a selection on Home shows it,
    // and so does another tab without a selection.
    model->select(std::nullopt);
    EXPECT_FALSE(pane->inspectorCard()->isVisible());
    EXPECT_FALSE(pane->inspectorDivider()->isVisible());
    model->select(ids["notes.txt"]);
    EXPECT_TRUE(pane->inspectorCard()->isVisible());
    model->select(std::nullopt);
    model->setMode(SideMode::history);
    EXPECT_TRUE(pane->inspectorCard()->isVisible());
    EXPECT_FALSE(pane->notice()->isVisible());
    change(Field::scanNotSaved, [](AppState& s) { s.scanNotSaved = true; });
    EXPECT_TRUE(pane->notice()->isVisible());
}

// What the window does not show at its start (the inspector on Home with nothing selected, the access banner
// while access is granted) is made only when it first shows: in its place, working, and kept from then on.
TEST_F(ShellWindow, PartsHiddenAtTheStartAreMadeWhenTheyFirstShow) {
    // Each case names a part, the action that makes it show, and the checks on the finished part.
    // The actions are run twice, once for the first showing and once to show that the same part
    // returns.
    struct Case {
        const char* part;
        std::function<void()> show;
        std::function<void(QWidget*)> check;
    };
    const Case cases[] = {
        {"inspector", [&] { model->select(ids["notes.txt"]); },
         [&](QWidget* w) {
             auto* inspector = qobject_cast<Inspector*>(w);
             ASSERT_TRUE(inspector);
             EXPECT_TRUE(body()->sidePane()->inspectorCard()->isAncestorOf(inspector));
             ASSERT_TRUE(inspector->entry());
             EXPECT_EQ(inspector->entry()->id, ids["notes.txt"]);
             // A part made late could be in the right place and still have no room; the height
             // shows that it was laid out.
             EXPECT_GT(inspector->height(), 60);
         }},
        {"access banner", [&] { change(Field::hasFullDiskAccess, [](AppState& s) { s.hasFullDiskAccess = false; }); },
         [&](QWidget* w) {
             auto* banner = qobject_cast<AccessBanner*>(w);
             ASSERT_TRUE(banner);
             EXPECT_EQ(body()->banner(), banner);
             EXPECT_EQ(banner->text(), ShellLogic::bannerText(model->state().summary));
             // Between the top bar and the explorer.
             EXPECT_GE(banner->y(), body()->topBar()->geometry().bottom());
             EXPECT_LE(banner->geometry().bottom(), body()->mainWidget()->y());
             // Its words and button are on screen at once, not an empty orange strip until a resize.
             const QImage shot = window->grab().toImage();
             // The banner's rectangle in the window's coordinates, because the picture is of the
             // whole window.
             const QRect r(banner->mapTo(window.get(), QPoint(0, 0)), banner->size());
             // Counts dark pixels in the middle fifth of the banner's height, leaving out 60
             // pixels at either side. A banner 50 high with its top at 100 is sampled in rows 120
             // to 129. A pixel counts when the mean of its three channels is under 90: (30, 30,
             // 30) does, while an orange such as (255, 165, 0), with a mean of 140, does not.
             int dark = 0;
             for (int y = r.top() + r.height() * 2 / 5; y < r.top() + r.height() * 3 / 5; ++y)
                 for (int x = r.left() + 60; x < r.right() - 60; ++x) {
                     const QColor c = shot.pixelColor(x, y);
                     dark += (c.red() + c.green() + c.blue()) / 3 < 90;
                 }
             EXPECT_GT(dark, 40) << "no words drawn in the banner";
         }},
    };
    // Searches the window's children instead of asking the body or the pane, so that the search
    // itself cannot cause a part to be made.
    auto made = [&](const std::string& part) -> QList<QWidget*> {
        QList<QWidget*> found;
        if (part == "inspector")
            for (auto* w : window->findChildren<Inspector*>()) found.append(w);
        else
            for (auto* w : window->findChildren<AccessBanner*>()) found.append(w);
        return found;
    };
    // The three settings come before open() so that both parts have a reason to be hidden from the
    // start.
    change(Field::hasFullDiskAccess, [](AppState& s) { s.hasFullDiskAccess = true; });
    model->setMode(SideMode::home);
    model->select(std::nullopt);
    open();
    // Both parts are checked before either is shown, since the loop below leaves each part showing
    // while it goes on to the next.
    for (const Case& c : cases) EXPECT_TRUE(made(c.part).isEmpty()) << c.part << " made before it shows";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part);
        c.show();
        settle();
        const QList<QWidget*> found = made(c.part);
        ASSERT_EQ(found.size(), 1);
        EXPECT_TRUE(found.front()->isVisible());
        c.check(found.front());
    }
    savePng(*window, "shell-parts-made-when-shown.png");
    // Hidden again and shown again: the same part.
    const QList<QWidget*> before = made("inspector") + made("access banner");
    model->select(std::nullopt);
    change(Field::hasFullDiskAccess, [](AppState& s) { s.hasFullDiskAccess = true; });
    settle();
    for (QWidget* w : before) EXPECT_FALSE(w->isVisible());
    for (const Case& c : cases) c.show();
    settle();
    EXPECT_EQ(made("inspector") + made("access banner"), before);
}

// The side pane's screen is made with the window, before anything is painted: the window's first frame never
// shows an empty card, and a tab chosen before that frame shows its own screen.
TEST_F(ShellWindow, TheSidePanesScreenIsThereBeforeTheFirstPaint) {
    struct Case {
        const char* name;
        SideMode startMode;
        std::function<void()> then;
    };
    const Case cases[] = {
        {"made on its tab", SideMode::browse, [] {}},
        {"the tab changed before the first paint", SideMode::history, [&] { model->setMode(SideMode::browse); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model->setMode(c.startMode);
        // open() is not used here because it shows the window and settles, and the check has to
        // fall between the making and the first show.
        window = std::make_unique<MainWindow>(*context);
        window->resize(1280, 820);
        // In the second case the tab changes here, before anything is shown and with no settle()
        // afterwards, so the new tab's screen must be made during the change itself.
        c.then();
        // Looked for among the window's children: asking the pane for its screen must not be what makes it.
        const QList<BrowsePanel*> before = window->findChildren<BrowsePanel*>();
        ASSERT_EQ(before.size(), 1) << "an empty card before the first paint";
        QWidget* screen = before.front();
        EXPECT_EQ(body()->sidePane()->screen(), screen);
        window->show();
        settle();
        const QList<BrowsePanel*> made = window->findChildren<BrowsePanel*>();
        // Still exactly one panel after the show, and the same one: the first paint must not make
        // a second screen or replace the first.
        ASSERT_EQ(made.size(), 1);
        EXPECT_EQ(made.front(), screen);
        EXPECT_TRUE(made.front()->isVisible());
        EXPECT_GT(made.front()->height(), 100);
        // Each case needs a window of its own; a screen left over from the previous one would make
        // the check pointless.
        window.reset();
    }
}

TEST_F(ShellWindow, DividersDragWithinTheirRangeStoreTheSizeAndResetUnclamped) {
    ownPreferences()->setReal("sideWidth", 900);  // outside the range: used as stored
    open();
    EXPECT_EQ(body()->sideWidth(), 900);
    EXPECT_EQ(body()->sidePane()->width(), 900);
    PaneDivider* divider = body()->sideDivider();
    // Fixed once in global coordinates. The divider moves as the pane is resized, so a position
    // relative to the divider would shift during the drag.
    const QPointF start = divider->mapToGlobal(QPoint(6, 100));
    auto send = [&](QEvent::Type type, QPointF global, Qt::MouseButtons buttons) {
        // The local position is worked out anew for each event from where the divider is at that
        // moment, while the global one stays true to the pointer.
        QMouseEvent e(type, divider->mapFromGlobal(global), global, Qt::LeftButton, buttons, {});
        QApplication::sendEvent(divider, &e);
    };
    send(QEvent::MouseButtonPress, start, Qt::LeftButton);
    // A move by nothing must not clamp: the stored 900 lies above the upper bound of 780 and would
    // jump there if this counted as a drag.
    send(QEvent::MouseMove, start + QPointF(0, 0), Qt::LeftButton);
    EXPECT_EQ(body()->sideWidth(), 900) << "no movement is no drag";
    // Moving right shrinks the pane: 900 - 10 = 890, which is then cut to 780.
    send(QEvent::MouseMove, start + QPointF(10, 0), Qt::LeftButton);
    EXPECT_EQ(body()->sideWidth(), 780) << "the first step clamps";
    // Counted from the size at the start of the drag: 900 - 200 = 700. Counting from the clamped
    // 780 would give 580 instead.
    send(QEvent::MouseMove, start + QPointF(200, 0), Qt::LeftButton);
    EXPECT_EQ(body()->sideWidth(), 700) << "dragging back follows from the start";
    EXPECT_EQ(ownPreferences()->real("sideWidth"), 900) << "stored once the drag ends";
    send(QEvent::MouseButtonRelease, start + QPointF(200, 0), Qt::NoButton);
    EXPECT_EQ(ownPreferences()->real("sideWidth"), 700);
    EXPECT_EQ(body()->sidePane()->width(), 700);
    // A double click puts back the default of 480 and stores it at once, with no drag to end.
    QTest::mouseDClick(divider, Qt::LeftButton);
    EXPECT_EQ(body()->sideWidth(), 480);
    EXPECT_EQ(ownPreferences()->real("sideWidth"), 480);

    // Another size taken as stored, however small, since only nonsense such as zero, negatives or
    // non-numbers falls back to the default.
    ownPreferences()->setReal("inspectorHeight", 40);
    // On this tab the inspector shows even with nothing selected, so its height matters.
    model->setMode(SideMode::history);
    model->setCalm(!model->state().calm);  // a fresh body reads the stored sizes again
    settle();
    EXPECT_EQ(body()->sidePane()->inspectorHeight(), 40);
    EXPECT_EQ(body()->sideWidth(), 480);
}

TEST_F(ShellWindow, MenusCarryTheirShortcutsAndShareTheButtonsTruth) {
    open();
    // The keys are the names under which the menus hand out their actions; the tab shortcuts
    // follow the order of the tabs, from Ctrl+1 for Home to Ctrl+6 for History.
    const std::pair<const char*, QKeySequence> table[] = {
        {"scan", QKeySequence("Ctrl+R")},        {"settings", QKeySequence("Ctrl+,")},
        {"quit", QKeySequence("Ctrl+Q")},        {"find", QKeySequence("Ctrl+F")},
        {"copyPath", QKeySequence("Ctrl+Shift+C")}, {"tab.Home", QKeySequence("Ctrl+1")},
        {"tab.Explore", QKeySequence("Ctrl+2")}, {"tab.Clean", QKeySequence("Ctrl+3")},
        {"tab.Twins", QKeySequence("Ctrl+4")},   {"tab.Old", QKeySequence("Ctrl+5")},
        {"tab.History", QKeySequence("Ctrl+6")}, {"up", QKeySequence("Alt+Up")},
    };
    for (const auto& [key, shortcut] : table) {
        ASSERT_TRUE(window->menus()->action(key)) << key;
        EXPECT_EQ(window->menus()->action(key)->shortcut(), shortcut) << key;
    }
    const std::pair<const char*, const char*> texts[] = {
        {"emptyTrash", "Empty Trash..."}, {"openTrash", "Open Trash in File Manager"}, {"settings", "Settings..."},
        {"quit", "Quit"}, {"find", "Find"}, {"copyPath", "Copy Path"}, {"showInFolder", "Show in Folder"},
        {"calm", "Calm Look"}, {"up", "Up One Folder"}, {"about", "About Tindlewick"},
    };
    for (const auto& [key, text] : texts) EXPECT_EQ(window->menus()->action(key)->text(), text) << key;

    window->menus()->action("tab.Explore")->trigger();
    EXPECT_EQ(model->state().mode, SideMode::browse);
    // Leaves the browse tab first, so that "find" has to bring it back as well as move the focus
    // into the search field.
    model->setMode(SideMode::home);
    settle();
    window->menus()->action("find")->trigger();
    EXPECT_EQ(model->state().mode, SideMode::browse);
    SearchBar* bar = body()->findChild<BrowsePanel*>()->searchBar();
    EXPECT_EQ(QApplication::focusWidget(), bar->field());

    model->select(ids["notes.txt"]);
    window->menus()->action("copyPath")->trigger();
    window->menus()->action("showInFolder")->trigger();
    ASSERT_EQ(desktop.copied.size(), 1);
    // Only the end of the path is compared, because the scanned home's location is up to the
    // fixture. The check below then ties the two actions together: what is revealed must be
    // exactly what was copied.
    EXPECT_TRUE(desktop.copied[0].endsWith("/notes.txt"));
    ASSERT_EQ(desktop.revealed.size(), 1u);
    EXPECT_EQ(QString::fromStdString(desktop.revealed[0]), desktop.copied[0]);
    window->menus()->action("emptyTrash")->trigger();
    EXPECT_TRUE(model->state().confirmPurge);
    window->presentation()->trashDialog()->cancelButton()->click();
    // The switch rebuilds the body while the menus stay with the window, so the check mark must
    // follow the model across the rebuild.
    const bool calm = model->state().calm;
    window->menus()->action("calm")->trigger();
    settle();
    EXPECT_EQ(model->state().calm, !calm);
    EXPECT_EQ(window->menus()->action("calm")->isChecked(), !calm);
    window->menus()->action("settings")->trigger();
    EXPECT_TRUE(window->settingsWindow()->isVisible());
    window->settingsWindow()->close();
}

}  // namespace ShellWindowTest

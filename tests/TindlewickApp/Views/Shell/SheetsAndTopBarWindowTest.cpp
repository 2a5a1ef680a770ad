// The window's sheets and its top bar at the sizes a user gives the window: a sheet hangs as a card from the
// top bar's lower edge over the dimmed window and never leaves it; the dialogs are drawn in the looks; the
// crumbs take exactly the room the wordmark and the controls leave, and the meter is never cut.
#include "ShellFixture.h"

#include "Views/Cleanup/CleanupSheetFixture.h"
#include "Views/Home/HomeFixtures.h"
#include "PaintedTexts.h"

#include "Cleanup/CleanupSheet.h"
#include "Home/HomeScreens.h"
#include "Home/ReconciliationSheet.h"
#include "Lists/ListScreens.h"
#include "Shell/BadgeToast.h"
#include "Shell/Body.h"
#include "Shell/BreadcrumbBar.h"
#include "Shell/BreadcrumbCapsule.h"
#include "Shell/ContentView.h"
#include "Shell/DiskMeter.h"
#include "Shell/LookDialog.h"
#include "Shell/MainWindow.h"
#include "Shell/PresentationController.h"
#include "Shell/SheetOverlay.h"
#include "Shell/TopBar.h"
#include "Shell/TopBarControls.h"
#include "Shell/TrashDialog.h"
#include "Shell/Wordmark.h"

#include "core/Ink.h"
#include "widgets/Motion.h"
#include "widgets/Painting.h"
#include "widgets/Typeface.h"

#include <QLabel>

using Field = AppState::Field;
using Screen = ScreenFactory::Screen;

namespace {

// A review of a few items of each tier, as a user's selection would plan them.
CleanupSession reviewSession() {
    CleanupPlan plan;
    plan.items = {sheetfix::item("/home/u/.cache/pip", 1'240'000'000, SafetyTier::safe, 1),
                  sheetfix::item("/home/u/.cache/thumbnails", 312'000'000, SafetyTier::safe, 2),
                  sheetfix::item("/home/u/Downloads/old-installer.iso", 2'600'000'000, SafetyTier::review, 3)};
    plan.blocked = {sheetfix::blocked("/home/u/.ssh", "Tindlewick won't touch it")};
    return sheetfix::session(std::move(plan));
}

int brightness(QColor c) { return (c.red() + c.green() + c.blue()) / 3; }
int distance(QColor a, QColor b) {
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

} // namespace

class SheetsAndTopBar : public ShellTest {
protected:
    std::unique_ptr<MainWindow> window;

    void SetUp() override {
        ShellTest::SetUp();
        Motion::setReducedOverride(true);
        registerListScreens(context->screens);
        registerHomeScreens(context->screens);
        context->screens.set(Screen::cleanupSheet, CleanupSheet::maker());
        change(Field::reconciliation, [](AppState& s) { s.reconciliation = HomeFixtures::linuxDisk(); });
        change(Field::volumeTotal, [](AppState& s) {
            s.volumeTotal = 270'550'000'000;
            s.volumeFree = 39'840'000'000;
        });
    }
    void TearDown() override {
        window.reset();
        Motion::setReducedOverride(std::nullopt);
        ShellTest::TearDown();
    }
    void open(QSize size) {
        window = std::make_unique<MainWindow>(*context);
        window->resize(size);
        window->show();
        settle();
    }
    TopBar* topBar() const { return window->content()->body()->topBar(); }
    QRect inWindow(QWidget* w) const { return QRect(w->mapTo(window.get(), QPoint(0, 0)), w->size()); }
    void save(const std::string& name) {
        window->grab().save(QString::fromStdString(screenshotPath(name)));
    }

    // A sheet as a user sees it: a card hanging from the top bar, inside the window, over a dimmed window.
    void expectHangsAsACard(QWidget* sheet, const std::string& what) {
        SCOPED_TRACE(what);
        ASSERT_TRUE(sheet);
        ASSERT_TRUE(sheet->isVisible());
        EXPECT_FALSE(sheet->isWindow()) << "a sheet is part of the window, not a window of its own";
        auto* overlay = qobject_cast<SheetOverlay*>(sheet->parentWidget());
        ASSERT_TRUE(overlay);
        const QRect bar = inWindow(topBar());
        const QRect card = overlay->cardRect().toAlignedRect().translated(overlay->pos());
        // Attached: the card's top edge on the bar's lower edge, never over the crumbs or the meter.
        EXPECT_EQ(card.top(), bar.bottom() + 1);
        EXPECT_FALSE(card.intersects(inWindow(topBar()->controls())));
        // Never larger than the window: the card and its shadow lie inside it, below the menu bar.
        const QRect room = window->centralWidget()->geometry();
        EXPECT_TRUE(room.contains(card.adjusted(0, 0, int(SheetOverlay::shadow), int(SheetOverlay::shadow))))
            << card.x() << "," << card.y() << " " << card.width() << "x" << card.height();

        const QImage shot = window->grab().toImage();
        const double dpr = shot.devicePixelRatio();
        auto at = [&](QPoint p) { return shot.pixelColor(int(p.x() * dpr), int(p.y() * dpr)); };
        // The window behind is dimmed: beside the card, and over the top bar, it is darker than the content
        // drawn alone.
        const QImage content = window->content()->grab().toImage();
        for (QPoint p : {QPoint(card.left() / 2, card.center().y()), QPoint(card.left() / 2, bar.top() + 4)}) {
            const QPoint q = p - window->content()->pos();
            const QColor plain = content.pixelColor(int(q.x() * dpr), int(q.y() * dpr));
            EXPECT_LT(brightness(at(p)), brightness(plain) * 0.8) << "not dimmed at " << p.x() << "," << p.y();
        }
        // The card's edge is the look's black, on every side.
        const QColor black = Painting::color(Ink::black());
        for (QPoint edge : {QPoint(card.left() + 1, card.center().y()), QPoint(card.right() - 1, card.center().y()),
                            QPoint(card.center().x(), card.bottom() - 1)})
            EXPECT_LT(distance(at(edge), black), 40) << "no edge at " << edge.x() << "," << edge.y();
    }
};

TEST_F(SheetsAndTopBar, TheSheetsHangFromTheTopBarInsideTheWindowOverADimmedWindowInBothLooks) {
    for (QSize size : {QSize(960, 620), QSize(1600, 1000)}) {
        for (bool calm : {false, true}) {
            const std::string look = calm ? "calm" : "lively";
            const std::string where = std::to_string(size.width()) + "x" + std::to_string(size.height()) + "-" + look;
            SCOPED_TRACE(where);
            model->setCalm(calm);
            open(size);

            model->setShowReconciliation(true);
            settle();
            QDialog* space = window->presentation()->reconciliationSheet();
            expectHangsAsACard(space, "space sheet");
            // The footer is flush with the sheet's sides: white from edge to edge, no box inside a box.
            auto* close = space->findChild<QWidget*>(QStringLiteral("closeButton"));
            ASSERT_TRUE(close);
            QWidget* footer = close->parentWidget();
            EXPECT_EQ(inWindow(footer).left(), inWindow(space).left());
            EXPECT_EQ(inWindow(footer).right(), inWindow(space).right());
            const QImage shot = window->grab().toImage();
            const QRect f = inWindow(footer);
            EXPECT_EQ(shot.pixelColor(f.left() + 1, f.bottom() - 3), QColor(Qt::white));
            EXPECT_EQ(shot.pixelColor(f.right() - 1, f.bottom() - 3), QColor(Qt::white));
            save("sheet-space-" + where + ".png");
            space->reject();
            settle();

            change(Field::session, [](AppState& s) { s.session = reviewSession(); });
            settle();
            expectHangsAsACard(window->presentation()->cleanupSheet(), "review sheet");
            // The review lists what goes: the sheet as a user meets it, not an empty plan.
            const QStringList texts = PaintedTexts::of(*window->presentation()->cleanupSheet());
            EXPECT_FALSE(texts.contains("Nothing to clean.")) << texts.join(" | ").toStdString();
            EXPECT_TRUE(texts.join(" ").contains("pip")) << texts.join(" | ").toStdString();
            save("sheet-review-" + where + ".png");
            change(Field::session, [](AppState& s) { s.session.reset(); });
            settle();

            change(Field::confirmPurge, [](AppState& s) {
                s.trashBytes = 4'000'000;
                s.confirmPurge = true;
            });
            TrashDialog* trash = window->presentation()->trashDialog();
            expectHangsAsACard(trash, "Trash dialog");
            // In the look's own faces, not the platform's message box.
            EXPECT_EQ(trash->titleLabel()->font().family(), Typeface::display(26).family());
            EXPECT_EQ(trash->titleLabel()->text(), "Empty the Trash?");
            save("sheet-trash-" + where + ".png");
            trash->cancelButton()->click();
            settle();
            window.reset();
            settle();
        }
    }
}

TEST_F(SheetsAndTopBar, TheOutcomeAndAboutAreDrawnInTheLookAndAboutNamesTheVersion) {
    open(QSize(1280, 820));
    change(Field::purgeMessage, [](AppState& s) { s.purgeMessage = "Trash emptied."; });
    LookDialog* alert = window->presentation()->purgeAlert();
    expectHangsAsACard(alert, "outcome");
    EXPECT_EQ(alert->text(), "Trash emptied.");
    save("sheet-outcome.png");
    alert->buttons().first()->click();
    settle();
    EXPECT_FALSE(model->state().purgeMessage);

    window->showAbout();
    settle();
    auto* about = qobject_cast<LookDialog*>(window->aboutDialog());
    expectHangsAsACard(about, "about");
    EXPECT_TRUE(about->informativeText().startsWith(
        "Tindlewick shows where your disk space went and cleans up what is safe to remove."));
    EXPECT_TRUE(about->informativeText().contains(QRegularExpression("Version \\d+\\.\\d+")));
    save("sheet-about.png");
    QTest::keyClick(about, Qt::Key_Return);
    settle();
    EXPECT_FALSE(window->aboutDialog());
}

TEST_F(SheetsAndTopBar, ASheetTallerThanTheWindowScrollsInsideIt) {
    // The review sheet asks for 620 pixels; a window of 620 has far less below its top bar.
    open(QSize(960, 620));
    CleanupSession session;
    session.id = Uuid::random();
    change(Field::session, [&](AppState& s) { s.session = session; });
    settle();
    QDialog* sheet = window->presentation()->cleanupSheet();
    ASSERT_TRUE(sheet);
    EXPECT_LT(sheet->height(), CleanupSheet::sheetSize.height());
    EXPECT_LE(inWindow(sheet).bottom(), window->height());
    // Growing the window gives it its height again.
    window->resize(1600, 1000);
    settle();
    EXPECT_EQ(sheet->height(), CleanupSheet::sheetSize.height());
}

TEST_F(SheetsAndTopBar, TheCrumbsTakeOnlyTheRoomLeftAndTheMeterIsNeverCut) {
    // A long path: folders with long names down to one whose name is longer than any capsule.
    FixtureTree t;
    int64_t at = t.folder(0, "/");
    for (const char* part : {"home", "developer", "projects", "a-really-long-folder-name-for-the-crumbs",
                             "nested", "libraries-of-the-deep-learning-toolkit-version-thirteen"})
        at = t.folder(at, part);
    t.file(at, "libcublasLt.so.13", 541'600'000);
    AppModelTestAccess::setIndex(*model, t.finish());
    model->navigateTo(at);
    for (int width : {960, 1120, 1200, 1280}) {
        SCOPED_TRACE(width);
        open(QSize(width, 820));
        TopBar* bar = topBar();
        TopBarControls* controls = bar->controls();
        DiskMeter* meter = controls->meter();
        ASSERT_TRUE(meter->isVisible());
        // No pad for another platform's window buttons: the wordmark starts at the bar's margin.
        EXPECT_EQ(bar->wordmark()->x(), 20);
        // The meter keeps its whole face, inside the window.
        EXPECT_EQ(meter->size(), meter->sizeHint());
        EXPECT_TRUE(window->rect().contains(inWindow(meter)));
        const QRect crumbs = inWindow(bar->breadcrumbs());
        EXPECT_GE(crumbs.left(), inWindow(bar->wordmark()).right() + 1);
        EXPECT_LT(crumbs.right(), inWindow(controls).left()) << "the crumbs run under the controls";
        const auto capsules = bar->breadcrumbs()->capsules();
        ASSERT_FALSE(capsules.isEmpty());
        for (BreadcrumbCapsule* c : capsules) {
            EXPECT_TRUE(crumbs.contains(inWindow(c))) << c->name().toStdString();
            // A click on a crumb reaches that crumb, not the meter.
            EXPECT_EQ(window->childAt(inWindow(c).center()), c) << c->name().toStdString();
        }
        // The current folder's long name is shortened in its middle.
        EXPECT_TRUE(capsules.last()->shownName().contains(QChar(0x2026)));
        EXPECT_TRUE(capsules.last()->shownName().startsWith("libraries"));
        EXPECT_TRUE(capsules.last()->shownName().endsWith("thirteen"));
        // The meter's right border is drawn: the look's black at its face's right edge.
        const QImage shot = window->grab().toImage();
        const QRect m = inWindow(meter);
        const QRect face(m.topLeft(), DiskMeter::face);
        EXPECT_LT(distance(shot.pixelColor(face.right() - 1, face.center().y()), Painting::color(Ink::black())), 40);
        save("topbar-long-path-" + std::to_string(width) + ".png");
        window.reset();
        settle();
    }
}

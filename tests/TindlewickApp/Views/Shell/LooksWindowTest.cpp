// The main window's looks: the words every screen shows and the window's motions, with motion allowed and
// under Reduce Motion, on a hand-moved clock.
#include "ShellFixture.h"
#include "Views/Home/HomeFixtures.h"

#include "Shell/AccessBanner.h"
#include "Shell/BadgeToast.h"
#include "Shell/Body.h"
#include "Shell/ContentView.h"
#include "Shell/EmptyState.h"
#include "Explorer/Inspector.h"
#include "Shell/MainWindow.h"
#include "Shell/Onboarding.h"
#include "Shell/SidePane.h"
#include "Shell/TabBar.h"
#include "Shell/TopBar.h"

#include "ManualAnimationClock.h"
#include "PaintedTexts.h"
#include "core/Style.h"
#include "widgets/Motion.h"
#include "widgets/SymbolButton.h"
#include "widgets/TiltFrame.h"

#include <QAction>
#include <QApplication>
#include <QRegularExpression>

using Field = AppState::Field;

namespace {

// macOS's names for things a Linux desktop calls otherwise, and the key glyphs of its keyboards.
const QRegularExpression& macWords() {
    static const QRegularExpression words(QStringLiteral(
        "Finder|Full Disk Access|System Settings|Login Items|Spotlight|\\bMac\\b|macOS|[\u2318\u2325\u2303]"));
    return words;
}

} // namespace

class LooksWindow : public ShellTest {
protected:
    std::unique_ptr<MainWindow> window;

    void open() {
        window = std::make_unique<MainWindow>(*context);
        window->resize(1280, 820);
        window->show();
        settle();
    }
    void TearDown() override {
        window.reset();
        Motion::setReducedOverride(std::nullopt);
        ShellTest::TearDown();
    }
    Body* body() const { return window->content()->body(); }

    // Every text the shown windows hold: what they paint, their titles, tool tips and menu entries.
    static QStringList shownTexts() {
        QStringList out;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (!top->isVisible()) continue;
            out << PaintedTexts::of(*top) << top->windowTitle();
            for (QWidget* w : top->findChildren<QWidget*>())
                if (w->isVisibleTo(top) && !w->toolTip().isEmpty()) out << w->toolTip();
            for (QAction* a : top->findChildren<QAction*>()) out << a->text() << a->toolTip();
        }
        return out;
    }

    // Fails for each text of what shows now that speaks of macOS.
    void expectLinuxWords(const std::string& where) {
        settle();
        const QStringList texts = shownTexts();
        EXPECT_GT(texts.size(), 3) << where;
        for (const QString& text : texts)
            EXPECT_FALSE(macWords().match(text).hasMatch()) << where << ": \"" << text.toStdString() << "\"";
    }
};

TEST_F(LooksWindow, NoScreenSpeaksOfMacOSFreshOrUsedInEitherLook) {
    Motion::setReducedOverride(true);
    for (const bool calm : {false, true}) {
        const std::string look = calm ? "calm" : "lively";
        SCOPED_TRACE(look);
        model->setCalm(calm);
        // A fresh home: onboarding, then the first-scan screen.
        withoutIndex(false);
        open();
        expectLinuxWords(look + " onboarding");
        withoutIndex(true);
        expectLinuxWords(look + " first scan");
        window.reset();
        settle();
    }
}

TEST_F(LooksWindow, NoScreenSpeaksOfMacOSOnAUsedHomeInEitherLook) {
    Motion::setReducedOverride(true);
    // A home in use: a report, progress, badges (one just earned), history, Trash and limited access.
    change(Field::report, [](AppState& s) { s.report = HomeFixtures::report(2'300'000'000, true); });
    change(Field::cleanedBytes, [](AppState& s) { s.cleanedBytes = 14'500'000'000; });
    change(Field::earned, [](AppState& s) { s.earned = {BadgeID::firstClean, BadgeID::fullAccess}; });
    change(Field::trashBytes, [](AppState& s) { s.trashBytes = 700'000'000; });
    change(Field::hasFullDiskAccess, [](AppState& s) { s.hasFullDiskAccess = false; });
    change(Field::history, [](AppState& s) {
        HistoryBatch b;
        b.id = Uuid::random();
        b.date = 1'700'000'000;
        b.paths = {"/home/u/.cache/a", "/home/u/.cache/b"};
        b.bytes = 2'000'000;
        b.undoable = b.trashed = 2;
        s.history = {b};
    });
    model->select(ids["notes.txt"]);
    for (const bool calm : {false, true}) {
        const std::string look = calm ? "calm" : "lively";
        SCOPED_TRACE(look);
        model->setCalm(calm);
        open();
        change(Field::newBadges, [](AppState& s) { s.newBadges = {BadgeID::fullAccess}; });
        for (SideMode mode : allSideModes) {
            model->setMode(mode);
            model->select(ids["notes.txt"]);
            expectLinuxWords(look + " tab " + std::to_string(int(mode)));
        }
        model->setShowReconciliation(true);
        expectLinuxWords(look + " breakdown sheet");
        model->setShowReconciliation(false);
        change(Field::confirmPurge, [](AppState& s) { s.confirmPurge = true; });
        expectLinuxWords(look + " Trash dialog");
        change(Field::confirmPurge, [](AppState& s) { s.confirmPurge = false; });
        window.reset();
        settle();
    }
}

TEST_F(LooksWindow, TheBadgeToastTakesItsWordsFromTheTable) {
    Motion::setReducedOverride(true);
    QWidget host;
    host.resize(600, 120);
    auto* toast = new BadgeToast(*model, &host);
    host.show();
    change(Field::newBadges, [](AppState& s) { s.newBadges = {BadgeID::fullAccess}; });
    settle();
    ASSERT_TRUE(toast->isVisible());
    const QStringList texts = PaintedTexts::of(*toast);
    EXPECT_TRUE(texts.contains(QStringLiteral("Gave Tindlewick file access."))) << texts.join(" | ").toStdString();
    for (bool calm : {false, true}) {
        Style::setCalm(calm);
        toast->grab().save(QString::fromStdString(screenshotPath(calm ? "badge-toast-calm.png" : "badge-toast-lively.png")));
    }
    Style::setCalm(false);
}

TEST_F(LooksWindow, TheBadgeToastSpringsInAndOutOrJumpsUnderReduceMotion) {
    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(reduced ? "reduced motion" : "motion allowed");
        Motion::setReducedOverride(reduced);
        ManualAnimationClock clock;
        QWidget host;
        host.resize(600, 120);
        auto* toast = new BadgeToast(*model, &host);
        host.show();
        change(Field::newBadges, [](AppState& s) { s.newBadges = {BadgeID::firstClean}; });
        settle();
        EXPECT_TRUE(toast->isVisible());
        if (reduced) {
            EXPECT_EQ(toast->presence(), 1);
        } else {
            EXPECT_EQ(toast->presence(), 0);  // faded out, above its place
            clock.advance(0.12);
            EXPECT_GT(toast->presence(), 0.2);
            EXPECT_LT(toast->presence(), 1);
            clock.advance(2);
            EXPECT_NEAR(toast->presence(), 1, 1e-9);
        }
        // Announced: it goes, fading out and sliding up, then gives its place back.
        change(Field::newBadges, [](AppState& s) { s.newBadges.clear(); });
        settle();
        if (!reduced) {
            EXPECT_TRUE(toast->isVisible());
            clock.advance(0.1);
            EXPECT_GT(toast->presence(), 0);
            EXPECT_LT(toast->presence(), 1);
            clock.advance(2);
            QTest::qWait(40);  // a frame of the spring
        }
        EXPECT_FALSE(toast->isVisible());
    }
}

TEST_F(LooksWindow, TheTopBarSpringsToTheCrumbsHeightOrJumpsUnderReduceMotion) {
    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(reduced ? "reduced motion" : "motion allowed");
        Motion::setReducedOverride(reduced);
        ManualAnimationClock clock;
        open();
        TopBar* bar = body()->topBar();
        ASSERT_EQ(bar->shownHeight(), 78);
        // Narrow, the crumbs wrap onto more rows and the bar must grow.
        window->resize(760, 820);
        settle();
        const double target = bar->targetHeight();
        ASSERT_GT(target, 78);
        if (reduced) {
            EXPECT_EQ(bar->shownHeight(), target);
        } else {
            EXPECT_EQ(bar->shownHeight(), 78);
            clock.advance(0.1);
            EXPECT_GT(bar->shownHeight(), 78);
            EXPECT_LT(bar->shownHeight(), target + 4);
            clock.advance(3);
            QTest::qWait(40);
            EXPECT_EQ(bar->shownHeight(), target);
        }
        EXPECT_EQ(bar->height(), int(std::ceil(target)));
        window.reset();
        settle();
    }
}

TEST_F(LooksWindow, UnderReduceMotionTheSelectedTabStillSpringsButNoTabTilts) {
    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(reduced ? "reduced motion" : "motion allowed");
        Motion::setReducedOverride(reduced);
        ManualAnimationClock clock;
        open();
        TabBar* tabs = body()->sidePane()->tabs();
        model->setMode(SideMode::home);
        clock.advance(2);
        model->setMode(SideMode::old);
        EXPECT_EQ(tabs->lift(4), 0);  // the rise starts from the bottom, on its spring
        clock.advance(0.08);
        EXPECT_GT(tabs->lift(4), 0);
        EXPECT_LT(tabs->lift(4), 1);
        clock.advance(2);
        EXPECT_NEAR(tabs->lift(4), 1, 1e-9);
        tabs->enterTab(2);
        clock.advance(2);
        EXPECT_EQ(tabs->tilt(2), reduced ? 0 : -2.5);
        window.reset();
        settle();
    }
}

TEST_F(LooksWindow, FirstScanAndOnboardingButtonsAreEnlargedAsDesigned) {
    withoutIndex(false);
    open();
    auto* onboarding = window->findChild<Onboarding*>();
    ASSERT_TRUE(onboarding);
    EXPECT_EQ(onboarding->scanButton()->scale(), 1.2);
    withoutIndex(true);
    settle();
    auto* empty = window->findChild<EmptyState*>();
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->scanButton()->scale(), 1.4);
    BrutalButton plain(empty->scanButton()->text());
    EXPECT_NEAR(empty->scanButton()->sizeHint().width(), plain.sizeHint().width() * 1.4, 1.5);
    window->grab().save(QString::fromStdString(screenshotPath("shell-first-scan-button.png")));
}

TEST_F(LooksWindow, TheInspectorsCleanUpCarriesTheTrashSymbol) {
    open();
    model->setMode(SideMode::browse);
    model->select(ids["notes.txt"]);
    settle();
    SymbolButton* clean = nullptr;
    for (auto* b : window->findChildren<SymbolButton*>())
        if (b->label() == QStringLiteral("Clean up…") && b->isVisible()) clean = b;
    ASSERT_TRUE(clean);
    EXPECT_EQ(clean->symbol(), QStringLiteral("trash.fill"));
    EXPECT_TRUE(clean->compact());
}


TEST_F(LooksWindow, TheBannerTiltsInTheLivelyLookOnlyAndSpansTheWindow) {
    open();
    change(Field::hasFullDiskAccess, [](AppState& s) { s.hasFullDiskAccess = false; });
    settle();
    for (const bool calm : {false, true}) {
        model->setCalm(calm);
        settle();
        auto* tilt = body()->banner()->findChild<TiltFrame*>();
        ASSERT_TRUE(tilt);
        window->grab();
        EXPECT_EQ(tilt->shownAngle(), calm ? 0 : -0.4);
        EXPECT_GT(tilt->child()->width(), window->width() - 100);
        EXPECT_GE(tilt->height(), tilt->child()->height());  // the whole card shows
        window->grab().save(QString::fromStdString(screenshotPath(calm ? "shell-banner-calm.png" : "shell-banner-lively.png")));
    }
}

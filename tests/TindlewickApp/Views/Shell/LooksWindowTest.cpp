// The main window's looks: the words every screen shows and the window's motions, with motion allowed and
// under Reduce Motion, on a hand-moved clock.
#include "ShellFixture.h"

#include <QScreen>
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

#include "Cleanup/CleanupSheet.h"
#include "Cleanup/CountUp.h"
#include "Cleanup/ResultPage.h"
#include "Home/HomeScreens.h"
#include "Home/ReconciliationSheet.h"
#include "Lists/CleanBar.h"
#include "Lists/ListScreens.h"
#include "Shell/DiskMeter.h"
#include "Views/Cleanup/CleanupSheetFixture.h"

#include "ManualAnimationClock.h"
#include "PaintedTexts.h"
#include "core/FormatBytes.h"
#include "core/Style.h"
#include "widgets/BrutalButton.h"
#include "widgets/Motion.h"
#include "widgets/SymbolButton.h"
#include "widgets/TabularDigits.h"
#include "widgets/TiltFrame.h"

#include <QAction>
#include <QApplication>
#include <QListView>
#include <QRegularExpression>

using Field = AppState::Field;

namespace LooksWindowTest {

// macOS's names for things a Linux desktop calls otherwise, and the key glyphs of its keyboards.
const QRegularExpression& macWords() {
    static const QRegularExpression words(QStringLiteral(
        "Finder|Full Disk Access|System Settings|Login Items|Spotlight|\\bMac\\b|macOS|[\u2318\u2325\u2303]"));
    return words;
}

// The font `figure` is painted in where it is painted one character at a time (spaces aside) with each
// digit centred in a cell as wide as its font's widest digit, so that figures of the same font line up in
// columns; nothing where no painting does so. It needs two digits side by side to tell.
std::optional<QFont> drawnInEqualCells(const std::vector<PaintedTexts::Piece>& painted, const QString& figure) {
    std::vector<const PaintedTexts::Piece*> pieces;
    for (const auto& piece : painted)
        if (!piece.text.trimmed().isEmpty()) pieces.push_back(&piece);
    QString wanted = figure;
    wanted.remove(QRegularExpression(QStringLiteral("\\s")));
    for (size_t start = 0; start + size_t(wanted.size()) <= pieces.size(); ++start) {
        bool spelled = true;
        for (qsizetype k = 0; k < wanted.size() && spelled; ++k) spelled = pieces[start + size_t(k)]->text == wanted[k];
        if (!spelled) continue;
        const QFont font = pieces[start]->font;
        const QFontMetricsF metrics(font);
        double cell = 0;
        for (char16_t d = u'0'; d <= u'9'; ++d) cell = std::max(cell, metrics.horizontalAdvance(QChar(d)));
        int pairs = 0;
        bool inCells = true;
        for (qsizetype k = 0; k + 1 < wanted.size(); ++k) {
            if (!wanted[k].isDigit() || !wanted[k + 1].isDigit()) continue;
            const auto centre = [&](qsizetype i) {
                return pieces[start + size_t(i)]->origin.x() + metrics.horizontalAdvance(wanted[i]) / 2;
            };
            inCells = inCells && std::abs(centre(k + 1) - centre(k) - cell) < 0.01;
            ++pairs;
        }
        if (pairs > 0 && inCells) return font;
    }
    return std::nullopt;
}

class LooksWindow : public ShellTest {
protected:
    std::unique_ptr<MainWindow> window;

    // The screens the program puts in the window's table (without them each place shows an empty card).
    void useEveryScreen() {
        registerListScreens(context->screens);
        registerHomeScreens(context->screens);
        context->screens.set(ScreenFactory::Screen::cleanupSheet, CleanupSheet::maker());
        context->screens.set(ScreenFactory::Screen::badgeToast, BadgeToast::maker());
    }
    template <typename Widget>
    static Widget* shown(const QString& name = {}) {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (!top->isVisible()) continue;
            if (auto* w = qobject_cast<Widget*>(top); w && (name.isEmpty() || w->objectName() == name)) return w;
            for (Widget* w : top->findChildren<Widget*>(name))
                if (w->isVisibleTo(top)) return w;
        }
        return nullptr;
    }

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

    // The Quick Sweep offer sheet and the settings window, each on its own over the window.
    void expectLinuxWordsOnQuickSweep(const std::string& look) {
        model->setShowQuickSweepPrompt(true);
        expectLinuxWords(look + " Quick Sweep offer", QStringLiteral("Turn On Quick Sweep"));
        model->setShowQuickSweepPrompt(false);
        settle();
        window->settingsWindow()->show();
        expectLinuxWords(look + " Quick Sweep settings", QStringLiteral("Quick Sweep"));
        window->settingsWindow()->close();
        settle();
    }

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

    // Fails for each text of what shows now that speaks of macOS, and when `showing` (a text of the screen
    // meant to be on show) is not among them.
    void expectLinuxWords(const std::string& where, const QString& showing = {}) {
        settle();
        const QStringList texts = shownTexts();
        EXPECT_GT(texts.size(), 3) << where;
        if (!showing.isEmpty()) {
            EXPECT_TRUE(texts.join('\n').contains(showing)) << where << ": no \"" << showing.toStdString() << "\"";
        }
        for (const QString& text : texts)
            EXPECT_FALSE(macWords().match(text).hasMatch()) << where << ": \"" << text.toStdString() << "\"";
    }
};

TEST_F(LooksWindow, NoScreenSpeaksOfMacOSFreshOrUsedInEitherLook) {
    Motion::setReducedOverride(true);
    useEveryScreen();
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
        expectLinuxWordsOnQuickSweep(look + " fresh");
        window.reset();
        settle();
    }
}

TEST_F(LooksWindow, NoScreenSpeaksOfMacOSOnAUsedHomeInEitherLook) {
    Motion::setReducedOverride(true);
    useEveryScreen();
    change(Field::reconciliation, [](AppState& s) { s.reconciliation = HomeFixtures::linuxDisk(); });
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
        expectLinuxWords(look + " breakdown sheet", QStringLiteral("Where did the space go?"));
        model->setShowReconciliation(false);
        change(Field::confirmPurge, [](AppState& s) { s.confirmPurge = true; });
        expectLinuxWords(look + " Trash dialog");
        change(Field::confirmPurge, [](AppState& s) { s.confirmPurge = false; });
        expectLinuxWordsOnQuickSweep(look + " used");
        window.reset();
        settle();
    }
}

TEST_F(LooksWindow, EveryFigureIsDrawnInDigitsOfEqualWidth) {
    Motion::setReducedOverride(true);
    useEveryScreen();
    // Figures with digits side by side.
    change(Field::report, [](AppState& s) { s.report = HomeFixtures::report(12'300'000'000); });
    change(Field::cleanedBytes, [](AppState& s) { s.cleanedBytes = 14'500'000'000; });
    change(Field::volumeFree, [](AppState& s) {
        s.volumeTotal = 500'000'000'000;
        s.volumeFree = 123'400'000'000;
    });
    change(Field::reconciliation, [](AppState& s) { s.reconciliation = HomeFixtures::linuxDisk(); });
    open();

    struct Place {
        const char* what;
        std::function<QWidget*()> show;  // brings it on screen; the widget to look at
        QString figure;
    };
    const std::vector<Place> places = {
        {"clean bar's amount", [&] { model->setMode(SideMode::suggestions); return shown<CleanBar>(); },
         formatBytes(12'300'000'000)},
        {"level card", [&] { model->setMode(SideMode::home); return shown<QWidget>("levelCard"); },
         formatBytes(14'500'000'000) + " cleaned"},
        {"inspector's header", [&] { model->select(ids["notes.txt"]); return shown<Inspector>(); }, formatBytes(12'000'000)},
        {"disk meter", [&] { return shown<DiskMeter>(); }, formatBytes(123'400'000'000) + " free"},
        {"breakdown sheet's card", [&] { model->setShowReconciliation(true); return shown<ReconciliationSheet>(); },
         formatBytes(341'000'000'000)},
        {"breakdown sheet's volume row", [&] { return shown<ReconciliationSheet>(); }, formatBytes(18'000'000'000)},
        {"count-up", [&] {
             model->setShowReconciliation(false);
             change(Field::session, [](AppState& s) {
                 CleanupSession session = sheetfix::session(CleanupPlan{});
                 session.report = sheetfix::report(RemovalMode::trash,
                                                   {sheetfix::outcome("/home/u/a", 12'340'000, CleanupOutcome::Status::done())});
                 s.session = session;
             });
             ResultPage* page = shown<ResultPage>();
             return page ? static_cast<QWidget*>(page->countUp()) : nullptr;
         }, formatBytes(12'340'000)},
        {"result rows", [&] {
             ResultPage* page = shown<ResultPage>();
             return page ? static_cast<QWidget*>(page->list()->viewport()) : nullptr;
         }, formatBytes(12'340'000)},
        {"first-scan counts", [&] {
             change(Field::session, [](AppState& s) { s.session.reset(); });
             withoutIndex(true);
             change(Field::scanning, [](AppState& s) { s.scanning = true; });
             change(Field::progress, [](AppState& s) { s.progress = ScanProgress{12'345, 0, 3'000'000}; });
             // The turned card reaches the screen through its frame's cache: its texts are read off the card.
             EmptyState* empty = shown<EmptyState>();
             TiltFrame* tilt = empty ? empty->findChild<TiltFrame*>() : nullptr;
             return tilt ? tilt->child() : nullptr;
         }, QLocale().toString(12'345) + " files, " + formatBytes(3'000'000)},
    };
    bool someFontIsProportional = false;
    for (const Place& place : places) {
        SCOPED_TRACE(place.what);
        QWidget* widget = place.show();
        settle();
        ASSERT_TRUE(widget);
        const auto font = drawnInEqualCells(PaintedTexts::piecesOf(*widget), place.figure);
        if (!font) {
            ADD_FAILURE() << place.figure.toStdString() << " is not drawn in equal cells";
            continue;
        }
        // Columns of figures line up: every figure of as many digits is as wide.
        const QFontMetricsF metrics(*font);
        const TabularDigits figures(metrics);
        EXPECT_DOUBLE_EQ(figures.width(QStringLiteral("111")), figures.width(QStringLiteral("888")));
        EXPECT_DOUBLE_EQ(figures.width(QStringLiteral("1.1 GB")), figures.width(QStringLiteral("8.8 GB")));
        someFontIsProportional = someFontIsProportional || metrics.horizontalAdvance(QStringLiteral("111")) !=
                                                               metrics.horizontalAdvance(QStringLiteral("888"));
    }
    // The fonts' own digits differ in width: without the cells the columns would not line up.
    EXPECT_TRUE(someFontIsProportional);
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
            EXPECT_TRUE(QTest::qWaitFor([&] { return !toast->isVisible(); }, 5000));  // gone at the spring's next frame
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
            EXPECT_EQ(bar->shownHeight(), target);
            // The bar takes its height at the spring's next frame.
            EXPECT_TRUE(QTest::qWaitFor([&] { return bar->height() == int(std::ceil(target)); }, 5000));
        }
        EXPECT_EQ(bar->height(), int(std::ceil(target)));
        window.reset();
        settle();
    }
}

// The window is made, laid out and shown over some milliseconds of the animation clock. The top bar is at its
// height when the window first shows: a spring started while the window was made (from crumbs measured before
// any layout) moved the whole content below the bar, and made the treemap lay itself out again, long after
// the window's first frame.
TEST_F(LooksWindow, TheWindowsFirstFrameHasTheTopBarAtRest) {
    Motion::setReducedOverride(false);
    ManualAnimationClock clock;
    window = std::make_unique<MainWindow>(*context);
    window->resize(1280, 820);
    clock.advance(0.03);
    window->show();
    settle();
    TopBar* bar = body()->topBar();
    EXPECT_EQ(bar->targetHeight(), 78);
    EXPECT_EQ(bar->shownHeight(), 78);
    EXPECT_EQ(bar->height(), 78);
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
        ASSERT_TRUE(body()->banner());
        auto* tilt = body()->banner()->findChild<TiltFrame*>();
        ASSERT_TRUE(tilt);
        window->grab();
        EXPECT_EQ(tilt->shownAngle(), calm ? 0 : -0.4);
        EXPECT_GT(tilt->child()->width(), window->width() - 100);
        EXPECT_GE(tilt->height(), tilt->child()->height());  // the whole card shows
        window->grab().save(QString::fromStdString(screenshotPath(calm ? "shell-banner-calm.png" : "shell-banner-lively.png")));
    }
}


// The access banner as the screen shows it the moment it first appears (what the window's backing store
// holds, not a fresh rendering of the widgets): its text and button are there, inside the orange card,
// before anything is resized.
TEST_F(LooksWindow, TheBannerShowsItsTextAndButtonWhenItFirstAppears) {
    for (const bool calm : {false, true}) {
        SCOPED_TRACE(calm ? "calm" : "lively");
        model->setCalm(calm);
        withoutIndex(false);
        change(Field::hasFullDiskAccess, [](AppState& s) { s.hasFullDiskAccess = false; });
        open();
        ASSERT_FALSE(body()->banner() && body()->banner()->isVisible());
        change(Field::onboarded, [](AppState& s) { s.onboarded = true; });
        settle();
        AccessBanner* banner = body()->banner();
        ASSERT_TRUE(banner && banner->isVisible());
        auto* tilt = banner->findChild<TiltFrame*>();
        ASSERT_TRUE(tilt);
        QWidget* card = tilt->child();
        QLabel* message = nullptr;
        for (auto* l : card->findChildren<QLabel*>())
            if (l->text() == banner->text()) message = l;
        ASSERT_TRUE(message);
        BrutalButton* settings = card->findChild<BrutalButton*>();
        ASSERT_TRUE(settings);
        EXPECT_TRUE(message->isVisible());
        EXPECT_TRUE(settings->isVisible());
        EXPECT_GT(message->width(), 200);
        EXPECT_TRUE(card->rect().contains(message->geometry())) << message->x() << "," << message->y() << " " << message->width() << "x" << message->height() << " in " << card->width() << "x" << card->height();
        EXPECT_TRUE(card->rect().contains(settings->geometry()));
        // On screen: dark ink (the text) in the strip's left half, where an empty strip shows only orange.
        const QImage screen = QGuiApplication::primaryScreen()->grabWindow(window->winId()).toImage();
        const QRect strip(tilt->mapTo(window.get(), QPoint(0, 0)), tilt->size());
        int dark = 0;
        for (int y = strip.top() + 8; y < strip.bottom() - 8; ++y)
            for (int x = strip.left() + 60; x < strip.left() + strip.width() / 2; ++x) {
                const QColor c = screen.pixelColor(x, y);
                if (c.red() + c.green() + c.blue() < 200) ++dark;
            }
        EXPECT_GT(dark, 100) << "the banner's text on screen";
        screen.save(QString::fromStdString(screenshotPath(calm ? "shell-banner-first-calm.png" : "shell-banner-first-lively.png")));
        window.reset();
        settle();
    }
}


// The lively look's turned cards (the onboarding's and the first scan's) are drawn antialiased: down each
// column across the card's top edge the canvas gives way to the black border through a mixed pixel, not in
// one step (stair steps), along most of the edge.
TEST_F(LooksWindow, TheTurnedCardsHaveSmoothEdges) {
    model->setCalm(false);
    for (const bool onboarded : {false, true}) {
        SCOPED_TRACE(onboarded ? "first scan" : "onboarding");
        withoutIndex(onboarded);
        open();
        TiltFrame* frame = nullptr;
        for (auto* t : body()->findChildren<TiltFrame*>())
            if (t->isVisible() && t->shownAngle() != 0 && !qobject_cast<AccessBanner*>(t->parentWidget())) frame = t;
        ASSERT_TRUE(frame);
        const QImage shot = window->grab().toImage();
        ASSERT_EQ(shot.devicePixelRatio(), 1.0);
        const QRect r(frame->mapTo(window.get(), QPoint(0, 0)), frame->size());
        const QColor canvas = shot.pixelColor(r.left() + 2, r.top());
        const auto far = [](QColor a, QColor b) {
            return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
        };
        int columns = 0, mixed = 0;
        for (int x = r.left() + r.width() / 4; x < r.left() + 3 * r.width() / 4; ++x) {
            for (int y = r.top(); y < r.top() + 40; ++y) {
                const QColor c = shot.pixelColor(x, y);
                if (far(c, canvas) < 40) continue;
                ++columns;
                // The first pixel off the canvas: a mix of canvas and black, or black outright.
                if (c.red() + c.green() + c.blue() > 3 * 40) ++mixed;
                break;
            }
        }
        ASSERT_GT(columns, r.width() / 3);
        EXPECT_GT(mixed, columns / 2) << mixed << " of " << columns << " columns step through a mixed pixel";
        shot.save(QString::fromStdString(screenshotPath(onboarded ? "shell-turned-first-scan.png" : "shell-turned-onboarding.png")));
        window.reset();
        settle();
    }
}

}  // namespace LooksWindowTest

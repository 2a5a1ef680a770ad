// The main window's start: its title and least size, the index opened once at the first showing, the URL
// handed on after it, the work that waits for the first frame, and the settings window on Ctrl+,.
#include "IndexTestRows.h"
#include "ModelFixture.h"
#include "Screenshots.h"

#include "Common/LinuxDesktopActions.h"
#include "Shell/EmptyState.h"
#include "Shell/ContentView.h"
#include "Shell/MainWindow.h"
#include "Shell/ShellMenus.h"
#include "Model/WorkInFlight.h"

#include "platform/UserFolders.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>

namespace MainWindowTest {

class MainWindowTest : public ModelFixture {};

// Runs the event loop until a call posted now has run: whatever was posted before it (the window's own
// zero-delay timers among it) has run too.
bool passPosted() {
    bool ran = false;
    QTimer::singleShot(0, [&ran] { ran = true; });
    return QTest::qWaitFor([&ran] { return ran; }, 5000);
}

TEST_F(MainWindowTest, TheFirstShowingOpensTheIndexOnceThenHandsOnAndCtrlCommaOpensTheSettings) {
    UserFolders::ensureDataFolder();
    auto model = makeModel();
    {
        auto index = Index::create(model->dbPath());
        index->append({folderRow(1, std::nullopt, "/", 10, 1), fileRow(2, 1, "a", 10)});
        ScanSummary s;
        s.root = "/";
        index->finish(s);
    }
    LinuxDesktopActions desktop;
    ShellOperations operations;
    operations.loadExisting = [&model] { model->loadExisting(); };
    MainWindow window(ShellContext{*model, operations, desktop, ownPreferences(), ScreenFactory()});
    EXPECT_EQ(window.windowTitle(), "Tindlewick");
    EXPECT_EQ(window.minimumSize(), QSize(960, 620));

    bool indexWhenHandedOn = false;
    int handedOn = 0;
    window.setOnFirstShown([&] {
        ++handedOn;
        indexWhenHandedOn = model->state().index != nullptr;
    });
    EXPECT_FALSE(model->state().index);
    window.resize(400, 300); // smaller than allowed
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The index is opened right after the first frame.
    EXPECT_TRUE(QTest::qWaitFor([&] { return handedOn > 0; }, 5000));
    EXPECT_GE(window.width(), 960);
    EXPECT_GE(window.height(), 620);
    EXPECT_TRUE(model->state().index);
    EXPECT_EQ(handedOn, 1);
    EXPECT_TRUE(indexWhenHandedOn);

    const int64_t generation = model->state().generation;
    window.hide();
    window.show();
    ASSERT_TRUE(passPosted());
    EXPECT_EQ(handedOn, 1);
    EXPECT_EQ(model->state().generation, generation);

    runner->runAll();
    QApplication::processEvents();
    window.grab().save(QString::fromStdString(screenshotPath("main_window.png")));

    window.activateWindow();
    QTest::keyClick(&window, Qt::Key_Comma, Qt::ControlModifier);
    QDialog* settings = window.settingsWindow();
    EXPECT_TRUE(settings->isVisible());
    settings->grab().save(QString::fromStdString(screenshotPath("settings_window.png")));
}

// A fresh start over a scan file that does not open: the window skips the welcome and its first-scan screen
// says what happened; the file is kept aside until a new scan replaces it.
TEST_F(MainWindowTest, ADamagedScanFileIsNamedOnTheFirstScanScreen) {
    UserFolders::ensureDataFolder();
    auto model = makeModel();
    {
        std::ofstream damaged(model->dbPath(), std::ios::binary);
        damaged << std::string(8192, 'x');
    }
    LinuxDesktopActions desktop;
    ShellOperations operations;
    operations.loadExisting = [&model] { model->loadExisting(); };
    MainWindow window(ShellContext{*model, operations, desktop, ownPreferences(), ScreenFactory()});
    bool shown = false;
    window.setOnFirstShown([&] { shown = true; });
    window.resize(1100, 720);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown; }, 60'000));
    runner->runAll();
    QApplication::processEvents();

    EXPECT_FALSE(model->state().index);
    EXPECT_TRUE(model->state().onboarded);
    EXPECT_FALSE(std::filesystem::exists(model->dbPath()));
    EXPECT_TRUE(std::filesystem::exists(model->dbPath() + ".unreadable"));
    for (bool calm : {false, true}) {
        model->setCalm(calm);
        QApplication::processEvents();
        // The screen shown (one it replaced may wait for its deletion).
        EmptyState* first = nullptr;
        for (EmptyState* screen : window.findChildren<EmptyState*>())
            if (screen->isVisible()) first = screen;
        ASSERT_NE(first, nullptr);
        EXPECT_TRUE(first->error()->isVisible());
        const QString text = first->error()->text();
        EXPECT_TRUE(text.startsWith("The last scan can't be read: ")) << text.toStdString();
        EXPECT_TRUE(text.endsWith(". Scan again to replace it.")) << text.toStdString();
        EXPECT_GT(text.size(), QString("The last scan can't be read: . Scan again to replace it.").size());
        window.grab().save(QString::fromStdString(
            screenshotPath(calm ? "first-scan-damaged-index-calm.png" : "first-scan-damaged-index-lively.png")));
    }
}

TEST_F(MainWindowTest, WorkAfterTheFirstFrameRunsOnceAfterTheContentWasPainted) {
    auto model = makeModel();
    LinuxDesktopActions desktop;
    ShellOperations operations;
    MainWindow window(ShellContext{*model, operations, desktop, ownPreferences(), ScreenFactory()});
    struct PaintCount : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) ++paints;
            return false;
        }
    } content;
    window.content()->installEventFilter(&content);
    int runs = 0;
    int paintsWhenRun = -1;
    window.setOnFirstFrame([&] {
        ++runs;
        paintsWhenRun = content.paints;
    });
    QApplication::processEvents();
    EXPECT_EQ(runs, 0) << "nothing was painted yet";
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(QTest::qWaitFor([&] { return runs > 0; }, 5000));
    EXPECT_EQ(runs, 1);
    EXPECT_GE(paintsWhenRun, 1);

    window.hide();
    window.show();
    window.content()->repaint();
    ASSERT_TRUE(passPosted());
    EXPECT_EQ(runs, 1);
}

// Never a process moving files with no window: while removal work runs, closing the window or choosing Quit
// keeps the window in sight, and once the work ends a close is an ordinary close again (the program then
// quits as asked; QApplication::quit does nothing outside exec, so here the window is closed once more).
// The work is a run whose sheet is open, or one whose sheet was closed mid-run (the session is gone, the
// run is not), or a restore or emptying the Trash, which have no sheet at all.
TEST_F(MainWindowTest, ClosedOrQuitWhileFileWorkRunsItStaysInSightUntilTheWorkEnds) {
    struct Case {
        const char* name;
        bool withSession;  // else work held without any session
        bool byQuit;       // else by closing the window
    };
    for (const Case& c : {Case{"a run with its sheet, closed", true, false},
                          Case{"work without a sheet, closed", false, false},
                          Case{"work without a sheet, Quit", false, true}}) {
        SCOPED_TRACE(c.name);
        auto model = makeModel();
        LinuxDesktopActions desktop;
        ShellOperations operations;
        MainWindow window(ShellContext{*model, operations, desktop, ownPreferences(), ScreenFactory()});
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

        CleanupSession running;
        running.id = Uuid::random();
        running.running = true;
        WorkInFlight::Ticket work;
        if (c.withSession) model->setSession(running);
        else work = model->removals().begin();
        if (c.byQuit) window.menus()->action("quit")->trigger();
        else window.close();
        QApplication::processEvents();
        EXPECT_TRUE(window.isVisible()) << "file work in progress is never hidden";
        EXPECT_TRUE(window.quitsWhenRunEnds());

        if (c.withSession) {
            CleanupSession finished = running;
            finished.running = false;
            finished.report = CleanupReport{};
            model->setSession(finished);
        }
        work = WorkInFlight::Ticket();
        QApplication::processEvents();
        window.close();
        QApplication::processEvents();
        EXPECT_FALSE(window.isVisible());
    }
}

}  // namespace MainWindowTest

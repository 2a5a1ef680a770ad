#include "Shell/TindlewickApp.h"

#include "platform/UserFolders.h"

#include "Shell/BadgeToast.h"
#include "Cleanup/CleanupSheet.h"
#include "Home/HomeScreens.h"
#include "Common/LinuxDesktopActions.h"
#include "Lists/ListScreens.h"
#include "Shell/MainWindow.h"
#include "Shell/StartReads.h"
#include "Shell/StartTrace.h"

#include "Model/AppModel.h"
#include "Model/ProgramInstance.h"
#include "Model/ProgramSetup.h"

#include "core/QtTaskRunner.h"
#include "core/LogCategories.h"
#include "core/Style.h"
#include "widgets/Painting.h"
#include "widgets/Typeface.h"

#include "cleanup/Cleaner.h"
#include "platform/UserFolders.h"

#include <QApplication>
#include <QImageReader>
#include <QPalette>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace {

int quitPipe[2] = {-1, -1};

// The longest the helper's snapshot waits for the window's first frame.
constexpr std::chrono::milliseconds publishingReleaseLimit{3000};
// How long after the first frame the helper is launched and the desktop entry checked. Neither is needed at
// once; started with the first frame, the helper's start and the registration took the processors the display
// needed to show that frame (it reached the screen about 20 ms later).
constexpr std::chrono::milliseconds startSettles{1000};

// The background jobs the model starts before the window's first frame, about.
constexpr int startJobs = 6;

// SIGTERM and SIGINT (a logout, a kill): a removal in progress stops after the item in hand, and the event
// loop is told to end through a pipe, the only thing a signal handler may touch.
void onQuitSignal(int) {
    const int saved = errno;
    Cleaner::requestStop();
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(quitPipe[1], &byte, 1);
    errno = saved;
}

void quitOnSignals(QApplication& app) {
    if (::pipe2(quitPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    auto* notifier = new QSocketNotifier(quitPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] { QApplication::quit(); });
    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

} // namespace

int TindlewickApp::run(int argc, char** argv) {
    StartTrace::mark("main");
    // Before anything could make folders in it (the preferences, the data folder, the toolkit's own).
    if (const std::optional<std::string> problem = UserFolders::homeProblem()) {
        std::fprintf(stderr, "tindlewick: %s\n", problem->c_str());
        return 1;
    }
    // The suites and the rules are read while the application is made.
    StartReads reads(UserFolders::canonicalHome());
    QApplication app(argc, argv);
    LogCategories::routeCore();
    StartTrace::mark("application");
    // Beside the rest of the start, on a thread of its own: the system's fonts, read before the window's first
    // text needs them, then the list of image readers that the menu bar's first icon would look up. A start that
    // returns early waits for it here, before the application it reads from goes.
    const std::jthread prepare([] {
        Typeface::prepare();
        QImageReader::supportedImageFormats();
    });
    // And on another, the painting's worker threads, which the first frame's first see-through fill would
    // otherwise start.
    const std::jthread painting([] { Painting::prepareThreads(); });
    // And on a third, the threads of the pool that the model's first background jobs (the analyses, the
    // audit log's reads, the index's closing) run on.
    auto runner = std::make_shared<QtTaskRunner>();
    const std::jthread pool([runner] { runner->prepareThreads(startJobs); });
    QApplication::setApplicationName(QStringLiteral("Tindlewick"));
    QApplication::setDesktopFileName(QStringLiteral("com.tindlewick.Tindlewick"));
    Style::setOwnSuite(AppServices::ownSuiteName);

    // The first argument Qt leaves is a program URL; the rest are ignored.
    const QStringList arguments = QApplication::arguments();
    const std::string url = arguments.size() > 1 ? arguments.at(1).toStdString() : std::string();

    ProgramInstance instance;
    switch (instance.claim(url)) {
    case ProgramInstance::Claim::handedOver: return 0;
    case ProgramInstance::Claim::handOverFailed:
        std::fputs("tindlewick: the running Tindlewick did not answer\n", stderr);
        return 1;
    case ProgramInstance::Claim::owned:
    case ProgramInstance::Claim::noBus: break;
    }

    StartTrace::mark("instance-claimed");
    // This process shows the window: the index the model opens first (its own file, AppModel::dbPath) is
    // opened while the services, the model and the window's look are made.
    reads.openIndex(UserFolders::dataFile("scan.sqlite"), &AppServices::openExistingIndex);
    AppServices services;
    try {
        services = AppServices::system(reads.suites());
    } catch (const PreferencesStore::OpenError& error) {
        // The error's text names the suite.
        std::fprintf(stderr, "tindlewick: %s\n", error.what());
        return 1;
    }
    services.rules = reads.rules();
    services.openIndex = reads.indexOpener(std::move(services.openIndex));
    StartTrace::mark("services");
    // The look lives in the shared suite: it is read only once the suite is known to open, from the suites
    // the services hold open.
    Style::startFrom(services.sharedSuite, services.preferences.get());
    MainWindow::applyLook();

    StartTrace::mark("look");
    // The helper (a program of its own, started with its own window-system connection) and the desktop entry
    // (which may run xdg-mime) come right after the window's first frame, so they do not compete with it.
    const auto sharedSuite = services.sharedSuite;
    const LoginItem::Environment loginItem = services.loginItem;
    const std::string executable = QApplication::applicationFilePath().toStdString();
    auto afterFirstFrame = [sharedSuite, loginItem, runner, executable] {
        ProgramSetup::launchHelperIfEnabled(sharedSuite, loginItem);
        runner->background(TaskPriority::utility, [executable] {
            const char* dataDirs = std::getenv("XDG_DATA_DIRS");
            if (!ProgramSetup::installedDesktopEntry(dataDirs ? dataDirs : "") &&
                ProgramSetup::ensureDesktopEntry(ProgramSetup::desktopEntryPath(), executable))
                ProgramSetup::registerSchemes(ProgramSetup::defaultRun());
        });
    };

    auto window = std::make_shared<QPointer<QWidget>>();
    services.hook.activate = [window] {
        if (QWidget* w = *window) {
            w->show();
            w->raise();
            w->activateWindow();
        }
    };
    services.hook.applyWindowColor = &MainWindow::applyWindowColor;
    auto preferences = services.preferences;

    auto* model = new AppModel(std::move(services), runner);
    StartTrace::mark("model");
    // The helper's snapshot of the start analyses is written once the first frame is on screen, and the
    // volume's numbers (for a sheet the first frame does not show) are gathered then.
    model->holdPublishing();
    model->holdReconciliation();
    // The index left by the last scan is opened before the window is made, so the window's first frame is
    // the explorer (a returning user never sees the first-scan screen flash by). Installing it starts the
    // suggestion analysis and the biggest files on the pool, through read-only connections of their own:
    // they run while the window is made, and what they find is usually there for its first frame.
    model->loadExisting();
    StartTrace::mark("loaded-existing");
    LinuxDesktopActions desktop;
    ShellOperations operations;
    operations.startScan = [model] { model->startScan(); };
    operations.finishOnboarding = [model] { model->finishOnboarding(); };
    operations.purgeOurTrash = [model] { model->purgeOurTrash(); };
    operations.emptyEntireTrash = [model] { model->emptyEntireTrash(); };
    ScreenFactory screens;
    registerListScreens(screens);
    registerHomeScreens(screens);
    screens.set(ScreenFactory::Screen::cleanupSheet, CleanupSheet::maker());
    screens.set(ScreenFactory::Screen::badgeToast, BadgeToast::maker());
    MainWindow mainWindow(ShellContext{*model, operations, desktop, preferences, std::move(screens)});
    *window = &mainWindow;
    StartTrace::mark("window");
    mainWindow.setOnFirstShown([&instance, model, url] {
        instance.setHandler([model](const std::string& text) { model->handleUrl(text); });
        if (!url.empty()) model->handleUrl(url);
    });
    mainWindow.setOnFirstFrame([model, afterFirstFrame] {
        model->releasePublishing();
        model->releaseReconciliation();
        QTimer::singleShot(startSettles, model, afterFirstFrame);
    });
    // A window that never paints (started minimised, on a workspace not shown) still writes the snapshot and
    // gathers the volume's numbers.
    QTimer::singleShot(publishingReleaseLimit, model, [model] {
        model->releasePublishing();
        model->releaseReconciliation();
    });
    // What the analyses handed over while the window was made is taken in before it is shown, so the first
    // frame shows their results (Home builds its column as it is first shown) instead of a frame later.
    QCoreApplication::sendPostedEvents();
    StartTrace::mark("taken-in");
    mainWindow.show();
    StartTrace::mark("shown");

    quitOnSignals(app);
    const int status = QApplication::exec();

    // Removals must finish (asked to quit by a signal, a run stops after the item in hand and writes its
    // records); scans, searches and analyses are simply abandoned.
    model->removals().waitUntilIdle();
    std::fflush(nullptr);
    std::quick_exit(status);
}

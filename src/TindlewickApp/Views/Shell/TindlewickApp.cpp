#include "Shell/TindlewickApp.h"

#include "Shell/BadgeToast.h"
#include "Cleanup/CleanupSheet.h"
#include "Home/HomeScreens.h"
#include "Common/LinuxDesktopActions.h"
#include "Lists/ListScreens.h"
#include "Shell/MainWindow.h"

#include "Model/AppModel.h"
#include "Model/ProgramInstance.h"
#include "Model/ProgramSetup.h"

#include "core/QtTaskRunner.h"
#include "core/Style.h"
#include "sweep/QuickSweepSettings.h"

#include <QApplication>
#include <QPalette>
#include <QPointer>

#include <cstdio>
#include <cstdlib>
#include <iostream>

int TindlewickApp::run(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tindlewick"));
    QApplication::setDesktopFileName(QStringLiteral("com.tindlewick.Tindlewick"));
    Style::setOwnSuite(AppServices::ownSuiteName);
    MainWindow::applyLook();

    // The first argument Qt leaves is a program URL; the rest are ignored.
    const QStringList arguments = QApplication::arguments();
    const std::string url = arguments.size() > 1 ? arguments.at(1).toStdString() : std::string();

    ProgramInstance instance;
    switch (instance.claim(url)) {
    case ProgramInstance::Claim::handedOver: return 0;
    case ProgramInstance::Claim::handOverFailed:
        std::cerr << "tindlewick: the running Tindlewick did not answer\n";
        return 1;
    case ProgramInstance::Claim::owned:
    case ProgramInstance::Claim::noBus: break;
    }

    AppServices services;
    try {
        QuickSweepSettings::openSharedSuite();
        services = AppServices::system();
    } catch (const PreferencesStore::OpenError& error) {
        // The error's text names the suite.
        std::cerr << "tindlewick: " << error.what() << "\n";
        return 1;
    }

    ProgramSetup::launchHelperIfEnabled(services.sharedSuite, services.loginItem);

    auto runner = std::make_shared<QtTaskRunner>();
    const std::string executable = QApplication::applicationFilePath().toStdString();
    runner->background(TaskPriority::utility, [executable] {
        if (ProgramSetup::ensureDesktopEntry(ProgramSetup::desktopEntryPath(), executable))
            ProgramSetup::registerSchemes(ProgramSetup::defaultRun());
    });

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
    LinuxDesktopActions desktop;
    ShellOperations operations;
    operations.loadExisting = [model] { model->loadExisting(); };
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
    mainWindow.setOnFirstShown([&instance, model, url] {
        instance.setHandler([model](const std::string& text) { model->handleUrl(text); });
        if (!url.empty()) model->handleUrl(url);
    });
    mainWindow.show();

    const int status = QApplication::exec();

    // Removals must finish; scans, searches and analyses are simply abandoned.
    model->removals().waitUntilIdle();
    std::fflush(nullptr);
    std::cout.flush();
    std::cerr.flush();
    std::quick_exit(status);
}

#include "SweepProgram.h"
#include "platform/UserFolders.h"

#include "QtScreenSource.h"
#include "QuitSignals.h"
#include "PiePanel.h"
#include "PieView.h"
#include "SweepDelegate.h"
#include "SweepService.h"
#include "X11ClickMonitor.h"
#include "X11Compositor.h"
#include "X11HotKey.h"
#include "audit/AuditLog.h"
#include "cleanup/Cleaner.h"
#include "cleanup/InterruptedRemovals.h"
#include "core/LogCategories.h"
#include "core/Style.h"
#include "widgets/Motion.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QGuiApplication>
#include <QTimer>
#include <QtGui/qguiapplication_platform.h>

#include <cstdio>
#include <cstring>
#include <thread>

namespace {

void say(const QString& text) {
    std::fprintf(stderr, "tindlewick-sweep: %s\n", text.toLocal8Bit().constData());
}

} // namespace

SweepDelegate::Services SweepProgram::desktopServices() {
    SweepDelegate::Services s;
    // Both read once here: a press must not wait on the bus. Reduce Motion then follows the desktop's
    // signal.
    const bool compositor = compositorRunning();
    Motion::reduced();
    s.makeHotKey = [](std::function<void()> onPress) -> std::unique_ptr<HotKey> {
        return std::make_unique<X11HotKey>(std::move(onPress));
    };
    s.makePanel = [compositor](const SweepPlacement& placement, double progress,
                               const std::shared_ptr<PieModel>& model) -> std::shared_ptr<SweepPanel> {
        return PiePanel::make(placement, progress, model, compositor);
    };
    // The first opening's window, made once the program is up.
    QTimer::singleShot(0, qApp, [compositor] { PiePanel::prepareSpare(compositor); });
    s.screens = std::make_shared<QtScreenSource>();
    if (qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
        s.clickMonitor = std::make_shared<X11ClickMonitor>();
    s.fadeAllowed = [compositor] { return compositor && !Motion::reduced(); };
    s.applyCalm = [](bool calm) { Style::setCalm(calm); };
    s.quit = [] { QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection); };
    return s;
}

int SweepProgram::run(int argc, char** argv) {
    bool showPie = false;
    for (int i = 1; i < argc; ++i) showPie |= std::strcmp(argv[i], "--show-pie") == 0;
    QApplication app(argc, argv);
    LogCategories::routeCore();
    QApplication::setQuitOnLastWindowClosed(false);

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()) {
        say(QStringLiteral("cannot reach the session bus: %1").arg(bus.lastError().message()));
        return 1;
    }
    // One helper per login: a second one leaves quietly.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> owned = bus.interface()->registerService(
        SweepService::serviceName, QDBusConnectionInterface::DontQueueService,
        QDBusConnectionInterface::DontAllowReplacement);
    if (!owned.isValid()) {
        say(QStringLiteral("cannot own the bus name: %1").arg(owned.error().message()));
        return 1;
    }
    if (owned.value() != QDBusConnectionInterface::ServiceRegistered) {
        // Started at the same moment as the helper that won: the pie is asked of that one.
        if (showPie)
            bus.call(QDBusMessage::createMethodCall(SweepService::serviceName, SweepService::objectPath,
                                                    SweepService::interfaceName, "ShowPie"));
        return 0;
    }

    // Its preferences would make folders in a home that is not there.
    if (const std::optional<std::string> problem = UserFolders::homeProblem()) {
        say(QString::fromStdString(*problem));
        return 1;
    }
    std::shared_ptr<PreferencesStore> suite;
    try {
        suite = QuickSweepSettings::openSharedSuite();
    } catch (const PreferencesStore::OpenError& error) {
        say(QString::fromStdString(error.what()));
        return 1;
    }

    Style::setSuites(QuickSweepSettings::suiteName, std::string());
    SweepDelegate delegate(std::make_shared<QuickSweepSettings>(suite), desktopServices());
    SweepService service([&delegate] { delegate.showPie(); }, [&delegate] { delegate.requestQuit(); });
    if (!bus.registerObject(SweepService::objectPath, &service, QDBusConnection::ExportScriptableSlots))
        say(QStringLiteral("cannot offer ShowPie and Quit on the bus"));
    // Asked to quit (a logout, a kill): a sweep in progress finishes the item in hand and records it.
    QuitSignals quitSignals([&delegate] {
        Cleaner::requestStop();
        delegate.requestQuit();
    });
    // A sweep cut short last time left items announced but unrecorded: they are settled from the disk.
    std::jthread settling([] { InterruptedRemovals::settle(*AuditLog::standard()); });

    if (!delegate.launch()) {
        if (showPie) {
            say(QStringLiteral("Quick Sweep is turned off."));
            return 1;
        }
        return app.exec();
    }
    // Once the shortcut is held: the faces and symbols are loaded before the first opening needs them.
    QTimer::singleShot(0, [] { PieView::warmUp(); });
    if (showPie) delegate.showPie();
    return app.exec();
}

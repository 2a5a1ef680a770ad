#include "UrlOpener.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

void UrlOpener::open(const QString& url) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(mainService).value()) {
        QDBusMessage call = QDBusMessage::createMethodCall(mainService, mainPath, mainInterface, "HandleUrl");
        call << url;
        if (bus.send(call)) return;
    }
    // The main program lives beside the helper in a build folder, and in the commands' folder once installed
    // (TINDLEWICK_BIN_FROM_HELPER, relative to the helper's folder); started directly with the URL as its one
    // argument.
    const QString folder = QCoreApplication::applicationDirPath();
    for (const QString& program : {folder + "/tindlewick", folder + "/" TINDLEWICK_BIN_FROM_HELPER "/tindlewick"}) {
        const QFileInfo info(program);
        if (info.isFile() && info.isExecutable()) {
            if (QProcess::startDetached(program, {url})) return;
            break;
        }
    }
    QDesktopServices::openUrl(QUrl(url));
}

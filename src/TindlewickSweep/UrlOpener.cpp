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
    // The main program lives beside the helper; started directly with the URL as its one argument.
    const QString program = QCoreApplication::applicationDirPath() + "/tindlewick";
    const QFileInfo info(program);
    if (info.isFile() && info.isExecutable() && QProcess::startDetached(program, {url})) return;
    QDesktopServices::openUrl(QUrl(url));
}

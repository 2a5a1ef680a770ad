#include "Common/LinuxDesktopActions.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// A file manager on the private test bus: it records what it is asked to show, and can answer with an error
// or not at all.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    enum class Mode { answer, fail, silent };
    Mode mode = Mode::answer;
    QStringList shown;     // every uri asked for, in order
    QStringList methods;
    QStringList startupIDs;

public slots:
    void ShowItems(const QStringList& uris, const QString& startupID, const QDBusMessage& msg) {
        record("ShowItems", uris, startupID, msg);
    }
    void ShowFolders(const QStringList& uris, const QString& startupID, const QDBusMessage& msg) {
        record("ShowFolders", uris, startupID, msg);
    }

private:
    void record(const QString& method, const QStringList& uris, const QString& startupID, const QDBusMessage& msg) {
        methods << method;
        shown << uris;
        startupIDs << startupID;
        if (mode == Mode::fail) {
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, "fake-file-manager")
                .send(msg.createErrorReply(QDBusError::Failed, "no window"));
        } else if (mode == Mode::silent) {
            msg.setDelayedReply(true); // and never answer
        }
    }
};

namespace DesktopActionsTest {

bool privateBus() { return qEnvironmentVariable("TINDLEWICK_BUS_TEST") == "private"; }

// Runs the event loop until `done` holds, at most `milliseconds`; whether it came to hold. The test then
// states its expectation in gtest terms (Qt's QTRY_ macros report to QTest, which gtest never hears).
bool eventually(const std::function<bool()>& done, int milliseconds = 5000) {
    return QTest::qWaitFor(done, milliseconds);
}

// Pings the peer `to` from `from` through the bus and waits for the answer. The bus delivers one
// sender's messages in order, so every reply `from` sent before has reached `to`, and its events are handled.
bool roundTrip(const QDBusConnection& from, const QString& to) {
    const auto ping = QDBusMessage::createMethodCall(to, "/", "org.freedesktop.DBus.Peer", "Ping");
    const QDBusPendingCall call = from.asyncCall(ping);
    const bool answered = eventually([&] { return call.isFinished(); }) && !call.isError();
    QCoreApplication::processEvents();
    return answered;
}

struct Opened {
    QList<QUrl> urls;
    LinuxDesktopActions::UrlOpener opener() {
        return [this](const QUrl& url) { urls << url; return true; };
    }
};

// The fake service on its own connection, so calls to it travel over the bus like calls to a real one.
struct BusFixture {
    QDBusConnection service = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "fake-file-manager");
    FakeFileManager fake;
    bool registered = false;
    explicit BusFixture(bool own) {
        if (!own) return;
        registered = service.registerObject("/org/freedesktop/FileManager1", &fake, QDBusConnection::ExportAllSlots) &&
                     service.registerService("org.freedesktop.FileManager1");
    }
    ~BusFixture() {
        service.unregisterService("org.freedesktop.FileManager1");
        service.unregisterObject("/org/freedesktop/FileManager1");
        QDBusConnection::disconnectFromBus("fake-file-manager");
    }
};

TEST(DesktopActionsBus, RevealAndTrashAskTheFileManager) {
    if (!privateBus()) GTEST_SKIP() << "runs on a private bus (dbus-run-session)";
    BusFixture bus(true);
    ASSERT_TRUE(bus.registered);
    Opened opened;
    LinuxDesktopActions actions(QDBusConnection::sessionBus(), opened.opener(), 2000);

    actions.reveal(std::string("/tmp/a b/caf\xc3\xa9 #1?/bad\xff%"));
    actions.openTrash();
    ASSERT_TRUE(eventually([&] { return bus.fake.shown.size() == 2; })) << bus.fake.shown.size() << " shown";
    EXPECT_EQ(bus.fake.methods, (QStringList{"ShowItems", "ShowFolders"}));
    EXPECT_EQ(bus.fake.shown[0].toStdString(), "file:///tmp/a%20b/caf%C3%A9%20%231%3F/bad%FF%25");
    EXPECT_EQ(bus.fake.shown[1], "trash:///");
    EXPECT_EQ(bus.fake.startupIDs, (QStringList{"", ""}));
    // Both answers have come back and been acted on: a fallback would have opened a folder by now.
    ASSERT_TRUE(roundTrip(bus.service, QDBusConnection::sessionBus().baseService()));
    EXPECT_TRUE(opened.urls.isEmpty()) << "an answered call opens nothing else";
}

TEST(DesktopActionsBus, FallsBackToTheFolderOnErrorNoServiceAndSilence) {
    if (!privateBus()) GTEST_SKIP() << "runs on a private bus (dbus-run-session)";
    for (auto mode : {FakeFileManager::Mode::fail, FakeFileManager::Mode::silent}) {
        BusFixture bus(true);
        bus.fake.mode = mode;
        Opened opened;
        LinuxDesktopActions actions(QDBusConnection::sessionBus(), opened.opener(), 300);
        actions.reveal("/srv/data/report.pdf");
        // The call returns at once, before the answer (or its absence) has come and been acted on.
        EXPECT_TRUE(opened.urls.isEmpty());
        ASSERT_TRUE(eventually([&] { return opened.urls.size() == 1; })) << opened.urls.size() << " opened";
        EXPECT_EQ(opened.urls[0].toString(QUrl::FullyEncoded), "file:///srv/data");
        EXPECT_EQ(bus.fake.shown.size(), 1);
    }
    {
        BusFixture nobody(false);
        Opened opened;
        LinuxDesktopActions actions(QDBusConnection::sessionBus(), opened.opener(), 2000);
        actions.reveal("/top.txt");
        actions.openTrash();
        ASSERT_TRUE(eventually([&] { return opened.urls.size() == 2; })) << opened.urls.size() << " opened";
        EXPECT_EQ(opened.urls[0].toString(QUrl::FullyEncoded), "file:///");
        EXPECT_EQ(opened.urls[1].toLocalFile().toStdString(), qEnvironmentVariable("XDG_DATA_HOME").toStdString() + "/Trash/files");
    }
}

TEST(DesktopActions, WithoutABusFallsBackAtOnceAndCopiesText) {
    Opened opened;
    LinuxDesktopActions actions(QDBusConnection(QStringLiteral("not-connected")), opened.opener(), 2000);
    actions.reveal("/home/me/a.txt");
    ASSERT_EQ(opened.urls.size(), 1);
    EXPECT_EQ(opened.urls[0].toLocalFile(), "/home/me");

    actions.copyText(QStringLiteral("/home/me/<b>x</b>"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "/home/me/<b>x</b>");
}

}  // namespace DesktopActionsTest

#include "DesktopActionsTest.moc"

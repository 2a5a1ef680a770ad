/*
 * Keeps one autostart file in step with whether the helper should start at log-in, and starts or
 * stops the helper to match. The status is read back from the disk on each call, and a write
 * replaces the whole entry. Turning on clears the former entry, settles the new one and then
 * launches; turning off removes the entry and then asks the helper to quit. A file step that
 * throws therefore leaves a running helper untouched.
 */
#include "Model/LoginItem.h"

#include "Model/DesktopEntry.h"
#include "platform/UserFolders.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusReply>
#include <QProcess>
#include <QSaveFile>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/types.h>
#include <unistd.h>

namespace {

// Only ENOENT counts as absence: a path that cannot be checked, for example behind a folder that
// gives EACCES, is reported as existing.
bool exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0 || errno != ENOENT; }

// Unlike exists(), any access error counts as not there. An entry that is there but yields nothing
// from DesktopEntry::read still counts as enabled.
bool entryEnabled(const std::string& path) {
    if (::access(path.c_str(), F_OK) != 0) return false;
    const auto entry = DesktopEntry::read(path);
    return !(entry && entry->hidden());
}

std::string systemMessage(int error) { return std::strerror(error); }

// Sends Quit without blocking. The reply is handled in the event loop, so the SIGTERM fallback
// needs one running; it follows an error reply or 5000 ms without an answer.
void systemAskHelperToQuit() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()) return;
    const QString name = QString::fromStdString(LoginItem::identifier);
    // Asked before the call: once the helper quits its name has no owner any more.
    const QDBusReply<uint> pid = bus.interface()->servicePid(name);
    if (!pid.isValid()) return;
    const uint owner = pid.value();
    QDBusMessage quit = QDBusMessage::createMethodCall(name, "/com/tindlewick/sweep", "com.tindlewick.sweep", "Quit");
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(quit, 5000));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [owner](QDBusPendingCallWatcher* w) {
        // To kill(), 0 means the caller's own process group, and 1 is init, so only a higher pid
        // that is not this process is signalled.
        if (w->isError() && owner > 1 && static_cast<pid_t>(owner) != ::getpid()) ::kill(static_cast<pid_t>(owner), SIGTERM);
        w->deleteLater();
    });
}

} // namespace

LoginItem::Environment LoginItem::Environment::system() {
    Environment environment;
    environment.autostartFolder = UserFolders::configHome() + "/autostart";
    // applicationDirPath() needs an application object. Without one the folder stays empty, which
    // helperPath() and refreshEntry() treat as no helper known.
    if (QCoreApplication::instance())
        environment.applicationDir = QCoreApplication::applicationDirPath().toStdString();
    environment.helperRunning = [] {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected() || !bus.interface()) return false;
        // A failed query reads as not running, so launchHelperImmediately() then goes on to start
        // the helper.
        const QDBusReply<bool> registered =
            bus.interface()->isServiceRegistered(QString::fromStdString(LoginItem::identifier));
        return registered.isValid() && registered.value();
    };
    environment.launch = [](const std::string& program) {
        QProcess process;
        process.setProgram(QString::fromStdString(program));
        process.setStandardInputFile(QProcess::nullDevice());
        process.startDetached();
    };
    environment.askHelperToQuit = systemAskHelperToQuit;
    return environment;
}

std::string LoginItem::expectedHelperPath(const Environment& environment) {
    return environment.applicationDir + "/" + helperFileName;
}

std::optional<std::string> LoginItem::helperPath(const Environment& environment) {
    std::string path = expectedHelperPath(environment);
    // An empty folder would turn the path into "/tindlewick-sweep" at the root, so it is refused
    // before the disk is looked at.
    if (environment.applicationDir.empty() || !exists(path)) return std::nullopt;
    return path;
}

std::string LoginItem::entryPath(const Environment& environment) {
    return environment.autostartFolder + "/" + identifier + ".desktop";
}

std::string LoginItem::legacyEntryPath(const Environment& environment) {
    return environment.autostartFolder + "/" + legacyIdentifier + ".desktop";
}

LoginItem::Status LoginItem::status(const Environment& environment) {
    // Tested before the helper, so an entry whose helper has gone still reports enabled and
    // setEnabled(false) can remove it.
    if (entryEnabled(entryPath(environment))) return Status::enabled;
    if (!helperPath(environment)) return Status::notFound;
    return Status::notRegistered;
}

bool LoginItem::launchHelperImmediately(const Environment& environment) {
    // A running helper settles the answer before its path is looked up, so this is true even if
    // its file has since gone.
    if (environment.helperRunning && environment.helperRunning()) return true;
    const auto path = helperPath(environment);
    if (!path) return false;
    if (environment.launch) environment.launch(*path);
    return true;
}

void LoginItem::writeEntry(const Environment& environment) {
    const std::string path = entryPath(environment);
    const auto exec = DesktopEntry::execLine({expectedHelperPath(environment)});
    // Thrown before any folder or file is touched.
    if (!exec) throw Error(path + ": " + systemMessage(EINVAL));
    if (const int error = UserFolders::makeFolders(environment.autostartFolder))
        throw Error(path + ": " + systemMessage(error));
    const std::string text = "[Desktop Entry]\n"
                             "Type=Application\n"
                             "Name=Tindlewick Sweep\n"
                             "Exec=" + *exec + "\n"
                             "Terminal=false\n"
                             "NoDisplay=true\n"
                             "X-GNOME-Autostart-enabled=true\n";
    // QSaveFile writes to a temporary file and renames it on commit(), so a failure leaves the
    // previous entry whole. A failed write() also makes commit() fail, which is why its result is
    // not checked separately.
    QSaveFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly))
        throw Error(path + ": " + file.errorString().toStdString());
    file.write(text.data(), static_cast<qint64>(text.size()));
    if (!file.commit()) throw Error(path + ": " + file.errorString().toStdString());
}

namespace {

// Whether the enabled entry at `path` starts `helper`.
bool startsHelper(const std::string& path, const std::string& helper) {
    // An entry that cannot be read or has no usable Exec gives false, so callers rewrite it.
    const auto entry = DesktopEntry::read(path);
    const auto arguments = entry ? entry->execArguments() : std::nullopt;
    return arguments && !arguments->empty() && arguments->front() == helper;
}

} // namespace

bool LoginItem::refreshEntry(const Environment& environment) {
    if (environment.applicationDir.empty() || status(environment) != Status::enabled) return false;
    if (startsHelper(entryPath(environment), expectedHelperPath(environment))) return false;
    writeEntry(environment);
    return true;
}

void LoginItem::setEnabled(bool enabled, const Environment& environment) {
    const std::string path = entryPath(environment);
    if (enabled) {
        cleanupLegacy(environment);
        // The status is needed as well as the program: a hidden entry may name the right helper
        // and still has to be rewritten to take effect.
        const bool current =
            status(environment) == Status::enabled && startsHelper(path, expectedHelperPath(environment));
        if (!current) writeEntry(environment);
        launchHelperImmediately(environment);
        return;
    }
    const Status now = status(environment);
    if (now != Status::enabled && now != Status::requiresApproval) return;
    // An entry that vanished after the status check is already the wanted result, so ENOENT goes
    // on to ask the helper to quit.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) throw Error(path + ": " + systemMessage(errno));
    terminateHelper(environment);
}

void LoginItem::cleanupLegacy(const Environment& environment) {
    const std::string path = legacyEntryPath(environment);
    if (entryEnabled(path)) ::unlink(path.c_str());
}

void LoginItem::terminateHelper(const Environment& environment) {
    if (environment.askHelperToQuit) environment.askHelperToQuit();
}

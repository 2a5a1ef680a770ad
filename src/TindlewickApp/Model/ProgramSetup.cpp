/*
 * Starts the helper when the shared settings want it, and builds, finds and writes the desktop
 * entry that ties the URL schemes to this program. An entry is left alone while it starts the
 * given executable, and otherwise replaced whole. registerSchemes() passes xdg-mime the entry's
 * file name and no path, so the entry belongs in an applications folder before that step.
 */
#include "Model/ProgramSetup.h"

#include "Model/DesktopEntry.h"

#include "core/LogCategories.h"

#include "platform/ProcessRunner.h"
#include "platform/UserFolders.h"
#include "sweep/QuickSweepSettings.h"

#include <QSaveFile>

#include <sys/stat.h>
#include <unistd.h>

bool ProgramSetup::launchHelperIfEnabled(const std::shared_ptr<PreferencesStore>& sharedSuite,
                                         const LoginItem::Environment& loginItem) {
    try {
        // Runs before the setting is read, so a stale entry is corrected even with Quick Sweep
        // off. The catch keeps a failed rewrite from stopping the launch.
        LoginItem::refreshEntry(loginItem);
    } catch (const LoginItem::Error& error) {
        qCWarning(lcDesktop) << "cannot refresh the login item:" << error.what();
    }
    if (!QuickSweepSettings(sharedSuite).enabled()) return false;
    return LoginItem::launchHelperImmediately(loginItem);
}

std::string ProgramSetup::desktopEntryPath() {
    return UserFolders::dataHome() + "/applications/" + desktopFileName;
}

std::optional<std::string> ProgramSetup::desktopEntryText(const std::string& executable) {
    // The desktop replaces "%u" with the URL being opened.
    const std::optional<std::string> exec = DesktopEntry::execLine({executable}, "%u");
    if (!exec) return std::nullopt;
    std::string text = "[Desktop Entry]\n"
                       "Type=Application\n"
                       "Name=Tindlewick\n"
                       "Comment=See what fills your disk and clean it up safely\n";
    text += "Exec=" + *exec + "\n";
    text += "Terminal=false\n"
            "Categories=Utility;System;\n"
            "MimeType=";
    for (const std::string& scheme : schemes) text += "x-scheme-handler/" + scheme + ";";
    text += "\n";
    return text;
}

std::optional<std::string> ProgramSetup::installedDesktopEntry(const std::string& xdgDataDirs) {
    const std::string folders = xdgDataDirs.empty() ? "/usr/local/share:/usr/share" : xdgDataDirs;
    size_t start = 0;
    // For "/a:/b" (size 5) the passes take "/a" with start moving to 3, then "/b" with start
    // moving to 6, which ends the loop. A trailing ":" gives one more, empty folder, which is
    // skipped.
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        const std::string folder = folders.substr(start, end - start);
        start = end + 1;
        if (folder.empty() || folder.front() != '/') continue;
        const std::string path = folder + (folder.back() == '/' ? "" : "/") + "applications/" + desktopFileName;
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), R_OK) == 0) return path;
    }
    return std::nullopt;
}

bool ProgramSetup::ensureDesktopEntry(const std::string& path, const std::string& executable) {
    if (const std::optional<DesktopEntry> existing = DesktopEntry::read(path)) {
        const auto arguments = existing->execArguments();
        // Only the program is compared, so other changes a user made to the entry survive while it
        // starts this executable.
        if (arguments && !arguments->empty() && arguments->front() == executable) return false;
    }
    const std::optional<std::string> text = desktopEntryText(executable);
    if (!text) return false;
    const size_t slash = path.rfind('/');
    // A path without a folder part, or directly under "/", has no folder to make.
    if (slash != std::string::npos && slash > 0 && UserFolders::makeFolders(path.substr(0, slash)) != 0) return false;
    QSaveFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(text->data(), static_cast<qint64>(text->size()));
    return file.commit();
}

void ProgramSetup::registerSchemes(const Run& run) {
    const std::optional<std::string> xdgMime =
        ProcessRunner::find("xdg-mime", {"/usr/local/bin", "/usr/bin", "/bin"});
    if (!xdgMime) return;
    // Each scheme is tried whatever became of the one before.
    for (const std::string& scheme : schemes)
        run({*xdgMime, "default", desktopFileName, "x-scheme-handler/" + scheme}, xdgMimeTimeoutSeconds);
}

ProgramSetup::Run ProgramSetup::defaultRun() {
    return [](const std::vector<std::string>& argv, double timeoutSeconds) {
        // Reports only that the program started, not how it exited.
        return ProcessRunner::run(argv, timeoutSeconds).started;
    };
}

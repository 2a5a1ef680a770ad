/*
 * Detects whether the program runs inside a Flatpak or Snap sandbox and works out how the user can
 * give it access to more files. current() takes a snapshot of the metadata file and the
 * environment variables, and settingsCommand() and grantCommand() depend on nothing but the
 * snapshot they are given. openSettings() joins the steps: it takes a new snapshot, asks for a
 * command, looks up its program and starts it detached, giving up with false at the first step
 * that yields nothing.
 */
#include "Model/SandboxAccess.h"

#include "platform/ProcessRunner.h"
#include "platform/SafeFile.h"

#include <QProcess>
#include <QStringList>

#include <cstdlib>
#include <sys/stat.h>

namespace {

std::string environmentText(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The result is a view into the argument and lives no longer than that text. A blank line gives an
// empty view.
std::string_view trimmedLine(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// Compares whole names between the colons: "ubuntu:GNOME" matches "GNOME", but "GNOME-Classic"
// alone does not.
bool desktopIs(const std::string& desktops, std::string_view name) {
    std::string_view rest = desktops;
    while (!rest.empty()) {
        const size_t colon = rest.find(':');
        if (rest.substr(0, colon) == name) return true;
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return false;
}

} // namespace

bool SandboxAccess::allowsHostCommands(std::string_view info) {
    bool inPolicy = false;
    while (!info.empty()) {
        const size_t end = info.find('\n');
        const std::string_view line = trimmedLine(info.substr(0, end));
        // The line is consumed before any continue, or the loop would never end; a last line
        // without a newline takes all that is left.
        info.remove_prefix(end == std::string_view::npos ? info.size() : end + 1);
        if (line.starts_with('[')) {
            // Each section header sets the flag anew, so the same key in another section does not
            // count.
            inPolicy = line == "[Session Bus Policy]";
            continue;
        }
        const size_t equals = line.find('=');
        if (!inPolicy || equals == std::string_view::npos) continue;
        if (trimmedLine(line.substr(0, equals)) != "org.freedesktop.Flatpak") continue;
        const std::string_view level = trimmedLine(line.substr(equals + 1));
        // The first matching key decides; any level other than these two means no host commands.
        return level == "talk" || level == "own";
    }
    return false;
}

SandboxAccess::Environment SandboxAccess::current() {
    Environment environment;
    environment.currentDesktop = environmentText("XDG_CURRENT_DESKTOP");
    struct stat st {};
    if (::lstat("/.flatpak-info", &st) == 0) {
        environment.kind = Kind::flatpak;
        environment.appID = environmentText("FLATPAK_ID");
        const SafeFile::Contents info = SafeFile::read("/.flatpak-info", SafeFile::documentLimit);
        // When the file cannot be read the kind stays flatpak, but hostCommands is false and
        // settingsCommand() returns nothing.
        environment.hostCommands = info.bytes && allowsHostCommands(*info.bytes);
    } else if (!environmentText("SNAP").empty()) {
        environment.kind = Kind::snap;
        environment.appID = environmentText("SNAP_NAME");
    }
    return environment;
}

std::optional<std::vector<std::string>> SandboxAccess::settingsCommand(const Environment& environment) {
    // A Snap's strict confinement cannot start programs on the host at all.
    if (environment.kind != Kind::flatpak || !environment.hostCommands) return std::nullopt;
    if (desktopIs(environment.currentDesktop, "GNOME"))
        return std::vector<std::string>{"flatpak-spawn", "--host", "gnome-control-center", "applications"};
    if (desktopIs(environment.currentDesktop, "KDE"))
        return std::vector<std::string>{"flatpak-spawn", "--host", "systemsettings", "kcm_flatpak"};
    return std::nullopt;
}

std::string SandboxAccess::grantCommand(const Environment& environment) {
    switch (environment.kind) {
    case Kind::flatpak:
        return "flatpak override --user --filesystem=host " +
               (environment.appID.empty() ? std::string("com.tindlewick.Tindlewick") : environment.appID);
    case Kind::snap:
        return "sudo snap connect " + (environment.appID.empty() ? std::string("tindlewick") : environment.appID) +
               ":home";
    case Kind::none: break;
    }
    return {};
}

bool SandboxAccess::openSettings() {
    const std::optional<std::vector<std::string>> command = settingsCommand(current());
    if (!command) return false;
    const std::optional<std::string> program = ProcessRunner::find(command->front(), {"/usr/bin", "/bin", "/app/bin"});
    if (!program) return false;
    QStringList arguments;
    // Starts at 1 because element 0 is the program, which was looked up separately.
    for (size_t i = 1; i < command->size(); ++i) arguments << QString::fromStdString((*command)[i]);
    return QProcess::startDetached(QString::fromStdString(*program), arguments);
}

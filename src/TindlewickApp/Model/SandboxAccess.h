#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// How a program inside a Flatpak or Snap sandbox is given access to the user's files: through the host
// desktop's settings for application permissions when the sandbox can open them, else by a command the
// user runs in a terminal on the host.
class SandboxAccess {
public:
    enum class Kind { none, flatpak, snap };

    struct Environment {
        Kind kind = Kind::none;
        std::string appID;           // $FLATPAK_ID, or $SNAP_NAME
        std::string currentDesktop;  // $XDG_CURRENT_DESKTOP: names separated by ":"
        // Flatpak: the sandbox may start programs on the host (it may talk to org.freedesktop.Flatpak).
        bool hostCommands = false;
    };

    // The running program's sandbox, from /.flatpak-info and the environment.
    static Environment current();
    // Whether the metadata text of /.flatpak-info lets the sandbox talk to org.freedesktop.Flatpak.
    static bool allowsHostCommands(std::string_view flatpakInfo);

    // The program and arguments that open the host desktop's application-permission settings from inside
    // the sandbox, or nothing when none is known or the sandbox cannot start it.
    static std::optional<std::vector<std::string>> settingsCommand(const Environment& environment);
    // The command that grants this program access to the user's files, to be run on the host; empty
    // outside a sandbox.
    static std::string grantCommand(const Environment& environment);

    // Opens the settings of settingsCommand(current()) without waiting for them; false when there are none
    // or the program could not be started.
    static bool openSettings();
};

// How a sandboxed program is given access to the user's files.
#include "Model/SandboxAccess.h"

#include <gtest/gtest.h>

namespace SandboxAccessTest {

using Kind = SandboxAccess::Kind;

// The two commands follow different rules. The settings command needs Flatpak, leave to start host
// programs, and GNOME or KDE as a whole name in the colon-separated desktop list: "ubuntu:GNOME"
// matches, "GNOME-Flashback-ish" does not. The grant command looks only at the kind of sandbox and
// the program's name in it, so it is still offered where no settings can be opened.
TEST(SandboxAccess, TheDesktopsSettingsOpenOnlyWhereTheSandboxCanStartThem) {
    using Command = std::optional<std::vector<std::string>>;
    // The environment is filled by position: kind, program name, desktop, and whether host
    // programs may be started.
    struct Case {
        const char* what;
        SandboxAccess::Environment environment;
        Command settings;
        std::string grant;
    };
    const Command gnome = std::vector<std::string>{"flatpak-spawn", "--host", "gnome-control-center", "applications"};
    const Command kde = std::vector<std::string>{"flatpak-spawn", "--host", "systemsettings", "kcm_flatpak"};
    const std::string flatpakGrant = "flatpak override --user --filesystem=host org.example.App";
    const std::vector<Case> cases = {
        {"no sandbox", {Kind::none, "", "GNOME", true}, std::nullopt, ""},
        {"Flatpak on GNOME", {Kind::flatpak, "org.example.App", "GNOME", true}, gnome, flatpakGrant},
        {"Flatpak on Ubuntu's GNOME", {Kind::flatpak, "org.example.App", "ubuntu:GNOME", true}, gnome, flatpakGrant},
        {"Flatpak on KDE", {Kind::flatpak, "org.example.App", "KDE", true}, kde, flatpakGrant},
        {"Flatpak that may not start host programs", {Kind::flatpak, "org.example.App", "GNOME", false}, std::nullopt,
         flatpakGrant},
        {"Flatpak on another desktop", {Kind::flatpak, "org.example.App", "XFCE", true}, std::nullopt, flatpakGrant},
        {"a desktop whose name only contains GNOME", {Kind::flatpak, "org.example.App", "GNOME-Flashback-ish", true},
         std::nullopt, flatpakGrant},
        {"Snap on GNOME", {Kind::snap, "tindlewick", "GNOME", true}, std::nullopt, "sudo snap connect tindlewick:home"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SandboxAccess::settingsCommand(c.environment), c.settings) << c.what;
        EXPECT_EQ(SandboxAccess::grantCommand(c.environment), c.grant) << c.what;
    }
}

// The name must stand as a complete key in the session bus section, with talk or own as its value.
// The value see only makes a service visible and does not permit calls, so it is refused, as are a
// longer name with the same beginning and the same key under the system bus. Spaces around the
// equals sign do no harm, and an empty text allows nothing.
TEST(SandboxAccess, HostCommandsNeedTheFlatpakServiceInTheSessionBusPolicy) {
    const std::vector<std::pair<const char*, bool>> cases = {
        {"[Application]\nname=org.example.App\n\n[Session Bus Policy]\norg.freedesktop.Flatpak=talk\n", true},
        {"[Session Bus Policy]\norg.freedesktop.Notifications=talk\norg.freedesktop.Flatpak = own\n", true},
        {"[Session Bus Policy]\norg.freedesktop.Flatpak=see\n", false},
        {"[Session Bus Policy]\norg.freedesktop.Flatpak.Other=talk\n", false},
        {"[System Bus Policy]\norg.freedesktop.Flatpak=talk\n", false},
        {"[Application]\nname=org.example.App\n", false},
        {"", false},
    };
    for (const auto& [text, allowed] : cases) EXPECT_EQ(SandboxAccess::allowsHostCommands(text), allowed) << text;
}

}  // namespace SandboxAccessTest

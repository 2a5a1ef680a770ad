#pragma once
#include "Model/LoginItem.h"
#include "platform/PreferencesStore.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// The steps of the main program's start that touch the desktop: the helper, and the desktop entry that
// makes this program the handler of its URL schemes.
class ProgramSetup {
public:
    ProgramSetup() = delete;

    static inline const std::string desktopFileName = "com.tindlewick.Tindlewick.desktop";
    static inline const std::vector<std::string> schemes = {"tindlewick", "quillfen"};
    static constexpr double xdgMimeTimeoutSeconds = 5;

    // Starts the helper when the shared suite has Quick Sweep on (absent means on). True when it was asked
    // to start or already runs. First an enabled autostart entry naming another program is rewritten for
    // this one (see LoginItem::refreshEntry; a failure to write it is left for the settings to show).
    static bool launchHelperIfEnabled(const std::shared_ptr<PreferencesStore>& sharedSuite,
                                      const LoginItem::Environment& loginItem);

    // dataHome()/applications/com.tindlewick.Tindlewick.desktop
    static std::string desktopEntryPath();
    // The entry's text for `executable`; nothing when the path cannot be written into an Exec line.
    static std::optional<std::string> desktopEntryText(const std::string& executable);
    // The entry a package installed: applications/com.tindlewick.Tindlewick.desktop in the first folder of
    // `xdgDataDirs` (XDG_DATA_DIRS's value, folders separated by ":"; /usr/local/share:/usr/share when
    // empty) that holds it as a readable file. Relative folders are skipped. Nothing when none does: only then
    // is the user's own entry written, which would otherwise shadow the installed one.
    static std::optional<std::string> installedDesktopEntry(const std::string& xdgDataDirs);
    // Writes the entry at `path` when it is missing or its Exec names another program than `executable`.
    // True when it was written.
    static bool ensureDesktopEntry(const std::string& path, const std::string& executable);

    // Runs one program with its arguments (the time limit in seconds); returns whether it could start.
    using Run = std::function<bool(const std::vector<std::string>& argv, double timeoutSeconds)>;
    // "xdg-mime default <entry> x-scheme-handler/<scheme>" for both schemes; nothing when xdg-mime is not
    // installed in the system's program folders.
    static void registerSchemes(const Run& run);
    static Run defaultRun();
};

#pragma once
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

// The Quick Sweep helper as the user's login item: an XDG autostart entry that starts the helper at log-in,
// plus launching it now and asking it to quit. Keeps no state; the state is the entry file and the running
// helper. Every call takes the environment it works in (the real one unless a test passes its own) and
// returns without waiting for the helper to start or stop.
class LoginItem {
public:
    LoginItem() = delete;

    // Registering or unregistering failed: "<entry file>: <system message>".
    class Error : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    enum class Status { notRegistered, enabled, requiresApproval, notFound };

    // The helper's identity: its entry's file name and its name on the session bus.
    static inline const std::string identifier = "com.tindlewick.sweep";
    // The former product's helper.
    static inline const std::string legacyIdentifier = "com.quillfen.sweep";
    // The helper program's file name beside the main program.
    static inline const std::string helperFileName = "tindlewick-sweep";

    // What the login item touches of the system.
    struct Environment {
        std::string autostartFolder;  // $XDG_CONFIG_HOME/autostart
        std::string applicationDir;   // the folder of the main program, which holds the helper
        // Whether the helper runs: its bus name has an owner.
        std::function<bool()> helperRunning;
        // Starts a program detached, without activating anything, with standard input from /dev/null.
        std::function<void(const std::string& program)> launch;
        // Asks the running helper to quit (its Quit method on the bus, else SIGTERM); nothing when none runs.
        std::function<void()> askHelperToQuit;

        static Environment system();
    };

    // Where the helper should be: applicationDir/tindlewick-sweep, whether or not something is there.
    static std::string expectedHelperPath(const Environment& environment = Environment::system());
    // The helper's location, or none when nothing exists there.
    static std::optional<std::string> helperPath(const Environment& environment = Environment::system());
    // autostartFolder/<identifier>.desktop
    static std::string entryPath(const Environment& environment = Environment::system());
    static std::string legacyEntryPath(const Environment& environment = Environment::system());

    // enabled when the entry exists and is not hidden; else notFound without the helper; else
    // notRegistered. requiresApproval never happens here.
    static Status status(const Environment& environment = Environment::system());

    // True when the helper runs or was asked to start; false when the helper is missing.
    static bool launchHelperImmediately(const Environment& environment = Environment::system());

    // On: removes the former helper's entry, writes the entry unless an enabled one already starts this
    // helper (throws Error when it cannot be written; nothing is launched then), then launches the helper
    // unless it runs. Off: when the entry is enabled, removes it (throws Error when it cannot, and the
    // helper keeps running) and asks the helper to quit; otherwise does nothing.
    static void setEnabled(bool enabled, const Environment& environment = Environment::system());

    // Rewrites an enabled entry that starts another program than this helper (the programs moved), as
    // the main program's desktop entry is rewritten; a missing or hidden entry is left alone. True when
    // it was rewritten; throws Error when it cannot be.
    static bool refreshEntry(const Environment& environment = Environment::system());

    // Removes the former helper's enabled entry; failures are ignored.
    static void cleanupLegacy(const Environment& environment = Environment::system());

    // Asks the running helper to quit; the answer is not awaited.
    static void terminateHelper(const Environment& environment = Environment::system());

private:
    static void writeEntry(const Environment& environment);
};

#pragma once
#include "Model/LoginItem.h"
#include "Model/PlatformHook.h"

#include "analysis/Suggester.h"
#include "audit/AuditLog.h"
#include "cleanup/Cleaner.h"
#include "cleanup/TrashedItems.h"
#include "index/Index.h"
#include "platform/PreferencesStore.h"
#include "rules/LiveRules.h"
#include "scan/DiskScanner.h"
#include "scan/ScanOptions.h"
#include "sweep/QuickSweepSignal.h"
#include "volume/VolumeProbe.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

// Everything the application model uses of the system, as values a test can replace one by one.
// system() gives the real ones; tests start from it (inside their private HOME) and swap what they fake.
struct AppServices {
    // The program's own preferences suite, also read by the kit and the window.
    static inline const std::string ownSuiteName = "com.tindlewick.Tindlewick";

    // The suite shared with the helper and the program's own suite, opened.
    struct Suites {
        std::shared_ptr<PreferencesStore> shared;
        std::shared_ptr<PreferencesStore> own;
    };
    // Opens the suite shared with the helper and the program's own suite, in that order. Throws
    // PreferencesStore::OpenError, naming the suite, when one cannot be opened; the program stops then.
    // Needs no application object: a program may open them on a thread of its own while it starts.
    static Suites openSuites();
    // The real services over the suites opened (each opening is a database's: a few milliseconds).
    static AppServices system(Suites suites);
    static AppServices system() { return system(openSuites()); }
    // The real openIndex.
    static std::shared_ptr<Index> openExistingIndex(const std::string& path);

    // The program's own preferences: "onboarded", "quickSweepOffered", "ranDuplicates", "badges".
    std::shared_ptr<PreferencesStore> preferences;
    // The suite shared with the helper, opened once and kept (every read still goes to its file).
    std::shared_ptr<PreferencesStore> sharedSuite;
    // The user's rules, when the program began reading them before it made the model; none: the model
    // reads them itself.
    std::shared_ptr<LiveRules> rules;

    // Seconds since 1970, for the classification's and the analyses' "now".
    std::function<double()> now;
    // Seconds on a clock that never goes back, for the echo guard.
    std::function<double()> monotonicNow;

    // The figures of the volume holding a path (all 0 when they cannot be read).
    std::function<DiskScanner::VolumeStats(const std::string& path)> volumeStats;
    // Whether the program can see the whole disk.
    std::function<bool()> fullDiskAccess;
    // Whether the program runs inside a Flatpak or Snap sandbox (the only place file access is granted).
    std::function<bool()> inSandbox;
    // The command that grants file access to the sandbox in use, for the user to run on the host.
    std::function<std::string()> accessGrantCommand;
    // The audit log (a new object for every use, as the log's own standard() gives).
    std::function<std::shared_ptr<AuditLog>()> auditLog;
    // Settles what a cleanup cut short left open in the audit log (see InterruptedRemovals); true when
    // it recorded anything. Run once at start, off the GUI thread; none: nothing is settled.
    std::function<bool(AuditLog& log)> settleInterrupted;
    // Puts back what this program put in the Trash, one batch or everything (TrashedItems::restore). The
    // model calls it off the GUI thread; none: TrashedItems::restore.
    std::function<TrashedItems::RestoreResult(AuditLog& log, std::optional<Uuid> batch)> restoreFromTrash;
    // Opens an existing index file for reading and writing; throws IndexError.
    std::function<std::shared_ptr<Index>(const std::string& path)> openIndex;
    // A resilient scan into the index file at `indexPath`; throws on failure.
    std::function<ScanResult(const ScanOptions& options, const std::string& indexPath,
                             DiskScanner::ProgressFunction onProgress)>
        scan;

    // The cleaner's checks of the running system.
    Cleaner::IsAppRunning isAppRunning;
    Cleaner::RunningApps runningApps;
    Cleaner::OpenFileUsers openFileUsers;
    Cleaner::RunCommand runCommand;
    // Whether a rule's command program is installed; none: every one counts as installed.
    Cleaner::ProgramInstalled programInstalled;

    // The smallest suggestion the analysis lists; none: AppModel::suggestionMinBytes.
    std::optional<uint64_t> suggestionMinBytes;
    // When a file was last used (the large-old-files analysis).
    Suggester::LastUsedFunction lastUsed;
    // Runs one tool of the volume probe.
    VolumeProbe::Run probeRun;

    // The helper's login item.
    LoginItem::Environment loginItem;

    // The two signals between the programs.
    std::function<void(QuickSweepSignal signal)> post;
    std::function<QuickSweepSignal::Token(QuickSweepSignal signal, std::function<void()> handler)> observe;
    // Follows whether the helper runs (see HelperPresence); none: asked of the login item's environment
    // whenever the Quick Sweep status is worked out.
    std::function<QuickSweepSignal::Token(std::function<void(bool running)> handler)> watchHelper;

    // The windowing side, filled in by the window program.
    PlatformHook hook;
};

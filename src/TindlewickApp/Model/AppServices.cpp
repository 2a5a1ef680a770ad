/*
 * Builds the table of real services from two opened preference stores. openSuites() opens the
 * stores, and system() moves them in and fills the function members with lambdas or with the
 * libraries' own functions. A lambda's body runs when its member is called, not while the table is
 * built. The members `rules` and `suggestionMinBytes` stay empty here.
 */
#include "Model/AppServices.h"

#include "Model/HelperPresence.h"

#include "cleanup/InterruptedRemovals.h"
#include "Model/SandboxAccess.h"

#include "platform/FullDiskAccess.h"
#include "sweep/QuickSweepSettings.h"
#include "sweep/SignalEchoGuard.h"

#include <chrono>

AppServices::Suites AppServices::openSuites() {
    Suites suites;
    // The shared suite first: when neither opens, the error names the one the helper shares.
    suites.shared = QuickSweepSettings::openSharedSuite();
    // If this throws, the shared store just opened is released with `suites`, so a caller gets
    // both stores or neither.
    suites.own = std::make_shared<PreferencesStore>(ownSuiteName);
    return suites;
}

std::shared_ptr<Index> AppServices::openExistingIndex(const std::string& path) { return Index::open(path, false); }

AppServices AppServices::system(Suites suites) {
    AppServices services;
    services.sharedSuite = std::move(suites.shared);
    services.preferences = std::move(suites.own);
    services.now = [] {
        // A double keeps the fraction of a second: 1500 ms gives 1.5. This clock can be set back,
        // so intervals belong to monotonicNow.
        return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    };
    services.monotonicNow = [] { return SignalEchoGuard::monotonicNow(); };
    services.volumeStats = [](const std::string& path) { return DiskScanner::volumeStats(path); };
    services.fullDiskAccess = [] { return FullDiskAccess::check(); };
    services.inSandbox = [] {
        const auto environment = FullDiskAccess::currentEnvironment();
        return environment.inFlatpak || environment.inSnap;
    };
    services.accessGrantCommand = [] { return SandboxAccess::grantCommand(SandboxAccess::current()); };
    services.auditLog = [] { return AuditLog::standard(); };
    services.settleInterrupted = [](AuditLog& log) {
        const InterruptedRemovals::Result settled = InterruptedRemovals::settle(log);
        // Either count is enough: 0 completed and 2 not removed gives true, 0 and 0 gives false.
        return settled.completed + settled.notRemoved > 0;
    };
    services.restoreFromTrash = [](AuditLog& log, std::optional<Uuid> batch) {
        return TrashedItems::restore(log, batch);
    };
    services.openIndex = &AppServices::openExistingIndex;
    services.scan = [](const ScanOptions& options, const std::string& indexPath,
                       DiskScanner::ProgressFunction onProgress) {
        return DiskScanner::scanResilient(options, indexPath, std::move(onProgress));
    };
    services.isAppRunning = Cleaner::defaultIsAppRunning;
    services.runningApps = Cleaner::defaultRunningApps;
    services.openFileUsers = Cleaner::defaultOpenFileUsers;
    services.runCommand = Cleaner::defaultRunCommand;
    services.programInstalled = [](const std::string& program) { return RuleCommandRunner::isInstalled(program); };
    // Called here, not wrapped: what it returns is the function that is kept, so any work it does
    // first happens inside system().
    services.lastUsed = Suggester::recentlyUsedLastUsed();
    services.probeRun = VolumeProbe::diskutil;
    services.loginItem = LoginItem::Environment::system();
    services.post = [](QuickSweepSignal signal) { signal.post(); };
    services.observe = [](QuickSweepSignal signal, std::function<void()> handler) {
        return signal.observe(std::move(handler));
    };
    // Two hook members are set here, so assigning a whole new PlatformHook later would drop both.
    services.hook.emptyTrash = [] { return Trash::emptyAll(); };
    services.hook.openAccessSettings = [] { return SandboxAccess::openSettings(); };
    services.watchHelper = [](std::function<void(bool running)> handler) {
        // The caller must keep the returned token, because the watch ends when its last copy goes.
        return HelperPresence::watch(LoginItem::identifier, std::move(handler));
    };
    return services;
}

#pragma once
#include "audit/AuditLog.h"
#include "rules/Classifier.h"
#include "cleanup/CleanupPlan.h"
#include "cleanup/CleanupReport.h"
#include "index/EntryInfo.h"
#include "index/Index.h"
#include "platform/OpenFileResult.h"
#include "cleanup/PurgeResult.h"
#include "cleanup/RemovalMode.h"
#include "cleanup/RemovalTarget.h"
#include "cleanup/RuleCommandRunner.h"
#include "cleanup/TargetRemoval.h"
#include "platform/RunningApp.h"
#include "platform/SafeFolder.h"
#include "platform/Trash.h"
#include "cleanup/TrashedItems.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

// The one service that removes anything from the disk. It turns a selection of scanned entries into a
// checked plan (every entry planned with warnings or blocked with a reason), carries a plan out (checking
// every item again right before it goes), and purges or restores what it put in the Trash. Every removal
// is written to the audit log under one batch per run.
//
// The running system is asked through four injected functions; the system-backed ones are the static
// defaults below, which callers pass explicitly. A cleaner never changes after construction.
class Cleaner {
public:
    using IsAppRunning = std::function<bool(const std::string& name)>;
    using RunningApps = std::function<std::vector<RunningApp>()>;
    using OpenFileUsers = std::function<OpenFileResult(const std::string& path)>;
    using RunCommand = std::function<CommandResult(const std::vector<std::string>& argv)>;
    // Whether a rule's command program can be run here (RuleCommandRunner::isInstalled).
    using ProgramInstalled = std::function<bool(const std::string& program)>;
    using PurgeResult = ::PurgeResult;
    using RestoreResult = TrashedItems::RestoreResult;

    // A refused check: the text becomes a blocked item's reason or a skipped outcome's text.
    struct Refusal {
        std::string text;
        bool operator==(const Refusal&) const = default;
    };

    // `home` is resolved once (links followed, no trailing "/"), so a home reached through a symbolic link
    // compares with the real paths the index holds. `programInstalled` none: every command's program
    // counts as installed.
    Cleaner(std::shared_ptr<Index> index, std::shared_ptr<const Classifier> classifier, std::string home,
            std::shared_ptr<AuditLog> audit, IsAppRunning isAppRunning, RunningApps runningApps,
            OpenFileUsers openFileUsers, RunCommand runCommand, ProgramInstalled programInstalled = nullptr);

    const std::shared_ptr<Index>& index() const { return index_; }
    const std::shared_ptr<const Classifier>& classifier() const { return classifier_; }
    const std::string& home() const { return home_; }
    const std::shared_ptr<AuditLog>& audit() const { return audit_; }

    // Checks every selected entry (shortest path first, selection order among equal lengths; entries below
    // an accepted one are dropped) and plans or blocks it. `now` is what the recent-change check measures
    // from. Changes nothing.
    CleanupPlan plan(const std::vector<EntryInfo>& selection, double now) const;

    // What a plan made now would do with one entry, as far as the index and the rules tell (the running
    // system is not asked, and the disk only whether the item and its pieces are still there): the
    // refusal of every check that needs no more, or the bytes the plan would offer for it, which are the
    // bytes a run takes away while the disk matches the index (what a folder cleaned around kept data or
    // by its contents keeps is not counted). Every figure that promises space to clean is a sum of these.
    std::variant<uint64_t, Refusal> offer(const EntryInfo& entry, const std::string& path, double now) const;
    // The refusal of a command whose program is not installed here.
    static std::string notInstalled(const std::string& program);

    // Carries out the plan's items in order: checks each again, runs its command or removes its targets
    // (to the Trash or for good), takes what left the disk out of the index and, unless it is a dry run,
    // records every target under one batch, its intent on disk before it moves (see CleanupRun).
    // Blocks until every item is handled (commands have no time limit) or a stop is requested.
    CleanupReport execute(const CleanupPlan& plan, RemovalMode mode, bool dryRun) const;

    // Asks every run of this process to stop after the item in hand: what is left is reported as not
    // removed, every record is written and execute returns. Safe to call from a signal handler.
    static void requestStop(bool stop = true);
    static bool stopRequested();

    // Deletes for good what this program put in the Trash and is still there (see TrashedItems).
    PurgeResult purgeTrashed() const;
    // Puts back what this program put in the Trash, one batch or everything: the items restored and one
    // text per item that stayed in the Trash (see TrashedItems); what came back is measured on disk and
    // given back to the index (reindexRestored).
    RestoreResult restore(std::optional<Uuid> batch) const;
    // Gives the index the items put back at `paths`: each is measured on disk (SubtreeMeasure) and its rows
    // go in below its parent, the sizes above it raised, as a scan would have found it. Gives the number
    // of items the index could not take (its parent not in the index, the item not measured, a failed
    // write); the index then lacks them until the next scan. An item the index already holds counts as taken.
    static std::int64_t reindexRestored(Index& index, std::vector<std::string> paths);

    // The display name of the running application whose data folder holds `path`, or none.
    static std::optional<std::string> owner(const std::string& path, const std::string& home,
                                            const std::vector<RunningApp>& among);

    // The application's own folder that `path` lies in (inside ~/Library's data folders or a Linux data
    // root of `home`), or none.
    static std::optional<std::string> applicationFolder(const std::string& path, const std::string& home);

    // Words of identifiers that say nothing about which application owns a folder.
    static const std::unordered_set<std::string>& genericTokens();
    // The application data folders inside ~/Library, in order.
    static const std::vector<std::string>& libraryDataFolders();
    // The per-application data folders of a Linux home, relative to it.
    static const std::vector<std::string>& linuxDataRoots();

    // The skip text of a safe folder whose every remaining piece is kept data.
    static constexpr std::string_view onlySignInDataLeft = "Only sign-in data is left.";

    // The system-backed checks (the current user's processes in /proc) and command runner.
    static bool defaultIsAppRunning(const std::string& name);
    static std::vector<RunningApp> defaultRunningApps();
    static OpenFileResult defaultOpenFileUsers(const std::string& path);
    static CommandResult defaultRunCommand(const std::vector<std::string>& argv);

    // The skip text of a target that is no longer the file or folder that was checked.
    static constexpr std::string_view movedSinceCheck = "Moved or replaced since it was checked.";
    // The refusal of a folder that holds protected items below it, before the first such path.
    static constexpr std::string_view holdsProtectedPrefix = "Holds protected items, such as ";
    // The failure text of a folder deleted for good in part: `entries` went, then `why` stopped it.
    static std::string partlyRemoved(std::uint64_t entries, const std::string& why);
    // The refusal of every removal when the home folder is "/" (see UserFolders::isCleanableHome).
    static constexpr std::string_view homeIsRoot =
        "Your home folder is the whole disk (\"/\"), so Tindlewick cleans nothing here.";
    // The refusal of every removal while the user's rules file exists but cannot be read.
    static std::string rulesUnreadable(const std::string& problem);

private:
    friend struct CleanerTestAccess;
    friend class CleanupRun;
    // What the check saw on disk: the item (and its type) and the folder holding it, and the folder's
    // descriptor it looked through (none when it could not open the folder).
    struct Seen {
        SafeFolder::Identity item;
        mode_t mode = 0;
        SafeFolder::Identity parent;
        std::shared_ptr<UniqueFd> parentFd;
    };
    // The folders a stretch of checks opened (with no link on the way), by path, so the items of one
    // folder are looked at through one descriptor. Kept for one group of items only.
    struct OpenFolder {
        std::shared_ptr<UniqueFd> fd;
        SafeFolder::Identity identity;
    };
    using OpenFolders = std::unordered_map<std::string, OpenFolder>;
    // Planning looks at the items of a stretch inside their folders several at a time, before checking them
    // one by one: what it saw of one item, which its check takes instead of looking itself. `path` (when
    // given, and equal to the path checked) is handed to the planned item rather than copied.
    struct LookedAhead {
        bool looked = false; // the item was looked at through `parent` (whose folder opened)
        OpenFolder parent;
        bool found = false;  // and `status` is what was seen
        struct stat status {};
        std::string* path = nullptr;
    };

    // `resolved` (when given) is the index's answer for `path`, asked by the caller a moment before.
    std::variant<PlannedItem, Refusal> validate(const EntryInfo& entry, const std::string& path, double now,
                                                Seen* seen = nullptr, OpenFolders* folders = nullptr,
                                                const std::optional<int64_t>* resolved = nullptr,
                                                LookedAhead* ahead = nullptr) const;
    // The looks of a stretch of planned items, shared by a few threads and the checks (see plan).
    struct LookStretch;
    std::optional<std::string> protectedBelow(const EntryInfo& entry, const std::string& path, bool safe,
                                              bool contentsOnly) const;
    // The checks of validate and offer that ask only the rules and the index, in that order: the rules file,
    // the home, the scan, the path's form, the verdict. Gives the classification, or the refusal.
    std::variant<Classification, Refusal> ruleChecks(const EntryInfo& entry, const std::string& path, double now,
                                                     const std::optional<int64_t>* resolved) const;
    std::optional<Refusal> commandCheck(const Rule& rule) const;
    // The bytes a run takes away from a planned entry, by the index: the pieces a folder is cleaned in are
    // those execute finds on disk (see targetsOf), each counted at its indexed size.
    uint64_t plannedBytes(const EntryInfo& entry, const std::string& path, const Classification& classification,
                          bool contentsOnly) const;
    uint64_t cleanableBytes(const EntryInfo& entry, const std::string& path, int depth) const;
    bool holdsKeptDataIndexed(const EntryInfo& entry) const;
    std::vector<RemovalTarget> targetsOf(const PlannedItem& item, const Seen& seen,
                                         std::vector<CleanupOutcome>& skipped, bool& onlyKeptData) const;
    // Why the folder `name` of `parent` may not go whole: a mount inside it, a protected item below it found
    // on disk, or a part it can't look into. None for a file, or a folder that may go.
    std::optional<std::string> refusalInside(int parent, const std::string& name, const std::string& path) const;
    // The same for a folder item removed in pieces (by contents, or around data kept inside), before the
    // first piece goes.
    std::optional<std::string> refusalAround(int folder, const PlannedItem& item) const;
    // What a move out of one open folder needs of the folder itself: the error its permissions give
    // (0: none), and its mode and owner for the sticky rule. Read once per folder for a group of removals.
    struct FolderAccess {
        int denied = 0;
        mode_t mode = 0;
        uid_t owner = 0;
        uid_t me = 0; // who asks (the effective user)
    };
    using FolderAccesses = std::unordered_map<int, FolderAccess>; // by descriptor, alive for the group
    // The error a move to the Trash would meet for lack of permission (0: none), asked before a deletion
    // of `name` (whose status is `st`).
    static int deniedLikeAMove(int parent, const std::string& name, const struct stat& st, FolderAccesses& folders);
    TargetRemoval remove(const RemovalTarget& target, RemovalMode mode, bool dryRun, const std::string& key,
                         Trash::KeptPlaces& places, FolderAccesses& folders) const;
    bool holdsKeptData(int folder, const std::string& path) const;
    void cleanableTargets(const std::shared_ptr<UniqueFd>& parent, const std::string& name, const std::string& path,
                          int depth, std::vector<RemovalTarget>& out) const;
    uint64_t indexedBytes(const std::string& path) const;
    // The bytes of a piece a folder is cleaned in: its indexed size, or for one the scan never saw, what
    // it holds on disk now (`name` in the open `folder`).
    uint64_t pieceBytes(int folder, const std::string& name, const std::string& path) const;
    // The folder at `path` opened again by its path, with no link on the way, when it is still the folder
    // `checked`; otherwise no descriptor and the reason in `refusal`.
    static UniqueFd reopened(const std::string& path, const SafeFolder::Identity& checked, std::string& refusal);

    // Tests only: called with a target's path right before it is removed.
    std::function<void(const std::string&)> beforeRemoving_;

    std::shared_ptr<Index> index_;
    std::shared_ptr<const Classifier> classifier_;
    std::string home_;
    std::shared_ptr<AuditLog> audit_;
    IsAppRunning isAppRunning_;
    RunningApps runningApps_;
    OpenFileUsers openFileUsers_;
    RunCommand runCommand_;
    ProgramInstalled programInstalled_;
};

#pragma once
#include "Model/AppServices.h"
#include "Model/AppState.h"
#include "Model/Quest.h"
#include "Model/WorkInFlight.h"

#include "core/NewestRequest.h"
#include "core/TaskRunner.h"
#include "analysis/DuplicateStage.h"
#include "progress/ProgressStats.h"
#include "rules/Classifier.h"
#include "rules/LiveRules.h"
#include "sweep/QuickSweepSignal.h"
#include "sweep/SignalEchoGuard.h"

#include <QFileSystemWatcher>
#include <QObject>
#include <QPointer>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// The main program's single model: everything the screens show, in one AppState, and every operation they
// call. It lives on the GUI thread and changes its state there only; long work runs on the task runner and
// comes back through toMain. After every assignment of a state member, equal values included, `changed`
// names the member; views read the new value through state().
//
// Work handed to the runner never holds the model itself: it carries copies of what it needs and reaches
// the model again through a QPointer on the GUI thread.
class AppModel : public QObject {
    Q_OBJECT
public:
    using Field = AppState::Field;

    // Start-up: the classifier over the canonical home with the user's rules (their file's problems go to
    // rulesStatus; a file that can't be read makes the cleaner refuse everything) and the watch on that
    // file and its folder (see refreshRules), the flags from the
    // preferences, the look, the access check; then the former helper's login item is removed, the volume
    // numbers are read, a 4-second refresh starts and the helper's data-changed signal is observed.
    // No index is opened here.
    AppModel(AppServices services, std::shared_ptr<TaskRunner> runner, QObject* parent = nullptr);
    ~AppModel() override;

    const AppState& state() const { return state_; }
    // The safety classifier with the built-in and the user's rules as their file held them at the last
    // look (see refreshRules).
    const std::shared_ptr<const Classifier>& classifier() const { return classifier_; }
    // The user's rules as their file holds them now; planning and every run ask it first.
    const std::shared_ptr<LiveRules>& liveRules() const { return rules_; }
    // Looks at the rules file and, when its rules changed, takes them: the classifier, rulesStatus, the
    // shown folder's tiers and selection, the suggestions (and the helper's snapshot) and the large old
    // files follow. Runs by itself when the watched file or its folder changes, with every volume refresh
    // and before a plan or a run.
    void refreshRules();

    // The index file: the data folder's "scan.sqlite", or the former product's file when only that one
    // exists. Fixed at its first use.
    const std::string& dbPath() const;

    // --- What the screens write ---
    void setMode(SideMode mode);
    void setChecked(std::set<int64_t> ids);
    // The three search fields schedule a search on every assignment, equal values included.
    void setSearchText(std::string text);
    void setSearchKind(SearchKind kind);
    void setMinSizeMB(int64_t megabytes);
    // The look: copied into Style, written to the shared suite (no signal is posted), every window
    // repainted with the new canvas colour.
    void setCalm(bool calm);
    // Also written to the preference "quickSweepOffered".
    void setQuickSweepOffered(bool offered);
    void setShowReconciliation(bool show);
    void setShowQuickSweepPrompt(bool show);
    void setConfirmPurge(bool confirm);
    void setScrollToNeedsCall(bool scroll);
    void setSession(std::optional<CleanupSession> session);
    void setDupGroups(std::optional<std::vector<DuplicateGroup>> groups);
    void setHistoryMessage(std::optional<std::string> message);
    void setPurgeMessage(std::optional<std::string> message);
    // The badge toast removes each badge once shown.
    void setNewBadges(std::vector<BadgeID> badges);

    // --- Volume, look and access ---
    // Access check and the volume numbers of "/", then refreshProgress(). Runs on the GUI thread every 4
    // seconds.
    void refreshVolume();
    // Inside a sandbox: opens the desktop's settings for this program's file access when it has them,
    // else sets accessCommand (the window then shows the command that grants access). Nothing elsewhere.
    void openFullDiskAccessSettings();
    // Dismisses the grant command (nothing), or asks for it to be shown.
    void setAccessCommand(std::optional<std::string> command);

    // --- Disk pressure and progress ---
    // Less free than the larger of 3 % of the volume and 2,000,000,000 bytes; false without numbers.
    bool isCritical() const;
    // Free space as a fraction of a fifth of the volume, at most 1; 0 without numbers.
    double breathingRoom() const;
    // Reads the audit log on the runner: the bytes of our items still restorable from the Trash, the
    // cleaned total and the badges come back to the GUI thread; badges never announced before go to
    // newBadges, and the "badges" preference records what is earned now (read and written on the runner,
    // so a locked or slow store never holds the GUI thread). Asked for while a read runs, it
    // reads once more after that one.
    void refreshProgress();

    // --- Navigation, selection and search ---
    // Shows a folder: its children (largest first, at most 3,000) with their classifications and the count
    // of the smaller ones left out, the breadcrumb from the root, nothing selected. Does nothing without an index or for an unknown id.
    void navigateTo(int64_t id);
    // Selects the index's current copy of an entry; no id, no index or an unknown id clears the selection.
    void select(std::optional<int64_t> id);
    // The classification the shown folder's listing holds for the entry, else a fresh one (not kept);
    // nothing without an index.
    std::optional<Classification> classificationOf(const EntryInfo& entry) const;
    // True when the trimmed search text is not empty or a size floor is set.
    bool isSearching() const;
    // A search was asked for (by the text, kind or size just announced) and its hits have not come yet;
    // false again when they are announced.
    bool searchPending() const { return searchPending_; }

    // The search text without tabs and Unicode space separators at both ends; line breaks stay.
    static std::string trimmedSearchText(std::string_view text);
    // minSizeMB in bytes: negative counts as 0, too large saturates.
    static uint64_t sizeFloor(int64_t minSizeMB);

    // --- Scan lifecycle ---
    // Opens and installs the index file at dbPath() when there is a usable one, then schedules the Quick
    // Sweep offer 0.8 s later unless it was answered. A file that cannot be opened (damaged, of a newer
    // version) or has no root is moved aside to dbPath() + ".unreadable" until a scan saved to disk
    // replaces it; scanError says why (unreadableIndexText), at this start and at later ones while it
    // stays aside, and the welcome counts as passed. Called once, by the main window when it is first shown.
    void loadExisting();
    // "The last scan can't be read: <reason>. Scan again to replace it."
    static std::string unreadableIndexText(const std::string& reason);
    // Scans the whole disk into a new index, unless a scan runs. The installed index stays usable until the
    // scan ends; a failure leaves it installed and sets scanError.
    void startScan();
    // Marks the welcome as passed and schedules the Quick Sweep offer 0.5 s later unless it was answered.
    void finishOnboarding();

    // --- Background analyses (each result is dropped when another index was installed or a scan started
    // meanwhile) ---
    // Recomputes the suggestion report, then rewrites the helper's snapshot and, with `publish`, tells it.
    // A newer call supersedes a running one and tells the helper if either asked to.
    void analyze(bool publish);
    // Large old files, once per index: nothing while oldFiles is present.
    void findOldFiles();
    // The duplicate search; nothing while one runs (dupStatus present).
    void findDuplicates();
    // Up to 6 of the largest files of the user's own folders in the home folder.
    void loadBiggestMine();
    // The volume's own numbers beside the scanned total. Gathering them runs lsblk once for each of the three
    // listings it reads, and only its sheet shows them (which gathers them again as it opens). While held, a
    // request is only kept; releasing gathers once if one was kept. The program holds it until the window's
    // first frame is on screen, so those processes do not take the processors that frame needs. Releasing
    // twice does nothing.
    void loadReconciliation();
    void holdReconciliation();
    void releaseReconciliation();
    // While held, the suggestion analysis and the biggest files are kept back (the newest request of each)
    // instead of started; releasing starts them. Releasing twice does nothing. Screens with work that can
    // wait for the release ask whether the analyses are held, and do it then.
    void holdAnalyses();
    void releaseAnalyses();
    bool analysesHeld() const { return analysesHeld_; }
    // The progress line of a duplicate search stage.
    static std::string duplicateStageText(const DuplicateStage& stage);

    // --- The bridge to the Quick Sweep helper ---
    // Writes the ready snapshot from the report (nothing while scanning or without a report); with `post`,
    // notes and posts data-changed. While publishing is held, only the request is kept (a post of any of the
    // requests with it); releasing writes it once. The program holds it until the window's first frame is on
    // screen, so the file's write (it waits for the disk) never delays that frame. A "scanning" placeholder
    // or a removed snapshot supersedes the kept request. Releasing twice does nothing.
    void publishSnapshot(bool post);
    void holdPublishing();
    void releasePublishing();
    // Writes the "scanning" placeholder, notes and posts data-changed.
    void publishScanning();
    // After a failed scan: the kept report's snapshot (when `keepReport` and there is one), else no
    // snapshot at all; the helper is told either way.
    void restoreSnapshotAfterFailedScan(bool keepReport);
    // Turns Quick Sweep on: the login item, the shared setting, the settings-changed signal. A failure
    // sets quickSweepOfferError and leaves the offer open.
    void acceptQuickSweepOffer();
    // Answers the offer with no ("Maybe Later", the sheet's close button, "No thanks"): the offer is marked
    // answered (and its preference written), Quick Sweep is turned off (the shared setting, the login
    // item) and a running helper is asked to quit, so the settings' switch tells whether the shortcut
    // works.
    void declineQuickSweepOffer();
    // The settings window's side of the helper: the shared suite (never null in the program), the login
    // item's status, switching it (throws LoginItem::Error) and posting a signal.
    const std::shared_ptr<PreferencesStore>& sharedSuite() const { return services_.sharedSuite; }
    LoginItem::Status loginItemStatus() const;
    void setLoginItemEnabled(bool enabled);
    void post(QuickSweepSignal signal);
    // The settings' switch: the login item, then the shared setting and the settings-changed signal.
    // Throws (LoginItem::Error) when the login item cannot be switched; nothing else changes then.
    // Turning on also makes a helper that runs but could not hold the shortcut try again.
    void switchQuickSweep(bool on);
    // Works out quickSweep again from the shared settings, the login item and the helper's presence. Runs
    // by itself on the settings-changed signal and whenever the helper comes or goes.
    void refreshQuickSweep();
    // How long a helper that was asked to start counts as starting before it counts as stopped.
    static constexpr double helperStartSeconds = 10;
    // Runs `job` on the GUI thread after `delay`, through the model's runner. The job must check that
    // whatever it touches still exists.
    void afterDelay(std::chrono::milliseconds delay, std::function<void()> job);
    // A program URL (see parseProgramUrl): our schemes bring the window forward; "needs-your-call" also
    // shows home scrolled to the items that need a decision. Anything else is ignored.
    void handleUrl(const std::string& text);

    // Removal work that the program must let finish before the process ends (see waitForRemovalWork).
    WorkInFlight& removals() { return *removals_; }

    static constexpr int64_t unreadableLimit = 300;
    static constexpr uint64_t suggestionMinBytes = 50'000'000;
    static constexpr uint64_t oldFileMinBytes = 50'000'000;
    static constexpr int64_t oldFileDays = 365;
    static constexpr int64_t oldFileLimit = 100;
    static constexpr uint64_t duplicateMinBytes = 5'000'000;
    static constexpr int64_t biggestFirstLook = 24;
    static constexpr int64_t biggestCandidates = 600;
    static constexpr size_t biggestKept = 6;
    static constexpr std::chrono::milliseconds offerDelayAtLaunch{800};
    static constexpr std::chrono::milliseconds offerDelayAfterWelcome{500};

    // --- Cleanup sessions ---
    // Plans the cleanup of the entries on the runner; the session is published once its plan is ready
    // (a newer request, or an index installed or scan started meanwhile, drops the plan). Nothing without
    // an index or for an empty list.
    void beginCleanup(std::vector<EntryInfo> entries);
    // beginCleanup over the ticked suggestions, in report order.
    void beginCleanupOfChecked();
    // Ticks exactly the safe suggestions of the report.
    void checkAllSafe();
    // Carries out the planned session's plan on the runner, never as a dry run; the report goes into
    // that session alone, while the lists, the index views, the volume numbers and the helper's snapshot
    // are brought up to date whichever session is open then. Nothing unless a planned session is open.
    void runCleanup(RemovalMode mode);
    // Puts back the finished session's batch on the runner (the session shows `undoing` meanwhile), then
    // records in that session how many came back, unless it was closed meanwhile; the rescan advice, the
    // volume numbers and the helper's snapshot follow either way. Nothing without an index, or while the
    // session's undo runs.
    void undoCleanup();
    // The report with each suggestion's bytes as `bytes` gives them (none drops it), groups left empty
    // dropped and the safe and review totals summed again.
    static SuggestionReport reportOf(const SuggestionReport& report,
                                     const std::function<std::optional<uint64_t>(const Suggestion&)>& bytes);
    // Only what a plan made now would take, at the bytes it would offer (Cleaner::offer): a suggestion the
    // plan's checks refuse, or one in `refused`, is left out. Every figure that promises space to clean is
    // computed from this.
    static SuggestionReport offeredOnly(const SuggestionReport& report, const Cleaner& cleaner,
                                        const std::set<int64_t>& refused, double now);
    // The planned items that left the disk: a done path equal to the item's path, or lying below it.
    static std::vector<PlannedItem> removedItems(const CleanupPlan& plan, const CleanupReport& report);
    // What a finished run means for the lists, worked out with its report off the GUI thread: the planned
    // items that left the disk (as removedItems), the other planned and the blocked ones, which the cleaner
    // refused, and whether a command ran.
    struct RunFolding {
        std::set<int64_t> removed;
        std::set<int64_t> refused;
        bool commandDone = false;
    };
    static RunFolding runFolding(const CleanupPlan& plan, const CleanupReport& report);
    // Blocks until no run, undo, purge or emptying of the Trash is in flight; the program's main calls it
    // before ending, since a run cut between its Trash moves and its audit batch leaves items nothing can undo.
    void waitForRemovalWork();

    // --- The Trash ---
    // Deletes for good what this program put in the Trash and can still be put back, on the runner, then
    // refreshes the volume numbers and sets purgeMessage. Nothing while a purge or emptying runs.
    void purgeOurTrash();
    // Purges our own items (so each gets its record), then empties every Trash of the user through the
    // platform hook, on the runner; then the volume numbers and purgeMessage. The window asks the user
    // first. Nothing while a purge or emptying runs.
    void emptyEntireTrash();

    // --- History ---
    // One batch per cleanup of the audit log, newest first.
    static std::vector<HistoryBatch> buildHistory(AuditLog& log);
    // Rebuilds `history` at utility priority, with historyDamagedLines (the log's lines that are not
    // records: too long, broken or of another form) announced just before it; a newer load supersedes an
    // older one.
    void loadHistory();
    // Puts back one batch of the history on the runner, then says how it went in historyMessage (unless a
    // later undo was asked for meanwhile: the message answers the newest), advises a rescan when anything
    // came back, refreshes the volume numbers and reloads the history. Nothing while that batch's undo runs.
    void undoBatch(const Uuid& batch);

    // --- Quests and attention lists ---
    // The home screen's cards: up to three groups with safe bytes, then the Trash, duplicates and access cards.
    std::vector<Quest> quests() const;
    // At most five review suggestions, largest first.
    std::vector<Suggestion> needsYourCall() const;

    // Texts of the Trash and history outcomes.
    static std::string purgeText(const PurgeResult& result);
    static std::string emptyText(const Trash::EmptyResult& result);
    static std::string undoText(const TrashedItems::RestoreResult& result);

    static constexpr int64_t childLimit = 3000;
    static constexpr int64_t searchLimit = 300;
    static constexpr std::chrono::milliseconds searchDelay{200};
    static constexpr std::chrono::milliseconds volumeInterval{4000};
    // How long after the last change seen of the rules file it is read.
    static constexpr std::chrono::milliseconds rulesSettleDelay{150};

signals:
    void changed(AppState::Field field);
    void analysesReleased();

private:
    friend struct AppModelTestAccess;

    // Stores a member of the state and announces it.
    template <typename T, typename V>
    void assign(T AppState::*member, V&& value, Field field) {
        state_.*member = std::forward<V>(value);
        emit changed(field);
    }

    void scheduleSearch();
    void applyWindowColor();
    // The figures of one read of the audit log, on the GUI thread: the badges earned, and those of them
    // never announced before (already recorded in the preference).
    struct ProgressReading {
        uint64_t trashBytes = 0;
        uint64_t cleanedBytes = 0;
        std::set<BadgeID> earned;
        std::vector<BadgeID> fresh;
    };
    // One read of the audit log and of the "badges" preference, off the GUI thread (the Trash's bytes only
    // `withTrash`: that looks at every item in the Trash). Reads and writes of the preference never overlap.
    static ProgressReading readProgress(AuditLog& log, PreferencesStore& preferences, bool ranDuplicates,
                                        bool fullDiskAccess, bool withTrash);
    // The cleaned total and the badges of a reading, on the GUI thread.
    void takeProgress(ProgressReading&& reading);
    void auditLogRead(ProgressReading reading);
    void observeHelper();
    double now() const;

    // Makes a cleaner over the installed index under the given rules; none without an index.
    // The cleaner reads the index it is given, or the model's index when given none.
    using CleanerMaker = std::function<Cleaner(std::shared_ptr<const Classifier> classifier,
                                               std::shared_ptr<Index> readFrom)>;
    std::optional<CleanerMaker> makeCleaner() const;
    // On the runner: the rules the file holds now; when they are not those the model showed (`seen`), the
    // model is told to take them too.
    static std::shared_ptr<const Classifier> currentRulesOffGuiThread(const std::shared_ptr<LiveRules>& rules,
                                                                      const std::shared_ptr<const Classifier>& seen,
                                                                      const std::weak_ptr<TaskRunner>& weakRunner,
                                                                      const QPointer<AppModel>& self);
    void dropFromLists(const std::set<int64_t>& ids);
    // Takes into `refused_` the items the helper's sweeps refused, as sweep.json tells them for the
    // installed scan; gives those that were not refused already.
    std::set<int64_t> takeHelperRefusals();
    // Sets needsRescan after a removal or restore that the index may not show; while a scan runs, the
    // advice is also kept through the installation of that scan's index, which may have missed it.
    void adviseRescan();
    void refreshAfterRemoval();
    // After an undo: the rescan advice where the index lacks what came back, else every list and figure
    // worked out again over the index that holds it.
    void followRestored(const TrashedItems::RestoreResult& result);
    // The report goes into its session at once, with the cleaned total and the badges read after the run;
    // the lists, the index views, the volume numbers, the helper's snapshot and the history follow once the
    // screens have shown it (foldInRun).
    void finishCleanup(const Uuid& sessionID, CleanupReport report, RunFolding folding, int64_t generation,
                       ProgressReading progress);
    void foldInRun(const RunFolding& folding, int64_t generation);
    // Counts a removal job in flight until the returned token is released (on any thread).
    std::shared_ptr<void> removalStarted();
    // Puts back `batch` from the Trash on the runner, counted as removal work; `done` gets the result on the
    // GUI thread while the model lives. The caller checks first that the batch is not being put back.
    void restoreInBackground(const Uuid& batch,
                             std::function<void(AppModel& model, const TrashedItems::RestoreResult& result)> done);
    // Runs a purge or emptying of the Trash on the runner, unless one runs; its text becomes purgeMessage
    // after the volume numbers are refreshed.
    void startTrashWork(std::function<std::string(AuditLog&)> work);
    // Takes out of the index the children of each folder that are no longer on disk (runner thread).
    static void forgetVanished(Index& index, const std::vector<std::string>& folders);

    // Makes `index` the model's index and restarts everything derived from it.
    void install(std::shared_ptr<Index> index, int64_t root);
    void scheduleOfferCheck(std::chrono::milliseconds delay);
    // The scan's outcome, on the GUI thread.
    void scanSucceeded(ScanResult result);
    void scanFailed(std::string text);
    // A suggester over the installed index, or nothing without one.
    std::shared_ptr<const Suggester> makeSuggester() const;
    // `suggester` reading through a connection of its own (itself for an index with no file to open
    // again), for the analyses' walks on workers: through the shared index each walk would hold its lock
    // throughout, and the window's reads on the GUI thread (the explorer, the inspector) would wait for it.
    static Suggester readingOwnConnection(const Suggester& suggester);
    // The installed scan's identity (the time it started), as the helper's snapshot names it; nothing
    // without an index.
    std::optional<double> installedScanID() const;
    // Records the post in the echo guard, then posts data-changed.
    void noteAndPost();
    // The reaction to one data-changed notification of the helper.
    void helperChangedData();
    // Reads and clears the helper's needs-rescan flag in the shared suite on the runner; a raised one
    // comes back to the GUI thread as adviseRescan().
    void takeOverRescanFlag();
    // Counts the helper as starting for helperStartSeconds from now.
    void awaitHelper();
    // Settles in the background the intents a cleanup cut short left in the audit log.
    void settleInterruptedRemovals();
    // The generation rule: a result is kept only while the generation it was computed for is current.
    bool isCurrent(int64_t generation) const { return state_.generation == generation; }
    // Starts a held-back kind of analysis on the runner, or keeps it (replacing an older one of the same kind)
    // while analyses are held.
    enum class HeldAnalysis { suggestions, biggestMine };
    void startAnalysis(HeldAnalysis kind, TaskPriority priority, TaskRunner::Job job);

    AppServices services_;
    std::shared_ptr<TaskRunner> runner_;
    AppState state_;
    // Entries the cleaner refused in a run under the installed index and the current rules (GUI thread only).
    std::set<int64_t> refused_;
    std::shared_ptr<LiveRules> rules_;
    std::shared_ptr<const Classifier> classifier_;
    // Watches the rules file and its folder (editors replace the file rather than write into it).
    QFileSystemWatcher* rulesWatcher_ = nullptr;
    void watchRules();
    SignalEchoGuard echoGuard_{1.0};
    QuickSweepSignal::Token dataChangedToken_;
    QuickSweepSignal::Token settingsChangedToken_;
    QuickSweepSignal::Token helperPresenceToken_;
    // What the bus last said of the helper (none before its first answer), and until when (monotonic
    // seconds) a helper asked to start counts as starting.
    std::optional<bool> helperRunning_;
    double helperAwaitedUntil_ = 0;
    // The pending search: a newer request makes every older one stale.
    NewestRequest searchRequest_;
    bool searchPending_ = false;
    std::unique_ptr<RepeatingTask> volumeTimer_;
    mutable std::optional<std::string> dbPath_;
    // The pending plan and history load: a newer request makes every older one stale.
    NewestRequest planRequest_;
    NewestRequest historyRequest_;
    // The read of the audit log behind refreshProgress (GUI thread only): one runs, and another is due after it.
    struct {
        bool running = false;
        bool again = false;
    } auditRead_;
    // A removal or restore finished while the running scan went on (GUI thread only).
    bool changedDuringScan_ = false;
    // A purge or emptying of the Trash runs (GUI thread only).
    bool trashWorkRunning_ = false;
    // The newest undo of the history, whose message shows.
    NewestRequest historyUndoRequest_;
    // The running suggestion analysis, and whether the helper is to be told when it publishes.
    NewestRequest analyzeRequest_;
    bool analyzePost_ = false;
    // The running duplicate search; its progress applies only while it is the newest and unfinished.
    NewestRequest dupRequest_;
    // Analyses kept back until releaseAnalyses (GUI thread only), in the order they were first asked for.
    bool analysesHeld_ = false;
    struct HeldJob {
        HeldAnalysis kind;
        TaskPriority priority;
        TaskRunner::Job job;
    };
    std::vector<HeldJob> heldAnalyses_;
    // Whether the volume's numbers are held back, and whether they were asked for meanwhile.
    bool reconciliationHeld_ = false;
    bool reconciliationAsked_ = false;
    // The snapshot kept back until releasePublishing: whether one was asked for, and with a post.
    bool publishingHeld_ = false;
    std::optional<bool> heldPublish_;
    // Shared with the removal jobs, whose tickets may outlive the model.
    std::shared_ptr<WorkInFlight> removals_ = std::make_shared<WorkInFlight>();
};

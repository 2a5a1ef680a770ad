#pragma once
#include "audit/AuditLog.h"
#include "audit/AuditRecord.h"
#include "cleanup/Cleaner.h"
#include "cleanup/CleanupPlan.h"
#include "cleanup/CleanupReport.h"
#include "cleanup/CleanupStep.h"
#include "cleanup/RemovalMode.h"
#include "cleanup/TargetRemoval.h"
#include "index/ForgetResult.h"
#include "platform/ProcessTable.h"
#include "platform/Trash.h"
#include "util/ActionResult.h"

#include <cstddef>
#include <cstdint>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <tuple>
#include <vector>

// One run of a cleanup plan (what Cleaner::execute does): every item checked again right before it goes,
// its targets announced in the audit log, removed (or its command run), reported in plan order, and what
// left the disk taken out of the index. The log is kept ahead of the disk: every target's intent (its
// record-to-be, with the key its .trashinfo will carry) is on disk before the target moves, and the record
// that completes it follows in the next write. A run cut short (a kill, a crash, a logout) leaves intents
// that the next start settles by looking at the disk (InterruptedRemovals). Writes are grouped: one append
// and one sync per group of items, never per item.
//
// The plan goes through in groups (32 items at first, doubling up to 1,024), in the plan's order but for
// the items of a folder wider than a group, which take their folder's places in the order of their index
// entries (see wideFoldersInIndexOrder); each group goes through five stages:
//   checkGroup    checks the group's items again (the index asked for its paths at once, each folder opened
//                 once per stretch, one reading of the running system) and turns them into steps and
//                 intents, in stretches side by side where the checks are the system's own;
//   announce      appends the completions taken in so far and the group's intents, and syncs them, on the
//                 log thread while the next group is checked and the group before is still being removed;
//                 startRemoval hands the group to the removal thread only once they are on disk, and when
//                 they can't be written nothing of the group moves and the run stops (leaveUnannounced);
//   removeGroup   runs the steps in the run's order: removes each target (through the descriptor its check
//                 opened) or runs its command; removals run side by side (see the lanes below);
//   settle        takes the group's outcomes into the report and its records into the log's queue;
//   updateIndex   tells the index, in one transaction, what the groups settled so far removed (once a
//                 few groups' worth settled, and the last of it at the end).
//
// Threads, and what each may touch:
// - The run's thread (the caller's) checks groups, hands their intents to the log thread and settles them.
//   It alone touches the cursor, the report, `settled_`, the log's queue and the handles of the other
//   threads. So three groups are under way at once: one checked here, the one before it announced on the
//   log thread, and the one before that removed on the removal thread.
// - The log thread (std::async, one write at a time, in order) owns the LogWrite it was handed (lines it
//   encodes, appends and syncs through the log's own lock) and answers through its future; what the write
//   did is taken in on the run's thread (takeInWrite). It touches nothing else of the run.
// - The removal thread (std::async, one group at a time) owns the group it was handed: its steps and the
//   descriptors they hold, closed there. It never touches the index, the log or the report; removeGroup
//   is const and answers with a GroupDone (the future's get is the hand-over).
// - The stretches of a side-by-side check (a pool of four, the run's thread among them, while the run's
//   thread waits for them) each read the plan, the index's answers and the cursor's reading (through a
//   part of their own) and write only their own stretch's steps and intents. Only where the cleaner asks
//   the running system through the system's own checks (Cleaner::default*), which answer several threads
//   at once, and the group runs no command; stand-ins are asked from the run's thread, item by item.
// - The index thread (std::async, one update at a time, in order) owns copies of the paths and ids it was
//   given and answers through its future; the run's thread starts the next update only once it has taken
//   in the one before (meanwhile what settles waits for it). The index serialises it against the checks'
//   reads, all but the look-up of each group's paths: that goes through the run's own reading connection
//   to the index file (`reader_`, the run's thread only), so an update under way does not hold the checks
//   up, and a slow update takes in more at once rather than slowing the run.
// - The lanes of a side-by-side removal (a pool of four inside the removal thread; a folder per task, a
//   wide folder's items split among several) each own a Lane (the folders they met, the Trash they opened)
//   and write only their own steps' slots; they share only a quit flag and the folders' checked
//   descriptors, which they only read through.
// A stop asked (Cleaner::requestStop) lets the item in hand finish; what was announced and not started is
// recorded as not removed (a group announced while the one before was removed included), and a group
// checked but not yet announced stays unannounced.
class CleanupRun {
public:
    // Takes the log's run lock (unless a dry run) for the batch of the run; nothing else happens yet.
    CleanupRun(const Cleaner& cleaner, const CleanupPlan& plan, RemovalMode mode, bool dryRun);
    CleanupRun(const CleanupRun&) = delete;
    CleanupRun& operator=(const CleanupRun&) = delete;

    // Carries out the whole plan and answers its report; blocks until every item is handled or a stop is
    // asked. Once per run.
    CleanupReport run();

private:
    // A group checked and announced, handed to the removal thread.
    struct Group {
        std::size_t first = 0; // its first item in the plan
        std::vector<CleanupStep> steps;
        std::vector<AuditRecord> intents; // written before anything of the group moves
        std::vector<std::size_t> stepItems; // per step: its item's place in the plan
    };
    // What the removals of one group did: its outcomes in the run's order, the records completing them, and
    // which outcomes left the disk.
    struct GroupDone {
        std::vector<CleanupOutcome> outcomes;
        std::vector<std::size_t> items; // per outcome: its item's place in the plan
        std::vector<AuditRecord> records;
        std::vector<bool> recordRemoved; // per record: its item left the disk
        std::vector<std::size_t> removedAt; // into outcomes
        std::vector<std::optional<std::int64_t>> removedIds; // per removedAt: the index entry, when known
        bool stopped = false;
        std::optional<std::string> unannounced; // the group's intents could not be written: what the rest is told
    };
    // Whether each folder's path still leads to the folder its items were checked in, asked once per folder
    // right before its first item goes (the reason when it does not). A swap after that can't redirect
    // anything: every removal acts through the descriptor the check opened.
    using FolderKey = std::tuple<std::string, dev_t, ino_t>;
    using FoldersMoved = std::map<FolderKey, std::optional<std::string>>;
    // What one thread of removals learnt of the folders it removed from, for one group.
    struct Lane {
        Trash::KeptPlaces places;
        Cleaner::FolderAccesses accesses;
        FoldersMoved moved;
    };
    // The run's thread: where the plan stands, and the reading of the running system the checks share.
    struct Cursor {
        std::size_t next = 0;
        std::size_t groupSize = 0;
        std::optional<ProcessTable::SharedReading> reading;
        double readingTaken = 0;
    };
    // The run's thread: what the groups taken in so far decided.
    struct Settled {
        bool stopped = false;
        std::string notRemoved; // what the items after a stop are told
        std::vector<std::size_t> toForget; // into the report's outcomes: left the disk, not yet told the index
        std::vector<std::optional<std::int64_t>> toForgetIds; // and their entries, where the checks resolved them
        std::vector<std::size_t> forgetting; // into the report's outcomes: the index update under way
    };
    // One write to the log, handed to the log thread: the completions held back, then a group's intents.
    struct LogWrite {
        std::vector<AuditRecord> lines; // (emptied by the log thread once written)
        size_t completions = 0;         // the first `completions` lines
        std::vector<bool> removed;      // per completion: its item left the disk
        ActionResult written = ActionResult::done(); // (the log thread) how the append went
        std::vector<size_t> leftOut;    // (the log thread) the lines that were not written
    };
    // The log's queue (the run's thread).
    struct LogTurn {
        std::vector<AuditRecord> unwritten; // completions not yet appended
        std::vector<bool> unwrittenRemoved; // per completion: its item left the disk
        std::string stopReason; // why the run stops before its end, when the log could not be written
        std::optional<std::string> auditError; // a record of an item that left the disk was not written
    };

    // The run's thread.
    void refreshReading();
    Group checkGroup();
    std::vector<std::optional<std::int64_t>> resolveGroup(const std::vector<std::string>& paths) const;
    void announce(Group group);
    void startRemoval();
    const PlannedItem& itemAt(std::size_t position) const { return plan_.items[order_.empty() ? position : order_[position]]; }
    void checkItem(std::size_t position, const std::optional<std::int64_t>& resolved, Cleaner::OpenFolders& folders,
                   Group& group) const;
    void checkPlanned(const PlannedItem& planned, const std::optional<std::int64_t>& resolved,
                      Cleaner::OpenFolders& folders, Group& group) const;
    void inPlanOrder();
    void takeIn();
    void settle(GroupDone done);
    void updateIndex(bool finishFirst);
    void takeInIndexUpdate();

    // The removal thread.
    GroupDone leaveUnannounced(Group& group) const; // (or the run's thread, for a group not handed over)
    GroupDone removeGroup(Group& group, bool stopped) const; // (the run's thread, for a group a quit came to)
    CleanupOutcome runCommand(const CleanupStep& step, bool stopped) const;
    void recordRemoval(const CleanupStep& step, TargetRemoval removal, GroupDone& done) const;
    bool removableSideBySide(const Group& group) const;
    std::vector<std::optional<TargetRemoval>> removeSideBySide(Group& group, bool& stopped) const;
    // A lane of removals.
    TargetRemoval removeTarget(const CleanupStep& step, bool stopped, Lane& lane) const;

    // The run's thread (nextWrite, takeInWrite, appendToLog); the log thread (writeOut); the removal thread
    // (record, recordOf; and the stretches of a side-by-side check, recordOf).
    LogWrite nextWrite(std::vector<AuditRecord> intents);
    void writeOut(LogWrite& write) const;
    bool takeInWrite(const LogWrite& write);
    bool appendToLog(std::vector<AuditRecord> intents);
    void record(GroupDone& done, AuditRecord record, bool removed) const;
    AuditRecord recordOf(const CleanupOutcome& outcome, const Classification& classification) const;

    const Cleaner& cleaner_;
    const CleanupPlan& plan_;
    const RemovalMode mode_;
    const bool dryRun_;
    const Uuid batch_; // the report's batch, read by every thread
    const bool checksSideBySide_; // a group's checks may run on several threads (see checkGroup)
    // The run's order: per position, the item's place in the plan (empty: the plan's own order). A wide
    // folder's items go in the order of their index entries (see wideFoldersInIndexOrder).
    const std::vector<std::size_t> order_;
    AuditLog::RunHold hold_;
    CleanupReport report_;
    std::vector<std::size_t> outcomeItems_; // per outcome of the report: its item's place in the plan
    Cursor cursor_;
    Settled settled_;
    LogTurn log_;
    std::shared_ptr<Index> reader_; // a read-only connection of the run's own, where the index has a file
    std::optional<Group> announced_; // checked, its intents handed to the log thread, not yet removing
    std::future<LogWrite> announcing_; // the write of its intents, where it has any
    std::future<GroupDone> removing_;
    std::future<std::vector<ForgetResult>> forgotten_;
};

// Carrying out a plan, and purging and restoring what went to the Trash.
#include "cleanup/Cleaner.h"
#include "cleanup/RefusalTexts.h"

#include "platform/FolderTree.h"
#include "platform/ProcessTable.h"
#include "platform/SafeFolder.h"
#include "platform/Trash.h"
#include "util/AsciiText.h"
#include "util/PathText.h"
#include "util/UniqueFd.h"
#include "util/UtcDate.h"
#include "util/Utf8Text.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <future>
#include <map>
#include <tuple>

#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

namespace {

using refusal_texts::kGone;
using refusal_texts::kNotText;
using refusal_texts::kThroughLink;

const std::string kUserCommand = "Commands of your own rules are never run.";

std::string cantLookInside(const std::string& path) {
    return "Couldn't look inside " + path + ", so Tindlewick can't tell whether it holds protected items.";
}

std::string joined(const std::vector<std::string>& parts) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) out += (i ? " " : "") + parts[i];
    return out;
}

std::string statusText(const CleanupOutcome::Status& status) {
    switch (status.kind) {
    case CleanupOutcome::Status::Kind::skipped: return "skipped";
    case CleanupOutcome::Status::Kind::failed: return "failed";
    case CleanupOutcome::Status::Kind::done: break;
    }
    return "done";
}

CleanupOutcome skippedOutcome(const std::string& path, uint64_t bytes, std::string method, std::string text) {
    CleanupOutcome o;
    o.path = path;
    o.bytes = bytes;
    o.method = std::move(method);
    o.status = CleanupOutcome::Status::skipped(std::move(text));
    return o;
}

CleanupOutcome failedOutcome(const std::string& path, std::string method, std::string text) {
    CleanupOutcome o;
    o.path = path;
    o.bytes = 0;
    o.method = std::move(method);
    o.status = CleanupOutcome::Status::failed(std::move(text));
    return o;
}

} // namespace

struct Cleaner::Removal {
    CleanupOutcome outcome;
    std::optional<uint64_t> trashedInode;
    std::optional<double> trashedAt; // when the item went to the Trash (its .trashinfo's DeletionDate)
};

// One thing to remove: a name inside a folder this cleaner opened and checked itself, so nothing swapped
// in on the way (a link, a renamed folder) can redirect the removal.
struct Cleaner::Target {
    std::shared_ptr<UniqueFd> parent;
    std::string name;
    std::string path; // what the outcome and the audit record name
    uint64_t bytes = 0;
    std::optional<SafeFolder::Identity> expected; // the file the target was when it was chosen
    std::optional<int64_t> entryId; // its entry in the index, when the check resolved the path itself
};

namespace {

std::atomic<bool> stopAsked{false};
static_assert(std::atomic<bool>::is_always_lock_free, "requestStop is called from signal handlers");

// How many items are checked and announced in the log before they move: small at first, so the first
// items of a run wait little, then larger, so a long run syncs the log only now and then.
constexpr size_t firstGroup = 32;
constexpr size_t largestGroup = 1024;
// How long one reading of the running system serves the checks of the groups that follow, in seconds.
constexpr double readingLife = 1.0;

const std::string kStopped = "Not removed: the program was asked to quit.";

// Where a group's removals of different folders run side by side: a few threads, so the disk's queue, not
// the machine, is what they share.
tbb::task_arena& removalArena() {
    static tbb::task_arena arena(4);
    return arena;
}

// The folder at `path` opened again by its path, with no link on the way, when it is still the folder
// `checked`; otherwise no descriptor and the reason in `refusal`.
UniqueFd reopened(const std::string& path, const SafeFolder::Identity& checked, std::string& refusal) {
    int error = 0;
    UniqueFd folder = SafeFolder::open(path, &error);
    if (!folder) {
        if (error == ENOENT) refusal = kGone;
        else if (error == ELOOP || error == ENOTDIR || error == EXDEV) refusal = kThroughLink;
        else refusal = std::strerror(error);
    } else if (SafeFolder::identity(folder.get()) != checked) {
        refusal = std::string(Cleaner::movedSinceCheck);
        folder = UniqueFd();
    }
    return folder;
}

} // namespace

void Cleaner::requestStop(bool stop) { stopAsked.store(stop); }
bool Cleaner::stopRequested() { return stopAsked.load(); }

CleanupReport Cleaner::execute(const CleanupPlan& plan, RemovalMode mode, bool dryRun) const {
    CleanupReport report;
    report.batch = Uuid::random();
    report.mode = mode;
    report.dryRun = dryRun;
    report.outcomes.reserve(plan.items.size());

    // The log is kept ahead of the disk: every target's intent (its record-to-be, with the key its
    // .trashinfo will carry) is on disk before the target moves, and the record that completes it follows
    // in the next write. A run that is cut short (a kill, a crash, a logout) leaves intents that the next
    // start settles by looking at the disk (see InterruptedRemovals). Writes are grouped: one append and
    // one sync per group of items, never per item.
    AuditLog::RunHold hold;
    if (!dryRun) hold = audit_->holdRun(report.batch);
    std::string stopReason; // why the run stopped before its end, when the log could not be written
    std::vector<AuditRecord> unwritten; // completions not yet appended
    std::vector<bool> unwrittenRemoved; // per completion: its item left the disk
    // Appends the completions held back, then `intents`. A failure is the user's business only when a
    // record of an item that left the disk was not written (the recording problem of the report); the
    // answer is false when the intents were not written.
    auto flush = [&](std::vector<AuditRecord> intents, bool durable) {
        if (dryRun) return true;
        std::vector<AuditRecord> lines = std::move(unwritten);
        const std::vector<bool> removed = std::move(unwrittenRemoved);
        unwritten.clear();
        unwrittenRemoved.clear();
        const size_t completions = lines.size();
        lines.insert(lines.end(), std::make_move_iterator(intents.begin()), std::make_move_iterator(intents.end()));
        if (lines.empty()) return true;
        std::vector<size_t> leftOut;
        auto failure = audit_->append(lines, durable, &leftOut);
        bool intentsWritten = true;
        for (size_t at : leftOut) {
            if (at >= completions) intentsWritten = false;
            else if (removed[at] && failure && !report.auditError) report.auditError = *failure;
        }
        if (!intentsWritten && failure) stopReason = *failure;
        return intentsWritten;
    };
    auto recordOf = [&](const CleanupOutcome& outcome, const Classification& classification) {
        AuditRecord r;
        r.id = Uuid::random();
        r.batch = report.batch;
        r.date = UtcDate::now();
        r.kind = "clean";
        r.path = outcome.path;
        r.trashedTo = outcome.trashedTo;
        r.bytes = outcome.bytes;
        r.method = outcome.method;
        if (classification.rule) r.ruleID = classification.rule->id;
        r.tier = std::string(rawValue(classification.tier));
        r.status = statusText(outcome.status);
        if (!outcome.status.isDone()) r.error = outcome.status.text;
        return r;
    };
    auto complete = [&](AuditRecord r, bool removed) {
        if (dryRun) return;
        unwritten.push_back(std::move(r));
        unwrittenRemoved.push_back(removed);
    };

    // One step of a group, in plan order: an outcome already decided, a command to run, or a target to remove.
    struct Step {
        std::optional<CleanupOutcome> decided;
        bool recordDecided = false;
        std::optional<PlannedItem> command;
        std::optional<Target> target;
        Uuid intent;                   // for a target: its intent record's id
        std::optional<Uuid> trashKey;  // and the key its .trashinfo will carry
        // The verdict on the step's item, shared by the item's steps; none for a refusal at the check.
        std::shared_ptr<const Classification> classification;
        std::string folder;                    // for a target: the path of the folder its item was checked in
        SafeFolder::Identity folderIdentity;   // and the folder the check saw there
    };

    // A group checked and announced, handed to the removals.
    struct Group {
        size_t first = 0; // its first item in the plan
        std::vector<Step> steps;
    };
    // What the removals of one group did: its outcomes in plan order, the records completing them, and
    // which outcomes left the disk.
    struct Removed {
        std::vector<CleanupOutcome> outcomes;
        std::vector<AuditRecord> records;
        std::vector<bool> recordRemoved;
        std::vector<size_t> removedAt; // into outcomes
        std::vector<std::optional<int64_t>> removedIds; // per removedAt: the index entry, when known
        bool stopped = false;
        std::optional<std::string> unannounced; // the group's intents could not be written: what the rest is told
    };

    // Whether each folder's path still leads to the folder its items were checked in, asked once per
    // folder right before its first item goes (the reason when it does not). A swap after that can't
    // redirect anything: every removal acts through the descriptor the check opened.
    using FolderKey = std::tuple<std::string, dev_t, ino_t>;
    using FoldersMoved = std::map<FolderKey, std::optional<std::string>>;
    auto folderKeyOf = [](const Step& step) {
        return std::make_tuple(step.folder, step.folderIdentity.device, step.folderIdentity.inode);
    };
    // Removes one target (or tells why not); `stopped`: a quit was asked, so it stays.
    auto removeTarget = [&](const Step& step, bool stopped, FoldersMoved& folderMoved, Trash::KeptPlaces& places,
                            FolderAccesses& accesses) {
        const Target& target = *step.target;
        Removal removal;
        const auto folderKey = folderKeyOf(step);
        auto moved = folderMoved.find(folderKey);
        if (!stopped && moved == folderMoved.end()) {
            std::string refusal;
            const bool same = static_cast<bool>(reopened(step.folder, step.folderIdentity, refusal));
            moved = folderMoved.emplace(folderKey, same ? std::nullopt : std::optional<std::string>(refusal)).first;
        }
        if (stopped) {
            removal.outcome = skippedOutcome(target.path, 0, "none", kStopped);
        } else if (moved->second) {
            removal.outcome = skippedOutcome(target.path, 0, "none", *moved->second);
        } else {
            const std::string key = step.trashKey ? step.trashKey->toString() : std::string();
            removal = remove(target, mode, dryRun, key, places, accesses);
        }
        return removal;
    };
    // A group's removals for good, of files in different folders, run side by side, one folder (in plan
    // order) per task, each through its own checked descriptor: the kernel removes names of different
    // folders at once. Not for a group that runs commands (they keep their place among the removals).
    auto removableSideBySide = [&](const Group& group) {
        if (mode != RemovalMode::permanent || dryRun || beforeRemoving_) return false;
        return std::none_of(group.steps.begin(), group.steps.end(), [](const Step& step) { return step.command.has_value(); });
    };
    auto removeSideBySide = [&](Group& group, bool& stopped) {
        std::vector<std::optional<Removal>> removals(group.steps.size());
        std::vector<std::vector<size_t>> lanes;
        std::map<FolderKey, size_t> laneOf;
        for (size_t i = 0; i < group.steps.size(); ++i) {
            if (!group.steps[i].target) continue;
            auto [lane, added] = laneOf.emplace(folderKeyOf(group.steps[i]), lanes.size());
            if (added) lanes.emplace_back();
            lanes[lane->second].push_back(i);
        }
        std::atomic<bool> quit{false};
        removalArena().execute([&] {
            tbb::parallel_for(size_t{0}, lanes.size(), [&](size_t lane) {
                Trash::KeptPlaces places;
                FolderAccesses accesses;
                FoldersMoved folderMoved;
                for (size_t i : lanes[lane]) {
                    if (stopAsked.load()) quit.store(true);
                    removals[i] = removeTarget(group.steps[i], quit.load(), folderMoved, places, accesses);
                }
            });
        });
        stopped = quit.load();
        return removals;
    };

    // Carries out one announced group, in plan order.
    auto removeGroup = [&](Group& group) {
        Removed done;
        done.outcomes.reserve(group.steps.size());
        auto record = [&](AuditRecord r, bool removed) {
            if (dryRun) return;
            done.records.push_back(std::move(r));
            done.recordRemoved.push_back(removed);
        };
        Trash::KeptPlaces places;
        FolderAccesses accesses;
        FoldersMoved folderMoved;
        std::vector<std::optional<Removal>> removedBefore; // per step, when the group went side by side
        if (removableSideBySide(group)) removedBefore = removeSideBySide(group, done.stopped);
        for (size_t at = 0; at < group.steps.size(); ++at) {
            Step& step = group.steps[at];
            if (step.decided) {
                if (step.recordDecided) record(recordOf(*step.decided, *step.classification), false);
                done.outcomes.push_back(std::move(*step.decided));
                continue;
            }
            // A quit request lets the item in hand finish; what was announced and not started is recorded
            // as not removed, so no intent stays open.
            if (removedBefore.empty() && stopAsked.load()) done.stopped = true;
            if (step.command) {
                CleanupOutcome outcome;
                outcome.path = step.command->path;
                outcome.method = "command";
                const bool userRule = step.classification->rule && step.classification->rule->id.starts_with("user:");
                if (userRule) {
                    // Rules the user wrote never run programs, whatever their file says.
                    outcome.method = "none";
                    outcome.status = CleanupOutcome::Status::skipped(kUserCommand);
                } else if (dryRun) {
                    outcome.status = CleanupOutcome::Status::skipped("Dry run: would run " + joined(step.command->command->argv));
                } else if (done.stopped) {
                    outcome.method = "none";
                    outcome.status = CleanupOutcome::Status::skipped(kStopped);
                } else {
                    CommandResult result = runCommand_(step.command->command->argv);
                    if (result.status == 0)
                        outcome.status = CleanupOutcome::Status::done();
                    else
                        outcome.status = CleanupOutcome::Status::failed(
                            "exit " + std::to_string(result.status) + ": " +
                            Utf8Text::lastCharacters(Utf8Text::repaired(result.output), 300));
                }
                if (!done.stopped || userRule || dryRun) record(recordOf(outcome, *step.classification), false);
                done.outcomes.push_back(std::move(outcome));
                continue;
            }
            const Target& target = *step.target;
            Removal removal = at < removedBefore.size() && removedBefore[at]
                                  ? std::move(*removedBefore[at])
                                  : removeTarget(step, done.stopped, folderMoved, places, accesses);
            AuditRecord r = recordOf(removal.outcome, *step.classification);
            // An item's record carries the moment it went to the Trash, which its .trashinfo also names.
            if (removal.trashedAt) r.date = *removal.trashedAt;
            if (removal.outcome.trashedTo) {
                r.trashedInode = removal.trashedInode;
                r.trashKey = step.trashKey;
            }
            if (!dryRun) r.intent = step.intent;
            const bool gone = removal.outcome.status.isDone();
            if (gone) {
                done.removedAt.push_back(done.outcomes.size());
                done.removedIds.push_back(target.entryId);
            }
            record(std::move(r), gone);
            done.outcomes.push_back(std::move(removal.outcome));
        }
        // The group's descriptors are closed here, on the thread that used them last.
        group.steps.clear();
        return done;
    };

    // A group whose intents could not be written: nothing of it moves, and the run stops there.
    auto leaveUnannounced = [&](Group& group) {
        Removed done;
        done.unannounced = "Not removed: " + stopReason;
        for (auto& step : group.steps) {
            if (step.decided) done.outcomes.push_back(std::move(*step.decided));
            else done.outcomes.push_back(skippedOutcome(step.target ? step.target->path : step.command->path, 0, "none", *done.unannounced));
        }
        group.steps.clear();
        return done;
    };

    // Takes in what one group's removals did; what left the disk is to leave the index.
    bool stopped = false;
    std::string notRemoved(kStopped); // what the items after a stop are told
    std::vector<size_t> toForget; // into report.outcomes
    std::vector<std::optional<int64_t>> toForgetIds; // and their entries, where the checks resolved them
    auto settle = [&](Removed done) {
        const size_t offset = report.outcomes.size();
        for (auto& outcome : done.outcomes) report.outcomes.push_back(std::move(outcome));
        for (size_t i = 0; i < done.records.size(); ++i) complete(std::move(done.records[i]), done.recordRemoved[i]);
        if (done.stopped) stopped = true;
        if (done.unannounced) {
            stopped = true;
            notRemoved = *done.unannounced;
        }
        for (size_t at : done.removedAt) toForget.push_back(offset + at);
        toForgetIds.insert(toForgetIds.end(), done.removedIds.begin(), done.removedIds.end());
    };
    // What left the disk leaves the index, a group in one transaction, on a thread of its own while the
    // next group is checked here (the index serialises the two); one group's update at a time, in order.
    std::vector<size_t> forgetting; // into report.outcomes: the update under way
    std::future<std::vector<ForgetResult>> forgotten;
    auto takeInForgotten = [&] {
        if (!forgotten.valid()) return;
        const std::vector<ForgetResult> results = forgotten.get();
        for (size_t i = 0; i < forgetting.size(); ++i) report.outcomes[forgetting[i]].indexUpdated = results[i] != ForgetResult::failed;
        forgetting.clear();
    };
    auto forget = [&] {
        takeInForgotten();
        if (toForget.empty()) return;
        std::vector<std::string> paths;
        paths.reserve(toForget.size());
        for (size_t at : toForget) paths.push_back(report.outcomes[at].path);
        forgetting = std::move(toForget);
        toForget.clear();
        forgotten = std::async(std::launch::async, [index = index_, paths = std::move(paths), ids = std::move(toForgetIds)] {
            return index->forgetCheckedAll(paths, ids);
        });
        toForgetIds.clear();
    };

    // The groups go through in turn: a group's intents are written (with the records completing the group
    // before it) and then its removals run, on a thread of their own, while the next group is checked here
    // and the index is told, on a third thread, what the group before it removed (the removals never touch
    // the index); then the removals are taken in and the next group goes.
    size_t next = 0;
    size_t groupSize = firstGroup;
    std::optional<ProcessTable::SharedReading> reading;
    double readingTaken = 0;
    std::future<Removed> removing;
    auto takeIn = [&] {
        if (removing.valid()) settle(removing.get());
    };
    while (next < plan.items.size() && !stopped) {
        if (stopAsked.load()) {
            takeIn();
            stopped = true;
            break;
        }
        // The checks that ask the whole system (running applications, open files) share one reading of it
        // (a look through every process in /proc, which costs as much as a few hundred items), read anew
        // for a group that starts when the reading is a second old. The index's answers (one read
        // transaction) and each folder the group's items lie in are read once per group.
        if (!reading || UtcDate::now() - readingTaken >= readingLife) {
            reading.reset();
            reading.emplace();
            readingTaken = UtcDate::now();
        }
        Group group;
        group.first = next;
        std::vector<AuditRecord> intents;
        {
            Index::ReadHold reads = index_->holdReads();
            OpenFolders folders;
            std::vector<Step>& steps = group.steps;
            const size_t end = std::min(plan.items.size(), next + groupSize);
            // The group's paths are looked up in the index in one go, and only then is the index told what
            // the group before last removed: the two take turns at the index, and the rest of the checks
            // need it only now and then.
            std::vector<std::string> paths;
            paths.reserve(end - next);
            for (size_t at = next; at < end; ++at) paths.push_back(plan.items[at].path);
            const std::vector<std::optional<int64_t>> resolved = index_->resolveAll(paths);
            forget();
            for (; next < end; ++next) {
                const PlannedItem& planned = plan.items[next];
                Seen seen;
                auto checked = validate(planned.entry, planned.path, UtcDate::now(), &seen, &folders, &resolved[next - group.first]);
                if (auto* refusal = std::get_if<Refusal>(&checked)) {
                    steps.push_back({skippedOutcome(planned.path, 0, "none", refusal->text), false, {}, {}, {}, {}, {}, {}, {}});
                    continue;
                }
                PlannedItem& item = std::get<PlannedItem>(checked);
                if (item.command) {
                    Step step;
                    step.classification = std::make_shared<const Classification>(item.classification);
                    step.command = std::move(item);
                    steps.push_back(std::move(step));
                    continue;
                }
                std::vector<CleanupOutcome> refused;
                bool onlyKeptData = false;
                std::vector<Target> targets = targetsOf(item, seen, refused, onlyKeptData);
                const auto classification = std::make_shared<const Classification>(std::move(item.classification));
                for (auto& outcome : refused) steps.push_back({std::move(outcome), true, {}, {}, {}, {}, classification, {}, {}});
                if (onlyKeptData)
                    steps.push_back({skippedOutcome(item.path, 0, "none", std::string(onlySignInDataLeft)), false, {}, {}, {}, {}, {}, {}, {}});
                for (auto& target : targets) {
                    if (!Utf8Text::isValid(target.path)) { // never removed, so never announced
                        steps.push_back({skippedOutcome(target.path, 0, "none", kNotText), true, {}, {}, {}, {}, classification, {}, {}});
                        continue;
                    }
                    Step step;
                    step.classification = classification;
                    CleanupOutcome planned;
                    planned.path = target.path;
                    planned.bytes = target.bytes;
                    planned.method = mode == RemovalMode::trash ? "trash" : "delete";
                    AuditRecord intent = recordOf(planned, *classification);
                    intent.kind = "intent";
                    intent.status = "pending";
                    if (mode == RemovalMode::trash) intent.trashKey = Uuid::random();
                    step.intent = intent.id;
                    step.trashKey = intent.trashKey;
                    step.target = std::move(target);
                    step.folder = PathText::parentOf(item.path);
                    step.folderIdentity = seen.parent;
                    if (!dryRun) intents.push_back(std::move(intent));
                    steps.push_back(std::move(step));
                }
            }
        }
        groupSize = std::min(largestGroup, groupSize * 2);

        // The group before has ended its removals; a quit asked meanwhile leaves this group unannounced.
        takeIn();
        if (stopped || stopAsked.load()) {
            next = group.first;
            stopped = true;
            break;
        }

        // Nothing of the group moves before its intents (and the completions before them) are on disk.
        // Unannounced, an item could move and then be lost to a kill: when they cannot be written, the run
        // stops there and nothing more is removed. The intents are written on the removals' thread, so the
        // checks of the next group need not wait for the log to reach the disk; the completions held back
        // are touched only there until the group is taken in.
        removing = std::async(std::launch::async, [&, g = std::move(group), intents = std::move(intents)]() mutable {
            if (!intents.empty() && !flush(std::move(intents), true)) return leaveUnannounced(g);
            return removeGroup(g);
        });
    }
    takeIn();
    forget();
    takeInForgotten();
    if (stopped)
        for (; next < plan.items.size(); ++next)
            report.outcomes.push_back(skippedOutcome(plan.items[next].path, 0, "none", notRemoved));

    flush({}, true);
    // The run lock goes only once every record of the run is written.
    hold.release();
    return report;
}

std::vector<Cleaner::Target> Cleaner::targetsOf(const PlannedItem& item, const Seen& seen,
                                                std::vector<CleanupOutcome>& refused, bool& onlyKeptData) const {
    auto skip = [&](const std::string& text) {
        refused.push_back(skippedOutcome(item.path, 0, "none", text));
        return std::vector<Target>{};
    };
    const std::string name(PathText::nameOf(item.path));
    // The item is looked at through the folder the check opened (or, where it could not, the folder opened
    // again by its path and found to be the one the check saw): it must be the file the index and the
    // check knew. Whether the path still leads to that folder is asked again right before the folder's
    // first removal (see execute); every removal acts through this descriptor.
    // (The check looked at the item through this very descriptor a moment ago: what it saw stands.)
    std::shared_ptr<UniqueFd> parent = seen.parentFd;
    SafeFolder::Identity current = seen.item;
    mode_t mode = seen.mode;
    if (!parent) {
        std::string refusal;
        parent = std::make_shared<UniqueFd>(reopened(std::string(PathText::parentOf(item.path)), seen.parent, refusal));
        if (!*parent) return skip(refusal);
        struct stat status;
        if (::fstatat(parent->get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
            return skip(errno == ENOENT ? kGone : std::strerror(errno));
        current = {status.st_dev, status.st_ino};
        mode = status.st_mode;
    }
    if (current != seen.item || (item.entry.inode != 0 && current.inode != item.entry.inode))
        return skip(std::string(movedSinceCheck));

    const bool isFolder = S_ISDIR(mode);
    std::shared_ptr<UniqueFd> folder;
    if (isFolder) {
        folder = std::make_shared<UniqueFd>(SafeFolder::openChild(parent->get(), name));
        if (!*folder || SafeFolder::identity(folder->get()) != seen.item) return skip(std::string(movedSinceCheck));
    }

    std::vector<Target> targets;
    const bool safe = item.classification.tier == SafetyTier::safe;
    const bool aroundKeptData = safe && folder && (item.contentsOnly || holdsKeptData(folder->get(), item.path));
    // A folder removed in pieces is refused whole, before any piece goes, for what would refuse it if it
    // went at once.
    if (folder && (aroundKeptData || item.contentsOnly))
        if (auto refusal = refusalAround(folder->get(), item)) return skip(*refusal);
    if (aroundKeptData) {
        const auto names = SafeFolder::names(folder->get());
        for (const auto& child : names) cleanableTargets(folder, child, item.path + "/" + child, 0, targets);
        onlyKeptData = targets.empty() && !names.empty();
    } else if (item.contentsOnly) {
        if (!folder) return skip(std::string(movedSinceCheck));
        for (const auto& child : SafeFolder::names(folder->get())) {
            const std::string path = item.path + "/" + child;
            targets.push_back({folder, child, path, indexedBytes(path), SafeFolder::identityAt(folder->get(), child), std::nullopt});
        }
    } else {
        targets.push_back({parent, name, item.path, item.bytes, current, item.entry.id});
    }
    return targets;
}

Cleaner::Removal Cleaner::remove(const Target& target, RemovalMode mode, bool dryRun, const std::string& key,
                                 Trash::KeptPlaces& places, FolderAccesses& folders) const {
    Removal removal;
    const std::string& path = target.path;
    if (!Utf8Text::isValid(path)) {
        removal.outcome = skippedOutcome(path, 0, "none", kNotText);
        return removal;
    }
    if (classifier_->classify(path, std::nullopt, UtcDate::now()).tier == SafetyTier::protected_) {
        removal.outcome = skippedOutcome(path, 0, "none", "Protected");
        return removal;
    }
    const std::string method = mode == RemovalMode::trash ? "trash" : "delete";
    if (dryRun) {
        removal.outcome = skippedOutcome(path, target.bytes, method, "Dry run");
        return removal;
    }
    if (beforeRemoving_) beforeRemoving_(path);

    const int parent = target.parent->get();
    struct stat status;
    if (::fstatat(parent, target.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        removal.outcome = failedOutcome(path, method, std::strerror(errno));
        return removal;
    }
    if (target.expected && SafeFolder::Identity{status.st_dev, status.st_ino} != *target.expected) {
        removal.outcome = skippedOutcome(path, 0, "none", std::string(movedSinceCheck));
        return removal;
    }

    if (S_ISDIR(status.st_mode))
        if (auto refusal = refusalInside(parent, target.name, path)) {
            removal.outcome = skippedOutcome(path, 0, "none", *refusal);
            return removal;
        }
    if (mode == RemovalMode::permanent)
        if (int denied = deniedLikeAMove(parent, target.name, status, folders)) {
            removal.outcome = failedOutcome(path, method, std::strerror(denied));
            return removal;
        }

    CleanupOutcome& o = removal.outcome;
    o.path = path;
    o.method = method;
    if (mode == RemovalMode::trash) {
        Trash::MoveResult moved = Trash::moveToTrash(parent, target.name, path, key, places);
        if (!moved.ok) {
            o = failedOutcome(path, method, moved.error);
            return removal;
        }
        o.trashedTo = moved.trashedTo;
        removal.trashedInode = moved.inode;
        removal.trashedAt = moved.deletedAt;
    } else if (auto failure = Trash::deleteSeen(parent, target.name, status, true)) {
        o = failedOutcome(path, method, *failure);
        return removal;
    }
    o.bytes = target.bytes;
    o.status = CleanupOutcome::Status::done();
    return removal;
}

std::optional<std::string> Cleaner::refusalInside(int parent, const std::string& name, const std::string& path) const {
    struct stat st;
    if (::fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
    int error = 0;
    UniqueFd folder = SafeFolder::openChild(parent, name, &error);
    if (!folder && error == EXDEV) return std::string(Trash::holdsMount);
    if (!folder || SafeFolder::identity(folder.get()) != SafeFolder::Identity{st.st_dev, st.st_ino})
        return cantLookInside(path);
    // What the folder holds now, not what the scan saw: whatever came since, or was out of the scan's
    // reach, is classified by the same rules (globs included) before any of it goes.
    const double now = UtcDate::now();
    std::optional<std::string> protectedItem;
    FolderTree::Look look = FolderTree::look(folder.get(), path, [&](const std::string& below, bool) {
        if (classifier_->classify(below, std::nullopt, now).tier != SafetyTier::protected_) return true;
        protectedItem = below;
        return false;
    });
    if (look.mountPoint) return std::string(Trash::holdsMount);
    if (protectedItem) return std::string(holdsProtectedPrefix) + *protectedItem + ".";
    if (look.unreadable) return cantLookInside(*look.unreadable);
    return std::nullopt;
}

std::optional<std::string> Cleaner::refusalAround(int folder, const PlannedItem& item) const {
    // Protected items the removal keeps are no reason to refuse: a direct child of a folder cleaned by
    // contents (skipped as a target of its own) and, in a safe folder, data kept inside (cleaned around);
    // nor is what lies below them. A part that can't be read is left in place by the pieces, so it is no
    // reason either.
    const bool safe = item.classification.tier == SafetyTier::safe;
    const double now = UtcDate::now();
    std::vector<std::string> kept;
    std::optional<std::string> protectedItem;
    FolderTree::Look look = FolderTree::look(folder, item.path, [&](const std::string& below, bool) {
        for (const auto& k : kept)
            if (PathText::isBelow(below, k)) return true;
        Classification c = classifier_->classify(below, std::nullopt, now);
        if (c.tier != SafetyTier::protected_) return true;
        if ((item.contentsOnly && PathText::parentOf(below) == item.path) || (safe && c.rule && c.rule->keepInside)) {
            kept.push_back(below);
            return true;
        }
        protectedItem = below;
        return false;
    });
    if (look.mountPoint) return std::string(Trash::holdsMount);
    if (protectedItem) return std::string(holdsProtectedPrefix) + *protectedItem + ".";
    return std::nullopt;
}

int Cleaner::deniedLikeAMove(int parent, const std::string& name, const struct stat& st, FolderAccesses& folders) {
    // Deleting needs only the parent's permission, and deleting a folder's contents can be allowed by
    // making it writable; a move needs the parent writable, a folder itself writable (its ".." changes) and,
    // in a sticky folder, the item or the folder to be ours. Deleting asks the same, so an item that can't
    // go to the Trash is not deleted for good either, not even in part. (What the parent allows is read
    // once per group: the kernel asks the same of the parent again at every removal.)
    auto known = folders.find(parent);
    if (known == folders.end()) {
        FolderAccess access;
        access.me = ::geteuid();
        struct stat holder;
        if (::faccessat(parent, ".", W_OK | X_OK, AT_EACCESS) != 0) access.denied = errno;
        else if (::fstat(parent, &holder) != 0) access.denied = errno;
        else {
            access.mode = holder.st_mode;
            access.owner = holder.st_uid;
        }
        known = folders.emplace(parent, access).first;
    }
    const FolderAccess& holder = known->second;
    if (holder.denied) return holder.denied;
    const uid_t me = holder.me;
    if ((holder.mode & S_ISVTX) && me != 0 && st.st_uid != me && holder.owner != me) return EPERM;
    if (!S_ISDIR(st.st_mode)) return 0;
    int error = 0;
    UniqueFd folder = SafeFolder::openChild(parent, name, &error);
    if (!folder) return error;
    if (::faccessat(folder.get(), ".", W_OK, AT_EACCESS) != 0) return errno;
    return 0;
}

bool Cleaner::holdsKeptData(int folder, const std::string& path) const {
    const auto& keptNames = classifier_->keepInsideLeafNames();
    if (keptNames.empty()) return false;

    bool error = false;
    std::vector<std::pair<UniqueFd, std::string>> folders;
    folders.emplace_back(UniqueFd(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)), path);
    if (!folders.back().first) return true; // can't look inside at all
    while (!folders.empty()) {
        auto [fd, at] = std::move(folders.back());
        folders.pop_back();
        bool complete = false;
        for (const auto& name : SafeFolder::names(fd.get(), &complete)) {
            std::string child = at + "/" + name;
            if (keptNames.count(AsciiText::lowered(name))) {
                Classification c = classifier_->classify(child, std::nullopt, UtcDate::now());
                if (c.tier == SafetyTier::protected_ && c.rule && c.rule->keepInside) return true;
            }
            struct stat st;
            if (::fstatat(fd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
                error = true;
                continue;
            }
            if (!S_ISDIR(st.st_mode)) continue;
            UniqueFd inner = SafeFolder::openChild(fd.get(), name);
            if (!inner) {
                error = true;
                continue;
            }
            folders.emplace_back(std::move(inner), std::move(child));
        }
        if (!complete) error = true;
    }
    return error;
}

void Cleaner::cleanableTargets(const std::shared_ptr<UniqueFd>& parent, const std::string& name,
                               const std::string& path, int depth, std::vector<Target>& out) const {
    if (classifier_->mustKeepInside(path)) return;
    auto identity = SafeFolder::identityAt(parent->get(), name);
    struct stat st;
    if (!identity || ::fstatat(parent->get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)) {
        out.push_back({parent, name, path, indexedBytes(path), identity, std::nullopt});
        return;
    }
    auto folder = std::make_shared<UniqueFd>(SafeFolder::openChild(parent->get(), name));
    if (!*folder || SafeFolder::identity(folder->get()) != identity) return; // can't look inside: left whole
    if (!holdsKeptData(folder->get(), path)) {
        out.push_back({parent, name, path, indexedBytes(path), identity, std::nullopt});
        return;
    }
    if (depth > 7) return;
    for (const auto& child : SafeFolder::names(folder->get())) cleanableTargets(folder, child, path + "/" + child, depth + 1, out);
}

uint64_t Cleaner::indexedBytes(const std::string& path) const {
    if (auto id = index_->resolve(path))
        if (auto entry = index_->entry(*id)) return entry->totalAlloc;
    return 0;
}

PurgeResult Cleaner::purgeTrashed() const { return TrashedItems::purge(*audit_); }

Cleaner::RestoreResult Cleaner::restore(std::optional<Uuid> batch) const { return TrashedItems::restore(*audit_, batch); }

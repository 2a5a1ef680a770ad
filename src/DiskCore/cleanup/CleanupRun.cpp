#include "cleanup/CleanupRun.h"
#include "cleanup/RefusalTexts.h"

#include "index/Index.h"
#include "util/PathText.h"
#include "util/UtcDate.h"
#include "util/Utf8Text.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iterator>
#include <memory>
#include <numeric>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>

#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

namespace {

using refusal_texts::kNotText;

// How many items are checked and announced in the log before they move: small at first, so the first
// items of a run wait little, then larger, so a long run syncs the log only now and then.
constexpr size_t firstGroup = 32;
constexpr size_t largestGroup = 1024;
// The index is told of removals in batches of at least this many (but for the last): each batch costs
// a commit, and a batch of a wide folder changes pages all over the folder's part of the index.
constexpr size_t fewestForgotten = 4096;
// How long one reading of the running system serves the checks of the groups that follow, in seconds.
constexpr double readingLife = 1.0;

const std::string kStopped = "Not removed: the program was asked to quit.";
const std::string kUserCommand = "Commands of your own rules are never run.";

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

auto folderKeyOf(const CleanupStep& step) {
    return std::make_tuple(step.folder, step.folderIdentity.device, step.folderIdentity.inode);
}

// Rules the user wrote never run programs, whatever their file says.
bool fromUserRule(const CleanupStep& step) {
    return step.classification->rule && step.classification->rule->id.starts_with("user:");
}

// Where a group's removals of different folders run side by side: a few threads, so the disk's queue, not
// the machine, is what they share.
constexpr size_t removalLanes = 4;
// A folder's items are not split below this many per lane: a lane opens the folder's path again once.
constexpr size_t minLaneShare = 64;

tbb::task_arena& removalArena() {
    static tbb::task_arena arena(static_cast<int>(removalLanes));
    return arena;
}

// Where a group's checks run side by side: a few threads (the run's own among them), each through
// stretches of the group's items; a stretch is not made shorter than this.
constexpr size_t checkLanes = 4;
constexpr size_t minCheckStretch = 64;

tbb::task_arena& checkArena() {
    static tbb::task_arena arena(static_cast<int>(checkLanes));
    return arena;
}

// A folder with at least this many items of the plan (more than a group holds) is wide.
constexpr size_t wideFolder = largestGroup;

// The run's order (per position, the item's place in the plan; empty where it is the plan's own): a wide
// folder's items go in the order of their index entries, which is the order the scan met them in the
// folder, the folder's own order on disk. A group of them then takes neighbouring rows out of the index
// and neighbouring entries out of the folder, where the plan's order (by path length, then as chosen)
// would scatter every group over the whole folder and the whole of its rows. Each such item takes a place
// another item of its folder had, so everything else (other folders, commands) keeps its place.
std::vector<size_t> wideFoldersInIndexOrder(const CleanupPlan& plan) {
    std::unordered_map<std::string_view, std::vector<size_t>> byFolder;
    for (size_t i = 0; i < plan.items.size(); ++i)
        if (!plan.items[i].command) byFolder[PathText::parentOf(plan.items[i].path)].push_back(i);
    std::vector<size_t> order;
    for (auto& [folder, places] : byFolder) {
        if (places.size() < wideFolder) continue;
        if (order.empty()) {
            order.resize(plan.items.size());
            std::iota(order.begin(), order.end(), size_t{0});
        }
        std::vector<size_t> items = places;
        std::stable_sort(items.begin(), items.end(),
                         [&](size_t a, size_t b) { return plan.items[a].entry.id < plan.items[b].entry.id; });
        for (size_t k = 0; k < places.size(); ++k) order[places[k]] = items[k];
    }
    return order;
}

// Whether `check` is the system-backed function `system`.
template <class Function, class System>
bool isSystems(const Function& check, System* system) {
    const auto* target = check.template target<System*>();
    return target && *target == system;
}

} // namespace

CleanupRun::CleanupRun(const Cleaner& cleaner, const CleanupPlan& plan, RemovalMode mode, bool dryRun)
    : cleaner_(cleaner), plan_(plan), mode_(mode), dryRun_(dryRun), batch_(Uuid::random()),
      // (The system's own checks answer several threads at once; stand-ins are asked one item at a time.)
      checksSideBySide_(isSystems(cleaner.isAppRunning_, &Cleaner::defaultIsAppRunning) &&
                        isSystems(cleaner.runningApps_, &Cleaner::defaultRunningApps) &&
                        isSystems(cleaner.openFileUsers_, &Cleaner::defaultOpenFileUsers)),
      order_(wideFoldersInIndexOrder(plan)) {
    report_.batch = batch_;
    report_.mode = mode;
    report_.dryRun = dryRun;
    report_.outcomes.reserve(plan.items.size());
    if (!dryRun) {
        hold_ = cleaner_.audit_->holdRun(batch_);
        reader_ = cleaner_.index_->openReader();
    }
    cursor_.groupSize = firstGroup;
    settled_.notRemoved = kStopped;
}

// The groups go through in turn, three at once: a group is checked here while the intents of the group
// before it are written (with the records completing the groups taken in before that) on the log thread,
// and the group before that one is removed on the removal thread; the index is told, on the index thread,
// what was removed before (the removals never touch the index or the log). Then the announced group goes
// to the removal thread and the checked one to the log thread. The checks, the log's sync and the
// removals each take about as long for a group, so none of them waits for the other two.
CleanupReport CleanupRun::run() {
    while (cursor_.next < plan_.items.size() && !settled_.stopped) {
        if (Cleaner::stopRequested()) {
            settled_.stopped = true;
            break;
        }
        refreshReading();
        Group group = checkGroup();
        startRemoval();
        // A quit asked meanwhile, or a group before that stopped or could not be announced, leaves this
        // group unannounced.
        if (settled_.stopped || Cleaner::stopRequested()) {
            cursor_.next = group.first;
            settled_.stopped = true;
            break;
        }
        announce(std::move(group));
    }
    startRemoval();
    takeIn();
    updateIndex(true);
    takeInIndexUpdate();
    if (settled_.stopped)
        for (; cursor_.next < plan_.items.size(); ++cursor_.next) {
            report_.outcomes.push_back(CleanupOutcome::skipped(itemAt(cursor_.next).path, 0, "none", settled_.notRemoved));
            outcomeItems_.push_back(order_.empty() ? cursor_.next : order_[cursor_.next]);
        }
    inPlanOrder();

    appendToLog({});
    report_.auditError = log_.auditError;
    // The run lock goes only once every record of the run is written.
    hold_.release();
    return std::move(report_);
}

// The checks that ask the whole system (running applications, open files) share one reading of it (a look
// through every process in /proc, which costs as much as a few hundred items), read anew for a group that
// starts when the reading is a second old.
void CleanupRun::refreshReading() {
    if (cursor_.reading && UtcDate::now() - cursor_.readingTaken < readingLife) return;
    cursor_.reading.reset();
    cursor_.reading.emplace();
    cursor_.readingTaken = UtcDate::now();
}

// The group's paths are looked up in the index in one go (one read transaction, see resolveGroup), and
// only then is the index told what the groups before removed: the index thread writes while the items are
// checked here (the checks ask the index itself only about folders and projects, and those wait for it).
// Each folder the group's items lie in is opened once.
CleanupRun::Group CleanupRun::checkGroup() {
    Group group;
    group.first = cursor_.next;
    const size_t end = std::min(plan_.items.size(), cursor_.next + cursor_.groupSize);
    std::vector<std::string> paths;
    paths.reserve(end - cursor_.next);
    for (size_t at = cursor_.next; at < end; ++at) paths.push_back(itemAt(at).path);
    const std::vector<std::optional<int64_t>> resolved = resolveGroup(paths);
    updateIndex(false);
    // Side by side, the group's items are checked in stretches, each stretch's steps and intents kept in
    // the run's order and put together in that order; a stretch opens its folders once each.
    const size_t count = end - group.first;
    bool commands = false;
    for (size_t at = group.first; at < end && !commands; ++at) commands = itemAt(at).command.has_value();
    if (checksSideBySide_ && !commands && count >= 2 * minCheckStretch) {
        const size_t stretches = std::min(2 * checkLanes, count / minCheckStretch);
        std::vector<Group> checked(stretches);
        checkArena().execute([&] {
            tbb::parallel_for(size_t{0}, stretches, [&](size_t at) {
                const size_t from = group.first + count * at / stretches, to = group.first + count * (at + 1) / stretches;
                ProcessTable::SharedReading part(ProcessTable::SharedReading::join, *cursor_.reading);
                Cleaner::OpenFolders folders;
                checked[at].steps.reserve(to - from);
                if (!dryRun_) checked[at].intents.reserve(to - from);
                for (size_t i = from; i < to; ++i) checkItem(i, resolved[i - group.first], folders, checked[at]);
            });
        });
        size_t steps = 0, intents = 0;
        for (const Group& stretch : checked) {
            steps += stretch.steps.size();
            intents += stretch.intents.size();
        }
        group.steps.reserve(steps);
        group.intents.reserve(intents);
        for (Group& stretch : checked) {
            group.steps.insert(group.steps.end(), std::make_move_iterator(stretch.steps.begin()),
                               std::make_move_iterator(stretch.steps.end()));
            group.intents.insert(group.intents.end(), std::make_move_iterator(stretch.intents.begin()),
                                 std::make_move_iterator(stretch.intents.end()));
            group.stepItems.insert(group.stepItems.end(), stretch.stepItems.begin(), stretch.stepItems.end());
        }
        cursor_.next = end;
    } else {
        Cleaner::OpenFolders folders;
        group.steps.reserve(count);
        if (!dryRun_) group.intents.reserve(count);
        for (; cursor_.next < end; ++cursor_.next)
            checkItem(cursor_.next, resolved[cursor_.next - group.first], folders, group);
    }
    cursor_.groupSize = std::min(largestGroup, cursor_.groupSize * 2);
    return group;
}

// The group's paths, looked up in the index in one read transaction: through the run's reading connection
// where there is one, which sees what the index's own connection last committed (an update under way
// changes only entries of items already gone from the disk, never one of this group's). A path it does
// not find, or could not read (the file busy past its wait), is asked again of the index itself.
std::vector<std::optional<int64_t>> CleanupRun::resolveGroup(const std::vector<std::string>& paths) const {
    std::vector<std::optional<int64_t>> resolved(paths.size());
    if (reader_) {
        // (In the order of the paths' bytes, which is the order of the index's names in a folder, so the
        // look-ups walk the index's pages once.)
        std::vector<size_t> byPath(paths.size());
        std::iota(byPath.begin(), byPath.end(), size_t{0});
        std::sort(byPath.begin(), byPath.end(), [&](size_t a, size_t b) { return paths[a] < paths[b]; });
        std::vector<std::string> sorted;
        sorted.reserve(paths.size());
        for (size_t i : byPath) sorted.push_back(paths[i]);
        Index::ReadHold reads = reader_->holdReads();
        const std::vector<std::optional<int64_t>> found = reader_->resolveAll(sorted);
        for (size_t k = 0; k < byPath.size(); ++k) resolved[byPath[k]] = found[k];
    }
    std::vector<std::string> missing;
    std::vector<size_t> missingAt;
    for (size_t i = 0; i < paths.size(); ++i)
        if (!resolved[i]) {
            missing.push_back(paths[i]);
            missingAt.push_back(i);
        }
    if (missing.empty()) return resolved;
    Index::ReadHold reads = cleaner_.index_->holdReads();
    const std::vector<std::optional<int64_t>> again = cleaner_.index_->resolveAll(missing);
    for (size_t i = 0; i < missingAt.size(); ++i) resolved[missingAt[i]] = again[i];
    return resolved;
}

// Checks the item at `position` of the run's order; each step it makes is marked with the item's place in
// the plan.
void CleanupRun::checkItem(size_t position, const std::optional<int64_t>& resolved, Cleaner::OpenFolders& folders,
                           Group& group) const {
    const size_t inPlan = order_.empty() ? position : order_[position];
    checkPlanned(plan_.items[inPlan], resolved, folders, group);
    group.stepItems.resize(group.steps.size(), inPlan);
}

void CleanupRun::checkPlanned(const PlannedItem& planned, const std::optional<int64_t>& resolved,
                              Cleaner::OpenFolders& folders, Group& group) const {
    Cleaner::Seen seen;
    auto checked = cleaner_.validate(planned.entry, planned.path, UtcDate::now(), &seen, &folders, &resolved);
    if (auto* refusal = std::get_if<Cleaner::Refusal>(&checked)) {
        group.steps.push_back(CleanupStep::refusal(CleanupOutcome::skipped(planned.path, 0, "none", refusal->text)));
        return;
    }
    PlannedItem& item = std::get<PlannedItem>(checked);
    if (item.command) {
        auto classification = std::make_shared<const Classification>(item.classification);
        group.steps.push_back(CleanupStep::ruleCommand(std::move(item), std::move(classification)));
        return;
    }
    std::vector<CleanupOutcome> refused;
    bool onlyKeptData = false;
    std::vector<RemovalTarget> targets = cleaner_.targetsOf(item, seen, refused, onlyKeptData);
    const auto classification = std::make_shared<const Classification>(std::move(item.classification));
    for (auto& outcome : refused) group.steps.push_back(CleanupStep::recordedRefusal(std::move(outcome), classification));
    if (onlyKeptData)
        group.steps.push_back(CleanupStep::refusal(
            CleanupOutcome::skipped(item.path, 0, "none", std::string(Cleaner::onlySignInDataLeft))));
    for (auto& target : targets) {
        if (!Utf8Text::isValid(target.path)) { // never removed, so never announced
            group.steps.push_back(
                CleanupStep::recordedRefusal(CleanupOutcome::skipped(target.path, 0, "none", kNotText), classification));
            continue;
        }
        CleanupOutcome planned;
        planned.path = target.path;
        planned.bytes = target.bytes;
        planned.method = mode_ == RemovalMode::trash ? "trash" : "delete";
        AuditRecord intent = recordOf(planned, *classification);
        intent.kind = "intent";
        intent.status = "pending";
        if (mode_ == RemovalMode::trash) intent.trashKey = Uuid::random();
        // The item's inode (a move keeps it): settling after a kill takes only this item for the intent's.
        if (target.expected) intent.trashedInode = static_cast<std::uint64_t>(target.expected->inode);
        group.steps.push_back(CleanupStep::removal(std::move(target), classification, intent.id, intent.trashKey,
                                                   std::string(PathText::parentOf(item.path)), seen.parent));
        if (!dryRun_) group.intents.push_back(std::move(intent));
    }
}

// The report lists the plan's items in the plan's order (each item's outcomes in the order its steps went),
// whatever order the run took them in.
void CleanupRun::inPlanOrder() {
    if (order_.empty() || outcomeItems_.size() != report_.outcomes.size()) return;
    std::vector<size_t> at(report_.outcomes.size());
    std::iota(at.begin(), at.end(), size_t{0});
    std::stable_sort(at.begin(), at.end(), [&](size_t a, size_t b) { return outcomeItems_[a] < outcomeItems_[b]; });
    std::vector<CleanupOutcome> outcomes;
    outcomes.reserve(at.size());
    for (size_t i : at) outcomes.push_back(std::move(report_.outcomes[i]));
    report_.outcomes = std::move(outcomes);
}

void CleanupRun::takeIn() {
    if (removing_.valid()) settle(removing_.get());
}

// Takes in what one group's removals did; what left the disk is to leave the index.
void CleanupRun::settle(GroupDone done) {
    const size_t offset = report_.outcomes.size();
    for (auto& outcome : done.outcomes) report_.outcomes.push_back(std::move(outcome));
    outcomeItems_.insert(outcomeItems_.end(), done.items.begin(), done.items.end());
    if (!dryRun_)
        for (size_t i = 0; i < done.records.size(); ++i) {
            log_.unwritten.push_back(std::move(done.records[i]));
            log_.unwrittenRemoved.push_back(done.recordRemoved[i]);
        }
    if (done.stopped) settled_.stopped = true;
    if (done.unannounced) {
        settled_.stopped = true;
        settled_.notRemoved = *done.unannounced;
    }
    for (size_t at : done.removedAt) settled_.toForget.push_back(offset + at);
    settled_.toForgetIds.insert(settled_.toForgetIds.end(), done.removedIds.begin(), done.removedIds.end());
}

// What left the disk leaves the index in one transaction, on the index thread while the next group is
// checked here (the index serialises the two); one update at a time, in order. While the index is still
// busy with the update before, what settled since waits and goes with the next one (unless `finishFirst`),
// so a slow index takes larger updates rather than holding up the checks.
void CleanupRun::updateIndex(bool finishFirst) {
    if (!finishFirst && ((forgotten_.valid() && forgotten_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) ||
                         settled_.toForget.size() < fewestForgotten))
        return;
    takeInIndexUpdate();
    if (settled_.toForget.empty()) return;
    std::vector<std::string> paths;
    paths.reserve(settled_.toForget.size());
    for (size_t at : settled_.toForget) paths.push_back(report_.outcomes[at].path);
    settled_.forgetting = std::move(settled_.toForget);
    settled_.toForget.clear();
    forgotten_ = std::async(std::launch::async, [index = cleaner_.index_, paths = std::move(paths),
                                                 ids = std::move(settled_.toForgetIds)] {
        return index->forgetCheckedAll(paths, ids);
    });
    settled_.toForgetIds.clear();
}

void CleanupRun::takeInIndexUpdate() {
    if (!forgotten_.valid()) return;
    const std::vector<ForgetResult> results = forgotten_.get();
    for (size_t i = 0; i < settled_.forgetting.size(); ++i)
        report_.outcomes[settled_.forgetting[i]].indexUpdated = results[i] != ForgetResult::failed;
    settled_.forgetting.clear();
}

// A checked group's intents (and the completions taken in before them) go to the log thread, which writes
// and syncs them while the next group is checked here and the group before is being removed, so neither
// the removals nor the checks wait for the log to reach the disk. The group waits for startRemoval.
void CleanupRun::announce(Group group) {
    if (!group.intents.empty() && !dryRun_)
        announcing_ = std::async(std::launch::async, [this, write = nextWrite(std::move(group.intents))]() mutable {
            writeOut(write);
            return std::move(write);
        });
    announced_ = std::move(group);
}

// Nothing of a group moves before its intents (and the completions before them) are on disk. Unannounced,
// an item could move and then be lost to a kill: when they cannot be written, the run stops there and
// nothing more is removed. The announced group goes to the removal thread once its intents are on disk
// and the group before it has ended its removals (they are taken in first, so the report keeps the run's
// order); after a stop, each of its items is recorded as not removed instead, so no intent stays open.
void CleanupRun::startRemoval() {
    if (!announced_) return;
    Group group = std::move(*announced_);
    announced_.reset();
    const bool announced = !announcing_.valid() || takeInWrite(announcing_.get());
    takeIn();
    if (!announced) {
        settle(leaveUnannounced(group));
        return;
    }
    if (settled_.stopped || Cleaner::stopRequested()) {
        settle(removeGroup(group, true));
        settled_.stopped = true;
        return;
    }
    removing_ = std::async(std::launch::async, [this, g = std::move(group)]() mutable { return removeGroup(g, false); });
}

// A group whose intents could not be written: nothing of it moves, and the run stops there.
CleanupRun::GroupDone CleanupRun::leaveUnannounced(Group& group) const {
    GroupDone done;
    done.items = std::move(group.stepItems);
    done.unannounced = "Not removed: " + log_.stopReason;
    for (auto& step : group.steps) {
        if (step.decided) done.outcomes.push_back(std::move(*step.decided));
        else
            done.outcomes.push_back(CleanupOutcome::skipped(step.target ? step.target->path : step.command->path, 0,
                                                            "none", *done.unannounced));
    }
    group.steps.clear();
    return done;
}

// Carries out one announced group, in the run's order; `stopped`: a quit was asked before it began, so nothing
// of it moves.
CleanupRun::GroupDone CleanupRun::removeGroup(Group& group, bool stopped) const {
    GroupDone done;
    done.items = std::move(group.stepItems);
    done.stopped = stopped;
    done.outcomes.reserve(group.steps.size());
    if (!dryRun_) {
        done.records.reserve(group.steps.size());
        done.recordRemoved.reserve(group.steps.size());
    }
    Lane lane;
    std::vector<std::optional<TargetRemoval>> removedBefore; // per step, when the group went side by side
    if (!stopped && removableSideBySide(group)) removedBefore = removeSideBySide(group, done.stopped);
    for (size_t at = 0; at < group.steps.size(); ++at) {
        CleanupStep& step = group.steps[at];
        if (step.decided) {
            if (step.recordDecided) record(done, recordOf(*step.decided, *step.classification), false);
            done.outcomes.push_back(std::move(*step.decided));
            continue;
        }
        // A quit request lets the item in hand finish; what was announced and not started is recorded as
        // not removed, so no intent stays open.
        if (removedBefore.empty() && Cleaner::stopRequested()) done.stopped = true;
        if (step.command) {
            CleanupOutcome outcome = runCommand(step, done.stopped);
            if (!done.stopped || fromUserRule(step) || dryRun_) record(done, recordOf(outcome, *step.classification), false);
            done.outcomes.push_back(std::move(outcome));
            continue;
        }
        TargetRemoval removal = at < removedBefore.size() && removedBefore[at] ? std::move(*removedBefore[at])
                                                                               : removeTarget(step, done.stopped, lane);
        recordRemoval(step, std::move(removal), done);
    }
    // The group's descriptors are closed here, on the thread that used them last.
    group.steps.clear();
    return done;
}

CleanupOutcome CleanupRun::runCommand(const CleanupStep& step, bool stopped) const {
    CleanupOutcome outcome;
    outcome.path = step.command->path;
    outcome.method = "command";
    if (fromUserRule(step)) {
        outcome.method = "none";
        outcome.status = CleanupOutcome::Status::skipped(kUserCommand);
    } else if (dryRun_) {
        outcome.status = CleanupOutcome::Status::skipped("Dry run: would run " + joined(step.command->command->argv));
    } else if (stopped) {
        outcome.method = "none";
        outcome.status = CleanupOutcome::Status::skipped(kStopped);
    } else {
        CommandResult result = cleaner_.runCommand_(step.command->command->argv);
        if (result.status == 0)
            outcome.status = CleanupOutcome::Status::done();
        else
            outcome.status = CleanupOutcome::Status::failed("exit " + std::to_string(result.status) + ": " +
                                                            Utf8Text::lastCharacters(Utf8Text::repaired(result.output), 300));
    }
    return outcome;
}

void CleanupRun::recordRemoval(const CleanupStep& step, TargetRemoval removal, GroupDone& done) const {
    AuditRecord r = recordOf(removal.outcome, *step.classification);
    // An item's record carries the moment it went to the Trash, which its .trashinfo also names.
    if (removal.trashedAt) r.date = *removal.trashedAt;
    if (removal.outcome.trashedTo) {
        r.trashedInode = removal.trashedInode;
        r.trashKey = step.trashKey;
    }
    if (!dryRun_) r.intent = step.intent;
    const bool gone = removal.outcome.status.isDone();
    if (gone) {
        done.removedAt.push_back(done.outcomes.size());
        done.removedIds.push_back(step.target->entryId);
    }
    record(done, std::move(r), gone);
    done.outcomes.push_back(std::move(removal.outcome));
}

// A group's removals (for good or to the Trash) run side by side, a folder's items (in the run's order) per
// task, each through the folder's checked descriptor; a wide folder's items are split among several tasks,
// all through that one descriptor (the kernel takes removals from one folder on several threads). Moves to
// the Trash of items of one name still each get a place of their own: a .trashinfo is created only where
// none is, and a rename never replaces. Not for a group that runs commands (they keep their place among
// the removals).
bool CleanupRun::removableSideBySide(const Group& group) const {
    if (dryRun_ || cleaner_.beforeRemoving_) return false;
    return std::none_of(group.steps.begin(), group.steps.end(), [](const CleanupStep& step) { return step.command.has_value(); });
}

std::vector<std::optional<TargetRemoval>> CleanupRun::removeSideBySide(Group& group, bool& stopped) const {
    std::vector<std::optional<TargetRemoval>> removals(group.steps.size());
    std::vector<std::vector<size_t>> byFolder;
    std::map<FolderKey, size_t> laneOf;
    size_t targets = 0;
    for (size_t i = 0; i < group.steps.size(); ++i) {
        if (!group.steps[i].target) continue;
        auto [lane, added] = laneOf.emplace(folderKeyOf(group.steps[i]), byFolder.size());
        if (added) byFolder.emplace_back();
        byFolder[lane->second].push_back(i);
        ++targets;
    }
    // A folder with more than its share of the group's items is split, so no lane holds much more than the
    // pool's share; each piece asks again on its own whether the folder's path still leads to the folder.
    const size_t share = std::max(minLaneShare, (targets + removalLanes - 1) / removalLanes);
    std::vector<std::vector<size_t>> lanes;
    for (auto& folder : byFolder) {
        if (folder.size() <= share) {
            lanes.push_back(std::move(folder));
            continue;
        }
        const size_t pieces = (folder.size() + share - 1) / share;
        for (size_t piece = 0; piece < pieces; ++piece) {
            const size_t from = folder.size() * piece / pieces, to = folder.size() * (piece + 1) / pieces;
            lanes.emplace_back(folder.begin() + static_cast<std::ptrdiff_t>(from),
                               folder.begin() + static_cast<std::ptrdiff_t>(to));
        }
    }
    std::atomic<bool> quit{stopped};
    removalArena().execute([&] {
        tbb::parallel_for(size_t{0}, lanes.size(), [&](size_t at) {
            Lane lane;
            for (size_t i : lanes[at]) {
                if (Cleaner::stopRequested()) quit.store(true);
                removals[i] = removeTarget(group.steps[i], quit.load(), lane);
            }
        });
    });
    stopped = quit.load();
    return removals;
}

// Removes one target (or tells why not); `stopped`: a quit was asked, so it stays.
TargetRemoval CleanupRun::removeTarget(const CleanupStep& step, bool stopped, Lane& lane) const {
    const RemovalTarget& target = *step.target;
    TargetRemoval removal;
    const auto folderKey = folderKeyOf(step);
    auto moved = lane.moved.find(folderKey);
    if (!stopped && moved == lane.moved.end()) {
        std::string refusal;
        const bool same = static_cast<bool>(Cleaner::reopened(step.folder, step.folderIdentity, refusal));
        moved = lane.moved.emplace(folderKey, same ? std::nullopt : std::optional<std::string>(refusal)).first;
    }
    if (stopped) {
        removal.outcome = CleanupOutcome::skipped(target.path, 0, "none", kStopped);
    } else if (moved->second) {
        removal.outcome = CleanupOutcome::skipped(target.path, 0, "none", *moved->second);
    } else {
        const std::string key = step.trashKey ? step.trashKey->toString() : std::string();
        removal = cleaner_.remove(target, mode_, dryRun_, key, lane.places, lane.accesses);
    }
    return removal;
}

// The next write: the completions held back, then `intents`.
CleanupRun::LogWrite CleanupRun::nextWrite(std::vector<AuditRecord> intents) {
    LogWrite write;
    write.lines = std::move(log_.unwritten);
    write.removed = std::move(log_.unwrittenRemoved);
    log_.unwritten.clear();
    log_.unwrittenRemoved.clear();
    write.completions = write.lines.size();
    write.lines.insert(write.lines.end(), std::make_move_iterator(intents.begin()), std::make_move_iterator(intents.end()));
    return write;
}

// Appends the write's lines and syncs them (its lines are let go here, off the run's thread).
void CleanupRun::writeOut(LogWrite& write) const {
    if (dryRun_ || write.lines.empty()) return;
    write.written = cleaner_.audit_->append(write.lines, true, &write.leftOut);
    write.lines = {};
}

// What a write did. A failure is the user's business only when a record of an item that left the disk was
// not written (the recording problem of the report); the answer is false when the intents were not written.
bool CleanupRun::takeInWrite(const LogWrite& write) {
    bool intentsWritten = true;
    for (size_t at : write.leftOut) {
        if (at >= write.completions) intentsWritten = false;
        else if (write.removed[at] && !write.written.ok() && !log_.auditError) log_.auditError = write.written.reason();
    }
    if (!intentsWritten && !write.written.ok()) log_.stopReason = write.written.reason();
    return intentsWritten;
}

// Appends the completions held back, then `intents`, here and now; false when the intents were not written.
bool CleanupRun::appendToLog(std::vector<AuditRecord> intents) {
    LogWrite write = nextWrite(std::move(intents));
    writeOut(write);
    return takeInWrite(write);
}

void CleanupRun::record(GroupDone& done, AuditRecord record, bool removed) const {
    if (dryRun_) return;
    done.records.push_back(std::move(record));
    done.recordRemoved.push_back(removed);
}

AuditRecord CleanupRun::recordOf(const CleanupOutcome& outcome, const Classification& classification) const {
    AuditRecord r;
    r.id = Uuid::random();
    r.batch = batch_;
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
}

// Cleanup sessions: planning a selection, running the plan, folding the outcome back, undoing it.
#include "Model/AppModel.h"

#include "platform/UserFolders.h"

#include <QPointer>

#include <algorithm>
#include <chrono>
#include <string_view>
#include <unordered_set>

std::optional<AppModel::CleanerMaker> AppModel::makeCleaner() const {
    if (!state_.index) return std::nullopt;
    return [index = state_.index, home = UserFolders::canonicalHome(), log = services_.auditLog(),
            isAppRunning = services_.isAppRunning, runningApps = services_.runningApps,
            openFileUsers = services_.openFileUsers, runCommand = services_.runCommand,
            installed = services_.programInstalled](std::shared_ptr<const Classifier> classifier,
                                                    std::shared_ptr<Index> readFrom) {
        return Cleaner(readFrom ? std::move(readFrom) : index, std::move(classifier), home, log, isAppRunning, runningApps, openFileUsers, runCommand,
                       installed);
    };
}

std::shared_ptr<const Classifier> AppModel::currentRulesOffGuiThread(const std::shared_ptr<LiveRules>& rules,
                                                                    const std::shared_ptr<const Classifier>& seen,
                                                                    const std::weak_ptr<TaskRunner>& weakRunner,
                                                                    const QPointer<AppModel>& self) {
    std::shared_ptr<const Classifier> classifier = rules->current()->classifier;
    // The rules changed since the model last looked: the screens take them too.
    if (classifier != seen)
        if (const std::shared_ptr<TaskRunner> runner = weakRunner.lock())
            runner->toMain([self] {
                if (self) self->refreshRules();
            });
    return classifier;
}

std::shared_ptr<void> AppModel::removalStarted() {
    // The ticket ends before the shared count it refers to lets go.
    using Hold = std::pair<std::shared_ptr<WorkInFlight>, WorkInFlight::Ticket>;
    return std::make_shared<Hold>(removals_, removals_->begin());
}

void AppModel::waitForRemovalWork() { removals_->waitUntilIdle(); }

void AppModel::beginCleanup(std::vector<EntryInfo> entries) {
    if (!state_.index || entries.empty()) return;
    refreshRules();
    std::optional<CleanerMaker> cleaner = makeCleaner();
    if (!cleaner) return;
    // Planning runs the open-file check once per item, which can take seconds: it runs on the runner and
    // the session appears when its plan is ready, unless a newer request or another index came first.
    const uint64_t ticket = planRequest_.begin();
    const int64_t generation = state_.generation;
    const double now = this->now();
    std::weak_ptr<TaskRunner> weakRunner = runner_;
    // The check is the first phase of a cleanup: a window closed meanwhile waits for it, as for the run.
    runner_->background(TaskPriority::userInitiated, [weakRunner, self = QPointer<AppModel>(this), ticket,
                                                      generation, now, cleaner = std::move(*cleaner),
                                                      entries = std::move(entries), rules = rules_,
                                                      seen = classifier_, busy = removalStarted()]() mutable {
        // The plan is made under the rules the file holds when it is made, whatever the screens showed.
        CleanupPlan plan = cleaner(currentRulesOffGuiThread(rules, seen, weakRunner, self), nullptr).plan(entries, now);
        busy.reset();
        const std::shared_ptr<TaskRunner> runner = weakRunner.lock();
        if (!runner) return;
        runner->toMain([self, ticket, generation, plan = std::move(plan)]() mutable {
            if (!self || !self->planRequest_.shouldApply(ticket, static_cast<uint64_t>(generation),
                                                         static_cast<uint64_t>(self->state_.generation)))
                return;
            CleanupSession session;
            session.id = Uuid::random();
            session.cleanedBefore = self->state_.cleanedBytes;
            session.critical = self->isCritical();
            session.plan = std::make_shared<const CleanupPlan>(std::move(plan));
            self->setSession(std::move(session));
        });
    });
}

void AppModel::beginCleanupOfChecked() {
    if (!state_.report) return;
    std::vector<EntryInfo> entries;
    for (const SuggestionGroup& group : state_.report->groups)
        for (const Suggestion& s : group.items)
            if (state_.checked.contains(s.entry.id)) entries.push_back(s.entry);
    beginCleanup(std::move(entries));
}

void AppModel::checkAllSafe() {
    if (!state_.report) return;
    std::set<int64_t> ids;
    for (const SuggestionGroup& group : state_.report->groups)
        for (const Suggestion& s : group.items)
            if (s.classification.tier == SafetyTier::safe) ids.insert(s.entry.id);
    setChecked(std::move(ids));
}

void AppModel::runCleanup(RemovalMode mode) {
    if (!state_.session || state_.session->running || state_.session->report) return;
    refreshRules();
    std::optional<CleanerMaker> cleaner = makeCleaner();
    if (!cleaner) return;
    state_.session->running = true;
    emit changed(Field::session);

    std::weak_ptr<TaskRunner> weakRunner = runner_;
    runner_->background(TaskPriority::normal, [weakRunner, self = QPointer<AppModel>(this),
                                               busy = removalStarted(), cleaner = std::move(*cleaner),
                                               plan = state_.session->plan, sessionID = state_.session->id,
                                               generation = state_.generation, mode, log = services_.auditLog(),
                                               rules = rules_, seen = classifier_, preferences = services_.preferences,
                                               ranDuplicates = state_.ranDuplicates,
                                               access = state_.hasFullDiskAccess]() mutable {
        // Every item is checked again under the rules the file holds when the run starts, never under
        // those the plan was made with.
        CleanupReport report = cleaner(currentRulesOffGuiThread(rules, seen, weakRunner, self), nullptr)
                                     .execute(*plan, mode, false);
        busy.reset();
        // Undo finds the items through their records: it is offered for what the log holds, not for what moved.
        // When every record of an item that left the disk was written, the log holds one for each item this
        // run moved to the Trash a moment ago; only a run with a recording problem asks the log again (which
        // reads the whole log and looks at every item in the Trash).
        int undoable = 0;
        if (mode == RemovalMode::trash && !report.auditError)
            undoable = static_cast<int>(std::count_if(report.outcomes.begin(), report.outcomes.end(), [](const CleanupOutcome& o) {
                return o.status.isDone() && o.trashedTo.has_value();
            }));
        else if (mode == RemovalMode::trash)
            undoable = static_cast<int>(log->restorable(report.batch).size());
        // What the run means for the lists is worked out here too: the GUI thread only takes it in.
        RunFolding folding = runFolding(*plan, report);
        // The result page counts the run in its first drawing: the cleaned total and the badges it earned.
        ProgressReading progress = readProgress(*log, *preferences, ranDuplicates, access, false);
        const std::shared_ptr<TaskRunner> runner = weakRunner.lock();
        if (!runner) return;
        runner->toMain([self, sessionID, generation, report = std::move(report), folding = std::move(folding),
                        undoable, progress = std::move(progress)]() mutable {
            if (!self) return;
            if (self->state_.session && self->state_.session->id == sessionID) self->state_.session->undoable = undoable;
            self->finishCleanup(sessionID, std::move(report), std::move(folding), generation, std::move(progress));
        });
    });
}

namespace {

// For each planned item, whether it left the disk: a done path equal to the item's path, or lying below it.
// Most items went as themselves: one look-up each. Only an item not named by a done outcome (a folder whose
// contents went one by one) is looked for below its path, in the done paths sorted.
std::vector<bool> wentFromDisk(const CleanupPlan& plan, const CleanupReport& report) {
    std::unordered_set<std::string_view> done;
    done.reserve(report.outcomes.size());
    for (const CleanupOutcome& o : report.outcomes)
        if (o.status.isDone()) done.insert(o.path);
    std::vector<std::string_view> sorted;
    std::string below;
    const auto removedBelow = [&](const std::string& path) {
        if (sorted.empty() && !done.empty()) {
            sorted.assign(done.begin(), done.end());
            std::sort(sorted.begin(), sorted.end());
        }
        below.assign(path).push_back('/');
        const auto at = std::lower_bound(sorted.begin(), sorted.end(), std::string_view(below));
        return at != sorted.end() && at->starts_with(below);
    };
    std::vector<bool> went;
    went.reserve(plan.items.size());
    for (const PlannedItem& item : plan.items) went.push_back(done.contains(item.path) || removedBelow(item.path));
    return went;
}

} // namespace

AppModel::RunFolding AppModel::runFolding(const CleanupPlan& plan, const CleanupReport& report) {
    RunFolding folding;
    const std::vector<bool> went = wentFromDisk(plan, report);
    std::vector<int64_t> removed, refused;
    removed.reserve(plan.items.size());
    for (size_t i = 0; i < plan.items.size(); ++i) (went[i] ? removed : refused).push_back(plan.items[i].id());
    // Sorted first, the sets are built in one pass each.
    std::sort(removed.begin(), removed.end());
    folding.removed.insert(removed.begin(), removed.end());
    std::erase_if(refused, [&](int64_t id) { return std::binary_search(removed.begin(), removed.end(), id); });
    for (const BlockedItem& item : plan.blocked) refused.push_back(item.entry.id);
    std::sort(refused.begin(), refused.end());
    folding.refused.insert(refused.begin(), refused.end());
    folding.commandDone = std::any_of(report.outcomes.begin(), report.outcomes.end(), [](const CleanupOutcome& o) {
        return o.method == "command" && o.status.isDone();
    });
    return folding;
}

void AppModel::finishCleanup(const Uuid& sessionID, CleanupReport report, RunFolding folding, int64_t generation,
                             ProgressReading progress) {
    takeProgress(std::move(progress));
    // The sheet may have closed, and another session opened, while the run went on: the report belongs
    // to its own session only.
    if (state_.session && state_.session->id == sessionID) {
        state_.session->running = false;
        state_.session->report = std::move(report);
        emit changed(Field::session);
    }
    // The result page is painted before the rest of the window catches up behind the sheet.
    runner_->toMainAfterRepaints([self = QPointer<AppModel>(this), folding = std::move(folding), generation] {
        if (self) self->foldInRun(folding, generation);
    });
}

void AppModel::foldInRun(const RunFolding& folding, int64_t generation) {
    if (generation == state_.generation) {
        // What the cleaner refused is offered no more, until the next scan or a change of the rules: it
        // leaves every figure, list and slice with what went.
        refused_.insert(folding.refused.begin(), folding.refused.end());
        std::set<int64_t> ids = folding.removed;
        ids.insert(refused_.begin(), refused_.end());
        dropFromLists(ids);
    } else {
        // Another index was installed meanwhile: the plan's ids name its entries no more, so the lists are
        // left alone and a rescan is advised instead.
        adviseRescan();
    }
    // The scan running now may have walked these items before they went.
    if (folding.commandDone || state_.scanning) adviseRescan();
    refreshAfterRemoval();
    refreshVolume();
    publishSnapshot(true);
    // A history read while the run went on (the history screen opened meanwhile) holds only the records
    // written by then: the history shown after a run includes all of it.
    loadHistory();
}

std::vector<PlannedItem> AppModel::removedItems(const CleanupPlan& plan, const CleanupReport& report) {
    const std::vector<bool> went = wentFromDisk(plan, report);
    std::vector<PlannedItem> out;
    for (size_t i = 0; i < plan.items.size(); ++i)
        if (went[i]) out.push_back(plan.items[i]);
    return out;
}

void AppModel::dropFromLists(const std::set<int64_t>& ids) {
    // Whatever left the disk left the index with it (a folder's files included), so every list keeps only
    // what the index still holds: a removal by this program, by the helper or an emptying of the Trash.
    std::set<int64_t> missing;
    if (const std::shared_ptr<Index> index = state_.index) {
        std::set<int64_t> shown(state_.checked.begin(), state_.checked.end());
        if (state_.report)
            for (const SuggestionGroup& group : state_.report->groups)
                for (const Suggestion& s : group.items) shown.insert(s.entry.id);
        if (state_.oldFiles)
            for (const Suggestion& s : *state_.oldFiles) shown.insert(s.entry.id);
        for (const BigFile& f : state_.biggestMine) shown.insert(f.id());
        if (state_.dupGroups)
            for (const DuplicateGroup& group : *state_.dupGroups)
                for (const DuplicateFile& f : group.files) shown.insert(f.id());
        const Index::ReadHold reads = index->holdReads();
        for (int64_t id : shown)
            if (!ids.contains(id) && !index->entry(id)) missing.insert(id);
    }
    const auto gone = [&](int64_t id) { return ids.contains(id) || missing.contains(id); };

    std::set<int64_t> checked;
    for (int64_t id : state_.checked)
        if (!gone(id)) checked.insert(id);
    setChecked(std::move(checked));

    if (state_.report) {
        SuggestionReport pruned = reportOf(*state_.report, [&](const Suggestion& s) -> std::optional<uint64_t> {
            if (gone(s.entry.id)) return std::nullopt;
            return s.bytes;
        });
        assign(&AppState::report, std::optional<SuggestionReport>(std::move(pruned)), Field::report);
    }
    if (state_.oldFiles) {
        std::vector<Suggestion> kept;
        std::copy_if(state_.oldFiles->begin(), state_.oldFiles->end(), std::back_inserter(kept),
                     [&](const Suggestion& s) { return !gone(s.entry.id); });
        assign(&AppState::oldFiles, std::optional<std::vector<Suggestion>>(std::move(kept)), Field::oldFiles);
    }
    std::vector<BigFile> biggest;
    std::copy_if(state_.biggestMine.begin(), state_.biggestMine.end(), std::back_inserter(biggest),
                 [&](const BigFile& f) { return !gone(f.id()); });
    if (biggest.size() != state_.biggestMine.size()) {
        assign(&AppState::biggestMine, std::move(biggest), Field::biggestMine);
        // The next largest files take the places of those that went.
        loadBiggestMine();
    }
    if (state_.dupGroups) {
        std::vector<DuplicateGroup> groups;
        for (const DuplicateGroup& group : *state_.dupGroups) {
            DuplicateGroup kept = group;
            std::erase_if(kept.files, [&](const DuplicateFile& f) { return gone(f.id()); });
            if (kept.files.size() >= 2) groups.push_back(std::move(kept));
        }
        if (groups != *state_.dupGroups)
            assign(&AppState::dupGroups, std::optional<std::vector<DuplicateGroup>>(std::move(groups)), Field::dupGroups);
    }
}

void AppModel::adviseRescan() {
    if (state_.scanning) changedDuringScan_ = true;
    assign(&AppState::needsRescan, true, Field::needsRescan);
}

void AppModel::refreshAfterRemoval() {
    const std::shared_ptr<Index> index = state_.index;
    if (!index) return;
    assign(&AppState::summary, index->summary(), Field::summary);
    assign(&AppState::dataVersion, state_.dataVersion + 1, Field::dataVersion);
    if (state_.current && index->entry(state_.current->id)) {
        const std::optional<int64_t> selected =
            state_.selected ? std::optional<int64_t>(state_.selected->id) : std::nullopt;
        navigateTo(state_.current->id);
        if (selected) select(selected);
        loadReconciliation();
        return;
    }
    if (const std::optional<int64_t> root = index->rootID()) navigateTo(*root);
    loadReconciliation();
}

void AppModel::undoCleanup() {
    if (!state_.session || !state_.session->report || !state_.index) return;
    const Uuid batch = state_.session->report->batch;
    if (state_.undoing.contains(batch)) return;
    state_.session->undoing = true;
    emit changed(Field::session);
    // The count belongs to the session that asked: a sheet closed meanwhile (or another one opened) drops it.
    restoreInBackground(batch, [sessionID = state_.session->id](AppModel& model,
                                                                const TrashedItems::RestoreResult& result) {
        if (model.state_.session && model.state_.session->id == sessionID) {
            model.state_.session->undoing = false;
            model.state_.session->restoredCount = static_cast<int>(result.restored);
            emit model.changed(Field::session);
        }
        model.followRestored(result);
        model.refreshVolume();
        model.publishSnapshot(true);
    });
}

void AppModel::followRestored(const TrashedItems::RestoreResult& result) {
    if (result.restored <= 0) return;
    // What the index could not take, and what a scan running now may have walked past, wait for a rescan.
    if (result.unindexed > 0 || state_.scanning) adviseRescan();
    if (!state_.index || result.unindexed >= result.restored) return;
    // The index holds what came back: every list takes it in again, as they let go of what a removal took.
    refreshAfterRemoval();
    analyze(true);
    loadBiggestMine();
    if (state_.oldFiles) {
        assign(&AppState::oldFiles, std::optional<std::vector<Suggestion>>(), Field::oldFiles);
        findOldFiles();
    }
    if (state_.dupGroups && !state_.dupStatus) findDuplicates();
}

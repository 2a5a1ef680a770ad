// The cleanup history from the audit log, and putting back one of its batches.
#include "Model/AppModel.h"

#include "cleanup/TrashedItems.h"

#include <QPointer>

#include <algorithm>
#include <map>

std::vector<HistoryBatch> AppModel::buildHistory(AuditLog& log) {
    std::map<Uuid, int> undoable;
    for (const AuditRecord& r : log.restorable()) ++undoable[r.batch];

    // Batches in the order their first record appears, so equal dates keep log order.
    std::vector<HistoryBatch> batches;
    std::map<Uuid, size_t> slot;
    log.forEachRecord([&](const AuditRecord& r) {
        // A folder deleted for good in part left the disk in part: it counts, with the bytes that went.
        const bool partly = r.partlyRemoved();
        if (r.kind != "clean" || (r.status != "done" && !partly)) return;
        auto [at, added] = slot.try_emplace(r.batch, batches.size());
        if (added) {
            HistoryBatch b;
            b.id = r.batch;
            b.date = r.date;
            const auto count = undoable.find(r.batch);
            b.undoable = count == undoable.end() ? 0 : count->second;
            batches.push_back(std::move(b));
        }
        HistoryBatch& b = batches[at->second];
        if (partly) ++b.partly;
        else if (r.method == "trash") ++b.trashed;
        else if (r.method == "delete") ++b.deleted;
        else if (r.method == "command") ++b.commands;
        if (r.method != "command") b.bytes += r.bytes;
        b.paths.push_back(r.path);
        b.date = std::min(b.date, r.date);
    });
    std::stable_sort(batches.begin(), batches.end(),
                     [](const HistoryBatch& a, const HistoryBatch& b) { return a.date > b.date; });
    return batches;
}

// A newer load supersedes an older one: an older load finishing last could otherwise bring back a
// history from before an undo.
void AppModel::loadHistory() {
    const uint64_t ticket = historyRequest_.begin();
    std::weak_ptr<TaskRunner> weakRunner = runner_;
    runner_->background(TaskPriority::utility,
                        [weakRunner, self = QPointer<AppModel>(this), ticket, log = services_.auditLog()] {
                            std::vector<HistoryBatch> history = buildHistory(*log);
                            // Answered from the read the history just made (the log keeps it cached).
                            const uint64_t damaged = log->damagedLines();
                            const std::shared_ptr<TaskRunner> runner = weakRunner.lock();
                            if (!runner) return;
                            runner->toMain([self, ticket, damaged, history = std::move(history)]() mutable {
                                if (!self || !self->historyRequest_.isNewest(ticket)) return;
                                self->assign(&AppState::historyDamagedLines, damaged, Field::historyDamagedLines);
                                self->assign(&AppState::history, std::move(history), Field::history);
                            });
                        });
}

std::string AppModel::undoText(const TrashedItems::RestoreResult& result) {
    const std::string restored = std::to_string(result.restored);
    if (result.failed.empty()) return "Put " + restored + " item" + (result.restored == 1 ? "" : "s") + " back.";
    return "Put " + restored + " back. " + std::to_string(result.failed.size()) +
           " couldn't be restored: " + result.failed.front();
}

// Putting back works from the audit log alone, so it needs no index.
void AppModel::undoBatch(const Uuid& batch) {
    if (state_.undoing.contains(batch)) return;
    const uint64_t ticket = historyUndoRequest_.begin();
    restoreInBackground(batch, [ticket, batch](AppModel& model, const TrashedItems::RestoreResult& result) {
        model.followRestored(result);
        // The card shows what was put back as the banner tells it, not only once the log has been read again.
        std::vector<HistoryBatch> history = model.state_.history;
        for (HistoryBatch& b : history)
            if (b.id == batch) b.undoable = std::max(0, b.undoable - static_cast<int>(result.restored));
        if (history != model.state_.history) model.assign(&AppState::history, std::move(history), Field::history);
        if (model.historyUndoRequest_.isNewest(ticket)) model.setHistoryMessage(undoText(result));
        model.refreshVolume();
        model.loadHistory();
    });
}

// A restore moves items and then records them: like a run, it is removal work the program waits for.
void AppModel::restoreInBackground(const Uuid& batch,
                                   std::function<void(AppModel& model, const TrashedItems::RestoreResult& result)> done) {
    std::set<Uuid> undoing = state_.undoing;
    undoing.insert(batch);
    assign(&AppState::undoing, std::move(undoing), Field::undoing);
    auto restore = services_.restoreFromTrash;
    if (!restore) restore = [](AuditLog& log, std::optional<Uuid> which) { return TrashedItems::restore(log, which); };
    std::weak_ptr<TaskRunner> weakRunner = runner_;
    runner_->background(TaskPriority::userInitiated,
                        [weakRunner, self = QPointer<AppModel>(this), busy = removalStarted(),
                         log = services_.auditLog(), restore = std::move(restore), batch, index = state_.index,
                         generation = state_.generation, done = std::move(done)]() mutable {
                            TrashedItems::RestoreResult result = restore(*log, batch);
                            // What came back takes its rows in the index again, measured on disk, so the
                            // lists show it with no rescan.
                            if (index) result.unindexed = Cleaner::reindexRestored(*index, result.paths);
                            else result.unindexed = result.restored;
                            busy.reset();
                            const std::shared_ptr<TaskRunner> runner = weakRunner.lock();
                            if (!runner) return;
                            runner->toMain([self, batch, generation, done = std::move(done),
                                            result = std::move(result)]() mutable {
                                if (!self) return;
                                // Another index came meanwhile: the rows went to the one it replaced.
                                if (generation != self->state_.generation) result.unindexed = result.restored;
                                done(*self, result);
                                std::set<Uuid> undoing = self->state_.undoing;
                                undoing.erase(batch);
                                self->assign(&AppState::undoing, std::move(undoing), Field::undoing);
                            });
                        });
}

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
        if (r.kind != "clean" || r.status != "done") return;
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
        if (r.method == "trash") ++b.trashed;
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
                            const std::shared_ptr<TaskRunner> runner = weakRunner.lock();
                            if (!runner) return;
                            runner->toMain([self, ticket, history = std::move(history)]() mutable {
                                if (!self || !self->historyRequest_.isNewest(ticket)) return;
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
    const TrashedItems::RestoreResult result = TrashedItems::restore(*services_.auditLog(), batch);
    if (result.restored > 0) adviseRescan();
    setHistoryMessage(undoText(result));
    refreshVolume();
    loadHistory();
}

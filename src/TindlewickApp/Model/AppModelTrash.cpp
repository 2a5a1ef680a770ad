// Finishing what the Trash holds: purging our own items, or emptying every Trash of the user.
#include "Model/AppModel.h"

#include "Model/LinuxWords.h"

#include "cleanup/TrashedItems.h"
#include "core/FormatBytes.h"

#include "platform/UserFolders.h"

#include <QPointer>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

std::string AppModel::purgeText(const PurgeResult& result) {
    if (!result.failed.empty())
        return "Couldn't delete everything: " + result.failed.front() +
               std::string(LinuxWords::forText(
                   ". Full Disk Access lets Tindlewick empty its own items, or empty the Trash in Finder."));
    if (result.removed > 0) return "Deleted " + formatBytes(result.bytes).toStdString() + " from the Trash.";
    return "Nothing of ours was left in the Trash.";
}

std::string AppModel::emptyText(const Trash::EmptyResult& result) {
    if (result.failed.empty()) return "Trash emptied.";
    return std::string(LinuxWords::forText("Couldn't empty the Trash: ")) + result.failed.front() + ".";
}

// Purging works from the audit log alone (what it lists as restorable), so it needs no index. Two purges
// at once would fail on each other's items: one purge or emptying runs at a time.
void AppModel::forgetVanished(Index& index, const std::vector<std::string>& folders) {
    for (const std::string& folder : folders) {
        const std::optional<int64_t> id = index.resolve(folder);
        if (!id) continue;
        for (const EntryInfo& child : index.children(*id, std::max<int64_t>(index.childCount(*id), 1))) {
            const std::string path = folder + "/" + child.name;
            struct stat status {};
            if (::lstat(path.c_str(), &status) != 0 && errno == ENOENT) index.forget(path);
        }
    }
}

void AppModel::startTrashWork(std::function<std::string(AuditLog&)> work) {
    if (trashWorkRunning_) return;
    trashWorkRunning_ = true;
    std::weak_ptr<TaskRunner> weakRunner = runner_;
    runner_->background(TaskPriority::normal, [weakRunner, self = QPointer<AppModel>(this), busy = removalStarted(),
                                               log = services_.auditLog(), work = std::move(work),
                                               index = state_.index, generation = state_.generation]() mutable {
        std::string message = work(*log);
        // What left the Trash leaves the index too (the home Trash is part of a scan of the home).
        if (index) {
            const std::string trash = UserFolders::dataHome() + "/Trash";
            forgetVanished(*index, {trash + "/files", trash + "/info"});
        }
        busy.reset();
        const std::shared_ptr<TaskRunner> runner = weakRunner.lock();
        if (!runner) return;
        runner->toMain([self, generation, message = std::move(message)] {
            if (!self) return;
            self->trashWorkRunning_ = false;
            if (self->isCurrent(generation)) {
                self->dropFromLists({});
                self->refreshAfterRemoval();
            }
            self->refreshVolume();
            self->setPurgeMessage(message);
        });
    });
}

void AppModel::purgeOurTrash() {
    startTrashWork([](AuditLog& log) { return purgeText(TrashedItems::purge(log)); });
}

void AppModel::emptyEntireTrash() {
    std::function<Trash::EmptyResult()> emptyTrash = services_.hook.emptyTrash;
    if (!emptyTrash) emptyTrash = [] { return Trash::emptyAll(); };
    startTrashWork([emptyTrash](AuditLog& log) {
        // Our own items first, so each one leaves its purge record before the whole Trash goes.
        TrashedItems::purge(log);
        return emptyText(emptyTrash());
    });
}

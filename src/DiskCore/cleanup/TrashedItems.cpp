#include "cleanup/TrashedItems.h"

#include "platform/Trash.h"
#include "util/Log.h"
#include "util/UtcDate.h"

namespace {

// The record of a purge or restore of the clean record `of`.
AuditRecord followUp(const AuditRecord& of, const Uuid& batch, const char* kind) {
    AuditRecord r;
    r.id = Uuid::random();
    r.batch = batch;
    r.date = UtcDate::now();
    r.kind = kind;
    r.path = of.path;
    r.trashedTo = of.trashedTo;
    r.bytes = of.bytes;
    r.method = kind;
    r.ruleID = of.ruleID;
    r.tier = of.tier;
    r.status = "done";
    return r;
}

} // namespace

PurgeResult TrashedItems::purge(AuditLog& audit) {
    PurgeResult result;
    const Uuid batch = Uuid::random();
    std::vector<AuditRecord> records;
    for (const auto& item : audit.restorable(std::nullopt)) {
        if (!item.trashedTo) continue;
        const std::string& trashedTo = *item.trashedTo;
        // Only ever inside a Trash: a damaged line must not make this delete anything else.
        if (!Trash::isInsideTrash(trashedTo)) {
            result.failed.push_back(notInsideTrash(trashedTo));
            continue;
        }
        if (const ActionResult purged = Trash::purge(trashedTo); !purged.ok()) {
            result.failed.push_back(trashedTo + ": " + purged.reason());
            continue;
        }
        ++result.removed;
        result.bytes += item.bytes;
        records.push_back(followUp(item, batch, "purge"));
    }
    // The items are gone either way; a purge that could not be recorded leaves their clean records
    // pointing at emptied places, which the Trash's information files no longer vouch for.
    if (const ActionResult written = audit.append(records); !written.ok())
        Log::warning(Log::Area::trash, "the purge was not recorded: " + written.reason());
    return result;
}

TrashedItems::RestoreResult TrashedItems::restore(AuditLog& audit, std::optional<Uuid> batch) {
    RestoreResult result;
    std::vector<AuditRecord> records;
    for (const auto& item : audit.restorable(batch)) {
        if (!item.trashedTo) continue;
        const std::string& trashedTo = *item.trashedTo;
        if (!Trash::isInsideTrash(trashedTo)) {
            result.failed.push_back(notInsideTrash(trashedTo));
            continue;
        }
        auto moved = Trash::restore(trashedTo, item.path);
        switch (moved.status) {
        case Trash::RestoreStatus::occupied: result.failed.push_back(occupied(item.path)); continue;
        case Trash::RestoreStatus::refused:
        case Trash::RestoreStatus::failed: result.failed.push_back(item.path + ": " + moved.error); continue;
        case Trash::RestoreStatus::done: break;
        }
        ++result.restored;
        AuditRecord r = followUp(item, item.batch, "restore");
        r.restoredRecord = item.id;
        records.push_back(std::move(r));
    }
    if (const ActionResult written = audit.append(records); !written.ok())
        Log::warning(Log::Area::trash, "the restore was not recorded: " + written.reason());
    return result;
}

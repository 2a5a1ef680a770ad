#include "cleanup/TrashedItems.h"

#include "platform/Trash.h"
#include "util/Log.h"
#include "util/UtcDate.h"

#include <chrono>
#include <unordered_map>
#include <map>
#include <set>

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

// The batch's items that went to the Trash and that no later record put back, purged or replaced at their
// place in the Trash, in log order: what an undo of the batch is expected to find.
std::vector<AuditRecord> expectedInTrash(AuditLog& audit, const Uuid& batch) {
    std::vector<AuditRecord> items;
    std::set<Uuid> undone;
    std::unordered_map<std::string, size_t> latest; // by Trash location: the latest record there, into `all`
    std::vector<AuditRecord> all = audit.records();
    for (size_t i = 0; i < all.size(); ++i) {
        const AuditRecord& r = all[i];
        if (r.restoredRecord) undone.insert(*r.restoredRecord);
        if (r.trashedTo && r.kind != "intent") latest[*r.trashedTo] = i;
    }
    for (size_t i = 0; i < all.size(); ++i) {
        const AuditRecord& r = all[i];
        if (r.batch != batch || r.kind != "clean" || r.status != "done" || r.method != "trash" || !r.trashedTo) continue;
        if (undone.count(r.id)) continue;
        const AuditRecord& last = all[latest[*r.trashedTo]];
        if (&last != &r && last.kind == "purge") continue; // purged for good: gone as it should be
        items.push_back(r);
    }
    return items;
}

} // namespace

PurgeResult TrashedItems::purge(AuditLog& audit) {
    PurgeResult result;
    const Uuid batch = Uuid::random();
    std::vector<AuditRecord> items;
    for (auto& item : audit.restorable(std::nullopt)) {
        if (!item.trashedTo) continue;
        // Only ever inside a Trash: a damaged line must not make this delete anything else.
        if (!Trash::isInsideTrash(*item.trashedTo)) {
            result.failed.push_back(notInsideTrash(*item.trashedTo));
            continue;
        }
        items.push_back(std::move(item));
    }
    if (items.empty()) return result;

    // The log is kept ahead of the disk, as a cleanup keeps it: every item's intent is on disk before any
    // item goes, so a purge cut short leaves intents that the next start settles by looking at the Trash
    // (see InterruptedRemovals). The run's lock tells a purge in progress from one cut short.
    AuditLog::RunHold hold = audit.holdRun(batch);
    std::vector<AuditRecord> intents;
    intents.reserve(items.size());
    for (const auto& item : items) {
        AuditRecord intent = followUp(item, batch, "intent");
        intent.method = "purge";
        intent.status = "pending";
        intent.trashedInode = item.trashedInode;
        intent.trashKey = item.trashKey;
        intents.push_back(std::move(intent));
    }
    if (const ActionResult written = audit.append(intents, true); !written.ok()) {
        for (const auto& item : items) result.failed.push_back(*item.trashedTo + ": " + written.reason());
        return result;
    }
    std::vector<AuditRecord> records;
    for (size_t i = 0; i < items.size(); ++i) {
        const AuditRecord& item = items[i];
        const std::string& trashedTo = *item.trashedTo;
        bool started = false;
        const ActionResult purged = Trash::purge(trashedTo, &started);
        AuditRecord r = followUp(item, batch, "purge");
        r.intent = intents[i].id;
        if (purged.ok()) {
            ++result.removed;
            result.bytes += item.bytes;
        } else {
            result.failed.push_back(trashedTo + ": " + purged.reason());
            r.status = started ? "failed" : "skipped";
            r.error = purged.reason();
            // Untouched, it stays the cleanup's item: a record that names no Trash location ends nothing.
            if (!started) r.trashedTo.reset();
        }
        records.push_back(std::move(r));
    }
    // The items are gone either way; a purge that could not be recorded leaves its intents, which the next
    // start settles.
    if (const ActionResult written = audit.append(records, true); !written.ok())
        Log::warning(Log::Area::trash, "the purge was not recorded: " + written.reason());
    hold.release();
    return result;
}

TrashedItems::RestoreResult TrashedItems::restore(AuditLog& audit, std::optional<Uuid> batch) {
    RestoreResult result;
    std::vector<AuditRecord> items;
    std::vector<AuditRecord> restorable = audit.restorable(batch);
    // With one batch, its items that are no longer where the Trash kept them are told too.
    std::vector<AuditRecord> missing;
    if (batch) {
        std::set<Uuid> found;
        for (const auto& item : restorable) found.insert(item.id);
        for (auto& item : expectedInTrash(audit, *batch))
            if (!found.count(item.id)) missing.push_back(std::move(item));
    }
    const std::vector<std::string> mountPoints = Trash::mountPoints();
    for (auto& item : restorable) {
        if (!item.trashedTo) continue;
        if (!Trash::isInsideTrash(*item.trashedTo, mountPoints)) {
            result.failed.push_back(notInsideTrash(*item.trashedTo));
            continue;
        }
        items.push_back(std::move(item));
    }
    // Announced first, as a cleanup announces its items: an undo cut short between a move and its record
    // leaves an intent that the next start settles by looking where the item is. The intents carry the
    // batch of the records they undo, whose run locks are held meanwhile.
    std::map<Uuid, AuditLog::RunHold> holds;
    std::vector<AuditRecord> intents;
    intents.reserve(items.size());
    for (const auto& item : items) {
        if (!holds.count(item.batch)) holds.emplace(item.batch, audit.holdRun(item.batch));
        AuditRecord intent = followUp(item, item.batch, "intent");
        intent.method = "restore";
        intent.status = "pending";
        intent.trashedInode = item.trashedInode;
        intent.trashKey = item.trashKey;
        intents.push_back(std::move(intent));
    }
    if (!intents.empty())
        if (const ActionResult written = audit.append(intents, true); !written.ok()) {
            for (const auto& item : items) result.failed.push_back(item.path + ": " + written.reason());
            return result;
        }
    // The items go back in chunks, a few hundred or a few tens of milliseconds' worth each: the Trash and
    // the folders they go back into are opened once per chunk, and the chunk's records (one per item,
    // back or not) are written together right after its last move. An undo cut short leaves the intents
    // of the chunk in hand without records, which the next start settles by looking where each item is.
    constexpr size_t chunkItems = 256;
    constexpr auto chunkTime = std::chrono::milliseconds(50);
    std::vector<AuditRecord> records;
    std::optional<Trash::KeptFolders> kept;
    auto chunkStart = std::chrono::steady_clock::now();
    auto writeChunk = [&] {
        if (const ActionResult written = audit.append(records); !written.ok())
            Log::warning(Log::Area::trash, "the restore was not recorded: " + written.reason());
        records.clear();
        kept.reset();
    };
    for (size_t i = 0; i < items.size(); ++i) {
        const AuditRecord& item = items[i];
        if (!kept) {
            kept.emplace();
            chunkStart = std::chrono::steady_clock::now();
        }
        auto moved = Trash::restore(*item.trashedTo, item.path, *kept);
        std::optional<std::string> failure;
        switch (moved.status) {
        case Trash::RestoreStatus::occupied: failure = occupied(item.path); break;
        case Trash::RestoreStatus::refused:
        case Trash::RestoreStatus::failed: failure = item.path + ": " + moved.error; break;
        case Trash::RestoreStatus::done: break;
        }
        if (failure) {
            result.failed.push_back(*failure);
            records.push_back(stayed(intents[i], moved.status == Trash::RestoreStatus::occupied ? "skipped" : "failed", *failure));
        } else {
            ++result.restored;
            result.paths.push_back(item.path);
            AuditRecord r = followUp(item, item.batch, "restore");
            r.restoredRecord = item.id;
            r.intent = intents[i].id;
            records.push_back(std::move(r));
        }
        if (records.size() >= chunkItems || std::chrono::steady_clock::now() - chunkStart >= chunkTime) writeChunk();
    }
    writeChunk();
    for (auto& [id, hold] : holds) hold.release();
    for (const auto& item : missing) result.failed.push_back(notFound(item.path));
    return result;
}

AuditRecord TrashedItems::stayed(const AuditRecord& intent, const std::string& status, const std::string& text) {
    AuditRecord r = intent;
    r.id = Uuid::random();
    r.date = UtcDate::now();
    r.kind = "restore";
    r.status = status;
    r.error = text;
    r.intent = intent.id;
    // Naming neither the record it would have undone nor a Trash location, it ends nothing: the item is
    // still the cleanup's, in the Trash.
    r.trashedTo.reset();
    r.trashedInode.reset();
    r.trashKey.reset();
    r.restoredRecord.reset();
    return r;
}

#pragma once
#include "audit/AuditLog.h"
#include "cleanup/PurgeResult.h"
#include "util/Uuid.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Deleting for good, or putting back, the items this program moved to the Trash, found through the
// audit log alone (the items it lists as restorable). Each success leaves one audit record; failures
// leave a text in the result and the item where it was. The scan index is not touched.
class TrashedItems {
public:
    struct RestoreResult {
        std::int64_t restored = 0;       // items moved back
        std::vector<std::string> failed; // one text per item that stayed in the Trash
        std::vector<std::string> paths;  // where the items moved back are now
        // Items moved back that the scan index was not given (Cleaner::reindexRestored): a rescan shows them.
        std::int64_t unindexed = 0;
    };

    // Deletes every restorable item (with its .trashinfo) under one new batch: first an "intent" per item
    // (synced before anything goes), then one "purge" record per item completing it ("done"; "failed" for
    // an item partly deleted, which is no longer offered; "skipped", naming no Trash location, for one
    // left whole).
    static PurgeResult purge(AuditLog& audit);

    // Moves the restorable items of one batch (of all batches when none is given) back to where they
    // came from, never replacing anything there, and appends one "restore" record per item, carrying the
    // batch and id of the record it undoes, written with the others of its chunk (a few hundred items or
    // a few tens of milliseconds) right after the chunk's last move; every item is announced by an
    // "intent" first (synced), which that record completes. With a batch, an item of it that went to
    // the Trash and is no longer there (nor put back, nor purged) is told as not found.
    static RestoreResult restore(AuditLog& audit, std::optional<Uuid> batch);

    // The failure text of an item whose recorded Trash location is not inside a Trash folder.
    static std::string notInsideTrash(const std::string& trashedTo) { return trashedTo + ": not inside a Trash folder"; }
    // The record completing a restore intent (see restore) whose item stayed in the Trash: a "restore"
    // with `status` and `text` that names no Trash location and undoes nothing.
    static AuditRecord stayed(const AuditRecord& intent, const std::string& status, const std::string& text);

    // The failure text of an item that is no longer where the Trash kept it.
    static std::string notFound(const std::string& path) { return path + ": it is no longer in the Trash"; }
    // The failure text of an item whose original location is taken.
    static std::string occupied(const std::string& path) { return path + ": something already exists there"; }
};

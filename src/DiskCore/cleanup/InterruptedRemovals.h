#pragma once
#include "audit/AuditLog.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Settles what a cleanup cut short (killed, crashed, logged out) left open in the audit log: the intents
// its items announced before moving, with no record of how they ended. Each is completed by looking at
// the disk: an item in the Trash under a .trashinfo that carries the intent's key and names its path, the
// item the intent announced, gets its "clean" record (so History, Undo and purge find it); an item still at
// its place gets a "skipped" one; a deleted item that is gone gets its "delete" record, and a folder
// deleted in part a "failed" one with the bytes that went. The empty information files a move cut short
// left behind are removed. A purge's and an undo's intents are settled the same way (see TrashedItems):
// an item gone from the Trash gets its "purge" record, one found back at its place its "restore" record.
// Intents of a run still going (in this program or another) are left alone. Both programs settle at
// their start.
class InterruptedRemovals {
public:
    struct Result {
        std::int64_t completed = 0; // items found removed (in the Trash, or deleted), now recorded
        std::int64_t notRemoved = 0; // items found where they were
        std::int64_t partly = 0;     // folders found deleted in part, now recorded so
        std::optional<std::string> error; // the log could not be written
    };

    // Settles every open intent of runs that no process runs any more, looking for trashed items in
    // `trashFolders`.
    static Result settle(AuditLog& audit, const std::vector<std::string>& trashFolders);
    // The same over the user's Trash folders; nothing is looked at when no intent is open.
    static Result settle(AuditLog& audit);

    // The text of an item found where it was.
    static constexpr std::string_view interrupted = "The cleanup was interrupted before this item was removed.";
    // The text of a folder found deleted in part.
    static constexpr std::string_view partlyRemoved =
        "Partly removed: the cleanup was interrupted while deleting it; what was left stays.";
    // The text of an item a purge cut short left whole in the Trash.
    static constexpr std::string_view interruptedPurge = "The purge was interrupted before this item was deleted.";
    // The text of an item an undo cut short left in the Trash.
    static constexpr std::string_view interruptedRestore = "The undo was interrupted before this item was put back.";
};

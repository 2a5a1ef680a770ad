#pragma once
#include "util/Uuid.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// One line of the audit log: an item a cleanup is about to remove (an "intent", which a later "clean" line
// naming it completes), an item a cleanup acted on, an item purged from the Trash for good, or an item put
// back. kind, method, tier and status stay plain strings, so any text reads back unchanged.
struct AuditRecord {
    Uuid id;                                 // this record's own identifier
    Uuid batch;                              // shared by the records of one run; a restore repeats the undone record's
    double date = 0;                         // seconds since 1970, whole seconds in the file
    std::string kind;                        // "intent", "clean", "purge" or "restore"
    std::string path;                        // where the item was found (and where a restore puts it back)
    std::optional<std::string> trashedTo;    // the item's full path inside the Trash
    std::uint64_t bytes = 0;                 // the item's size as the cleanup counted it
    std::string method;                      // "trash", "delete", "command", "none", "purge" or "restore"
    std::optional<std::string> ruleID;       // the rule that decided the item's classification
    std::string tier;                        // "safe", "review" or "protected"
    std::string status;                      // "done", "failed" or "skipped"
    std::optional<std::string> error;        // the failure or skip text
    std::optional<Uuid> restoredRecord;      // restore records: the id of the clean record undone
    std::optional<std::uint64_t> trashedInode; // inode of the item at its Trash location (a move keeps the one
                                               // it had when it was checked)
    std::optional<Uuid> trashKey;            // the key written into the item's .trashinfo (our own items only)
    std::optional<Uuid> intent;              // clean records: the id of the intent record this one completes

    bool operator==(const AuditRecord&) const = default;

    // The start of the failure text of an item deleted for good in part: what went is gone (its bytes in
    // `bytes`), what was left stays.
    static constexpr std::string_view partlyRemovedPrefix = "Partly removed: ";
    // A cleanup's item deleted in part.
    bool partlyRemoved() const {
        return kind == "clean" && method == "delete" && status == "failed" && error && error->starts_with(partlyRemovedPrefix);
    }

    // The compact JSON line without its line feed: keys in field order, absent optionals left out,
    // upper-case UUIDs, dates as "yyyy-MM-ddTHH:mm:ssZ". None when a text is not valid UTF-8.
    std::optional<std::string> toJsonLine() const;
    // The same line appended to `out` (a writer of many lines builds them in one buffer); false, with
    // `out` as it was, when a text is not valid UTF-8.
    bool appendJsonLine(std::string& out) const;

    // Reads one line. Accepts any standard JSON (every escape, keys in any order, extra keys of any
    // type, null for an absent optional, UUIDs in either case); none when the line is not one JSON object,
    // a required key is missing, a value has the wrong type or a date has another form. The reader is
    // simdjson's: it measured faster than a hand-written one. Its limits make a line unreadable too: an
    // integer beyond 64 bits or a number beyond a double's range anywhere, values nested over 1,024 deep.
    static std::optional<AuditRecord> fromJsonLine(std::string_view line);
};

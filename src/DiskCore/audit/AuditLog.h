#pragma once
#include "audit/AuditRecord.h"
#include "util/ActionResult.h"
#include "util/UniqueFd.h"
#include "util/Uuid.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The append-only log "audit.jsonl": one JSON line per item a cleanup acted on, per item purged from the
// Trash and per item put back. Both programs append to the same file; each batch is written with one
// write at the end of the file, so batches of different writers never interleave.
//
// Appends and reads of one object are serialised by its own lock. Reading keeps the decoded file in a
// process-wide cache while its identity (device, inode and birth), size and modification times stay the
// same, and decodes only the appended lines when it has grown (its start, middle and the end of what was
// read still the same bytes), so repeated reads of a large log are cheap. restorable() asks
// TrashListing what the Trash still holds, and examines only the items found there.
class AuditLog {
public:
    // The clock the Trash's times are compared with, in seconds since the epoch (UtcDate::now() unless
    // given): a Trash folder or information file that changed a moment before it is looked at again on
    // every call of restorable().
    using Clock = std::function<double()>;
    explicit AuditLog(std::string url, Clock now = {});
    AuditLog(const AuditLog&) = delete;
    AuditLog& operator=(const AuditLog&) = delete;

    // A new log object for the data folder's "audit.jsonl", or the former product's file when only that
    // one exists. Every call makes a separate object with its own lock.
    static std::shared_ptr<AuditLog> standard();

    const std::string& url() const { return url_; }

    // Appends one batch. An empty batch touches nothing. With `durable`, returns only once the lines are
    // on the disk (fdatasync). Done when every record was written; otherwise failed with what went wrong
    // (records that cannot be encoded are left out, the others still written). `leftOut`, when given, gets the positions
    // of the records that were not written: those that cannot be encoded, or all when writing failed.
    ActionResult append(const std::vector<AuditRecord>& batch, bool durable = false,
                        std::vector<size_t>* leftOut = nullptr);

    // The "intent" records that no later record completes (names in its `intent`), in file order: the
    // items of runs that are still going or that ended without writing how their items ended.
    std::vector<AuditRecord> pendingIntents();

    // A run that writes intents holds a lock named after its batch for as long as it lives (the lock
    // goes with its process, however that ends), so another program can tell a run in progress from one
    // that was cut short. The holder releases it after the run's last records are written.
    struct RunHold {
        std::shared_ptr<UniqueFd> fd; // invalid when the lock could not be taken
        std::string path;
        bool held() const { return fd && *fd; }
        void release();
    };
    RunHold holdRun(const Uuid& batch);
    // True while a process holds the batch's run lock.
    bool runIsLive(const Uuid& batch);
    // An exclusive lock for settling interrupted runs, so two programs starting at once do not both
    // complete the same intents; invalid when another holds it (or it cannot be made).
    UniqueFd settling();

    // A writer stopped midway (a kill) leaves the log's last line cut short. The next write ends it first
    // with a line feed and a record of this kind, and a line that does not read followed by such a record
    // is not counted as damage; nor is a last line without line feed, which is being written or cut. The
    // mark is the log's own: no reader is handed it as a record.
    static constexpr std::string_view cutMarkKind = "cut";
    // Ends a last line cut short now, as the next write would (writers take turns, so no write in progress
    // is taken for one). Nothing happens when the log ends with a whole line or does not exist.
    void endCutLine();

    // The longest line read as a record, in bytes. A longer line is skipped without being kept whole,
    // so a damaged or hostile log (a line of gigabytes, a sparse file of zeros) is read in bounded memory.
    static constexpr size_t lineLimit = 1 << 20;

    // Every readable record, in file order; lines that do not decode, or are longer than lineLimit, are
    // skipped one by one. The file is read in blocks, in time linear in its size.
    std::vector<AuditRecord> records();
    // How many lines of the file, as it is now, are not records (too long, broken, or of another form);
    // empty lines do not count.
    std::uint64_t damagedLines();
    // Calls `visit` with every readable record, in file order, without copying the log (the lock is
    // not held meanwhile). For callers that go over the whole log often.
    void forEachRecord(const std::function<void(const AuditRecord&)>& visit);

    // The clean records whose items can still be put back from the Trash, in file order: moved to the
    // Trash, not restored since, the latest record for their Trash location (compared without letter
    // case) with no purge or restore record for that location after it, something still there with the
    // recorded inode, and the Trash's information file for it naming the recorded path and a deletion
    // date within a few seconds of the record's. With a batch, only that batch's records.
    std::vector<AuditRecord> restorable(std::optional<Uuid> batch = std::nullopt);

    // How far a .trashinfo's DeletionDate may be from its clean record's date, in seconds.
    static constexpr double deletionDateTolerance = 5;

    // The inode number of a path, without following links; none when it cannot be examined.
    static std::optional<std::uint64_t> inode(const std::string& path);

private:
    std::string runsFolder() const;

    std::string url_;
    Clock now_;
    std::mutex lock_;
};

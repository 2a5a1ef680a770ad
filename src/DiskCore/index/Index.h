#pragma once
#include "index/EntryInfo.h"
#include "index/EntryKind.h"
#include "index/ForgetResult.h"
#include "index/IndexError.h"
#include "index/ScanErrorInfo.h"
#include "index/ScanSummary.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

struct sqlite3;
class IndexStatementCache;
class IndexPageWriter;

// The scan index: one scan of a volume stored as one SQLite database. Every reader and writer of scan
// data goes through it. The index keeps one connection for its lifetime and serialises every use of it
// (queries, buffered row writes, error rows, subtree removals, saving) behind its own lock, so one
// object may be shared between threads. Two processes may open the same file; SQLite's busy timeout
// (5 s) is the only coordination between them.
//
// Reads never throw: a statement that cannot be prepared gives an empty answer. Creating, opening,
// finishing and saving throw `IndexError` (or std::filesystem::filesystem_error when a folder cannot be
// made). Row and error-row writes record their first failure, which `finish` reports.
class Index {
public:
    using ForgetResult = ::ForgetResult;

    // Number of buffered rows at which `append` writes the buffer.
    static constexpr size_t flushThreshold = 50'000;
    // The format of a freshly built file, kept in SQLite's user_version. 0: the first form (size indexes
    // over both kinds, 4 KiB pages); 1: partial size indexes and larger pages. Every version answers every query
    // the same way; a file of a newer version than this one is refused when opened (scan again).
    static constexpr int schemaVersion = 1;
    // Page size of a freshly built file.
    static constexpr int pageSize = 32'768;

    // A fresh index file: removes any file at `path` and its "-wal", "-shm" and "-journal" companions,
    // creates the parent folders, creates the database with the schema (journal and synchronous off).
    static std::shared_ptr<Index> create(const std::string& path);
    // An existing database, unchanged (no PRAGMA, nothing created). Read-write opening of a missing path
    // creates an empty database without tables: callers check for the file first.
    static std::shared_ptr<Index> open(const std::string& path, bool readOnly = false);
    // An index on SQLite's in-memory database, with the schema.
    static std::shared_ptr<Index> createInMemory();
    // A second, read-only connection to this index's file, for a long pass over it that should neither wait
    // behind this object's lock nor hold it (a few such passes then read side by side). It sees what this
    // object has committed; whatever this object writes later, each of its reads sees the file as it was at
    // that read. Nothing for an in-memory index or a file that cannot be opened again: callers then read
    // through this object. Kept open, the file's contents stay readable even once it is replaced.
    std::shared_ptr<Index> openReader() const;

    // While one lives, the index's reads share one read transaction instead of each taking and
    // dropping the file's lock (with its system calls and the check of the file's change counter): a
    // caller that asks thousands of small questions in a row holds one. The lock keeps other programs
    // from writing meanwhile, so a hold covers a short stretch of work. A write of this object ends the
    // shared transaction first (later reads take their own locks again), so a hold never stops a write; a
    // batch of removals (forgetCheckedAll) opens it again once its own transaction has ended.
    class ReadHold {
    public:
        ReadHold() = default;
        explicit ReadHold(const Index& index);
        ~ReadHold() { release(); }
        ReadHold(ReadHold&& other) noexcept : index_(std::exchange(other.index_, nullptr)) {}
        ReadHold& operator=(ReadHold&& other) noexcept;
        ReadHold(const ReadHold&) = delete;
        ReadHold& operator=(const ReadHold&) = delete;
        void release();

    private:
        const Index* index_ = nullptr;
    };
    ReadHold holdReads() const { return ReadHold(*this); }

    ~Index();
    Index(const Index&) = delete;
    Index& operator=(const Index&) = delete;

    bool isInMemory() const { return isInMemory_; }

    // --- Writing (the scanner) ---

    // Buffers the rows; once 50,000 or more are buffered they are written in one transaction.
    // Never throws: the first failure is recorded and later rows are dropped.
    void append(const std::vector<Row>& rows);
    void append(std::vector<Row>&& rows);
    // The scanner's writer. On a fresh index file (`create`) that no row has reached yet, the rows are
    // encoded at once and kept, and `finish` writes the entries table and its secondary indexes as whole
    // pages (IndexPageWriter); from then on `append` keeps its rows the same way. Otherwise the rows are
    // inserted at once, in id order, inside a transaction that is committed once it holds 50,000 rows or
    // more, and by `finish`. Rows appended earlier are written first. Never throws: as with `append`, the
    // first failure (a repeated id, no room within the size limit, no memory) is recorded and later rows
    // are dropped. Gives the batches back emptied, their memory kept, for the caller to fill again.
    std::vector<std::vector<Row>> write(std::vector<std::vector<Row>>&& batches);
    // Inserts one unreadable folder at once (not buffered). Failures are recorded, never thrown.
    void recordError(const std::string& path, int32_t code);
    // The first recorded write failure, if any (read under the lock).
    std::optional<IndexError> writeError() const;
    // Caps the database at about `maxBytes` (SQLite's max_page_count); writes beyond it fail as disk
    // full. Keeps an in-memory index from taking more memory than the machine has.
    void limitSize(uint64_t maxBytes);
    // Bytes of encoded rows that the page writer keeps in memory before it writes them all to its temporary
    // file, at most (IndexPageWriter::keptInMemory unless set; tests set 0 to reach the file at once).
    // Takes effect for a page writer started after it.
    void limitRowsInMemory(uint64_t bytes);
    // Writes the rest of the buffer, throws the recorded write error if there is one, else builds the
    // secondary indexes and inserts the summary row.
    void finish(const ScanSummary& summary);
    // Copies this database (normally an in-memory one) into a file at `path`, replacing what is there.
    // On failure no file is left at `path`.
    void persist(const std::string& path);

    // --- Queries ---

    // Full path of an entry built from the names up to the root; "" for an id without a row.
    std::string path(int64_t of) const;
    // path for many entries at once (one answer per id, in order), asked in one stretch of the lock: each
    // folder on the way is read once, however many of the entries lie below it.
    std::vector<std::string> paths(const std::vector<int64_t>& of) const;
    // The entry id behind a full path, or nothing.
    std::optional<int64_t> resolve(const std::string& path) const;
    // resolve for many paths at once (one answer per path, in order), asked in one stretch of the lock.
    std::vector<std::optional<int64_t>> resolveAll(const std::vector<std::string>& paths) const;
    std::optional<EntryInfo> entry(int64_t id) const;
    // At most `limit` children of a folder, largest `totalAlloc` first.
    std::vector<EntryInfo> children(int64_t of, int64_t limit) const;
    // How many children a folder has in all (0 when the query fails).
    int64_t childCount(int64_t of) const;
    // Children whose `totalAlloc` is at least `minBytes`, largest first.
    std::vector<EntryInfo> largeChildren(int64_t of, uint64_t minBytes, int64_t limit) const;
    // Files (kind file), largest `allocSize` first.
    std::vector<EntryInfo> largestFiles(int64_t limit) const;
    // Folders, largest `selfAlloc` first.
    std::vector<EntryInfo> densestDirectories(int64_t limit) const;
    // Regular files, not repeated hard links, not clones counted at their private size, allocated size at
    // least `minBytes`, whose logical size occurs at least twice among such files; largest first.
    std::vector<EntryInfo> filesWithRepeatedSize(uint64_t minBytes) const;
    // The duplicate search's candidates, one at a time: every regular file whose allocation is at least
    // `minBytes` and whose logical size occurs at least twice among such files, in no particular order.
    // Unlike filesWithRepeatedSize, repeated hard links are included (each by the allocation its inode
    // has), so whichever link lies where the search looks can stand for its inode; clones counted at
    // their private size are not. `visit` gets id, parentID, name, logicalSize, inode, nlink and
    // isHardlinkDup (the other fields at their defaults, the record reused from call to call) and runs
    // under the index's lock: it must not use the index.
    void forEachRepeatedSizeFile(uint64_t minBytes, const std::function<void(const EntryInfo&)>& visit) const;
    // Every folder's id, parent and name, in id order, one at a time, under the index's lock (`visit`
    // must not use the index).
    void forEachFolder(
        const std::function<void(int64_t id, std::optional<int64_t> parent, std::string_view name)>& visit) const;
    // Entries whose name contains `name` (ASCII letters case-insensitive; "%" "_" "\" match literally),
    // with `totalAlloc` at least `minSize` and, when given, of that kind; largest `totalAlloc` first.
    std::vector<EntryInfo> search(const std::string& name, uint64_t minSize, std::optional<EntryKind> kind,
                                  int64_t limit) const;
    // Unreadable folders in the table's own order.
    std::vector<ScanErrorInfo> errors(int64_t limit) const;
    std::optional<ScanSummary> summary() const;
    std::optional<int64_t> rootID() const;
    // The summary's `started` (seconds since 1970), which identifies the scan; nothing without a summary.
    std::optional<double> scanID() const;

    // --- Subtree removal ---

    // Removes the entry at `path` and everything below it, lowering every size and count that included
    // it (ancestors' totals, the parent's own bytes, the scan's totals), in one transaction.
    ForgetResult forgetChecked(const std::string& path);
    // True exactly when `forgetChecked` answers `removed`.
    bool forget(const std::string& path);
    // forgetChecked for many paths in one transaction (one answer per path, in order): a removal of
    // thousands of items writes the index once instead of once per item. `knownIds` may give, per path,
    // the entry that a look-up of this index found for it: while a row of that id is still there under the
    // path's last name it is taken without walking the path again (rows added after the scan, by
    // addSubtree, take ids above every row there, so an id names one entry while that entry is there);
    // anything else is looked up by the path.
    std::vector<ForgetResult> forgetCheckedAll(const std::vector<std::string>& paths,
                                               const std::vector<std::optional<int64_t>>& knownIds = {});

    // --- Entries put back ---

    // Adds the rows of an item that came back to the disk (SubtreeMeasure's form: the item first with no
    // parent, ids 1, 2, ... each after its parent) below the folder at `parentPath`, under fresh ids, and
    // raises every size and count above it (the folders' totals, the parent's own bytes for a non-folder,
    // the scan's totals), in one transaction. False, with nothing changed, when the parent is not in the
    // index, the name is already there below it, the rows are not in that form or a write failed.
    bool addSubtree(const std::string& parentPath, std::vector<Row> rows);
    // The same for many items (parent path, rows) in one transaction, each in a savepoint of its own: one
    // that cannot go in leaves nothing behind and keeps none of the others out. Tells, per item, whether
    // it went in (none did when the commit failed).
    std::vector<bool> addSubtrees(std::vector<std::pair<std::string, std::vector<Row>>> items);

    // --- Protected entries below a folder ---

    // Entries below the folder `of` (at least `minDepth` levels down; 1 is a child) whose name,
    // lower-cased (ASCII), is one of `loweredNames`, each with its depth; at most `limit`. One query over
    // the subtree.
    std::vector<std::pair<int64_t, int>> namedBelow(int64_t of, const std::vector<std::string>& loweredNames,
                                                    int minDepth, int64_t limit) const;

private:
    // One statement parameter: a 64-bit integer, or text that SQLite copies.
    struct Bind {
        Bind(int64_t value) : isText(false), integer(value) {}
        Bind(std::string value) : isText(true), text(std::move(value)) {}
        bool isText;
        int64_t integer = 0;
        std::string text;
    };

    Index(const std::string& path, bool readOnly);

    void runScript(const char* sql);
    // The script with the lock held; a failed one is rolled back. SQLite's result code; `error` (may be null)
    // takes SQLite's message, to be freed with sqlite3_free.
    int runScriptLocked(const char* sql, char** error);
    void flushLocked();
    // Writes the buffer; its emptied batches go to `keep` when given.
    void insertBufferLocked(std::vector<std::vector<Row>>* keep = nullptr);
    void commitLocked();
    // Rows from now on are kept for the page writer.
    void startPagesLocked();
    void insertErrorLocked(const std::string& path, int32_t code);
    // The kept rows written as pages into the file; throws the failure, which is also recorded.
    void writePagesLocked();
    // The failure the page writer's error number stands for.
    IndexError errorOfPages(int error) const;
    // Empties the buffer; its batches are cleared and, with `keep`, moved there with their memory.
    void clearBuffer(std::vector<std::vector<Row>>* keep = nullptr);
    void recordLocked(int result);
    // Opens the read transaction that holds share (where none is open and nothing is being written), and
    // ends it before a write.
    void beginReadsLocked() const;
    void endReadsLocked() const;
    std::optional<EntryInfo> entryLocked(int64_t id) const;
    // Folder paths already resolved inside one transaction (nothing else writes meanwhile, and a row
    // removed takes the rows below it along), with the scan's root.
    struct ResolveCache;
    std::optional<int64_t> resolveLocked(const std::string& path, ResolveCache* cache = nullptr) const;
    // A write's pause of the shared read transaction: ended at the start, with the lock held, and opened
    // again at the end for the reads still held (another thread's checks).
    class ReadsPaused {
    public:
        explicit ReadsPaused(const Index& index) : index_(index) { index_.endReadsLocked(); }
        ~ReadsPaused() {
            if (index_.readHolds_ > 0) index_.beginReadsLocked();
        }
        ReadsPaused(const ReadsPaused&) = delete;
        ReadsPaused& operator=(const ReadsPaused&) = delete;

    private:
        const Index& index_;
    };
    struct PendingTotals;
    // Adds `alloc` and `files` to `folder` and every folder above it in `pending`; false, adding nothing,
    // when the walk up cannot be read or runs in a circle.
    bool pendAboveLocked(PendingTotals& pending, int64_t folder, uint64_t alloc, uint64_t files);
    // Writes what `pending` summed: one update per row, then the scan's totals.
    bool applyPending(const PendingTotals& pending);
    // One item of addSubtrees, inside the transaction it holds: its rows go in, its increases into
    // `pending` (nothing there unless it returns true).
    bool addSubtreeLocked(const std::string& parentPath, std::vector<Row>& rows, ResolveCache& resolves,
                          PendingTotals& pending);
    // Removes the entry at `path` with what is below it; the sizes and counts above it are lowered at once,
    // or, given `pending`, summed up there for one update per folder at the end (applyPending).
    ForgetResult forgetInTransaction(const std::string& path, PendingTotals* pending = nullptr,
                                     ResolveCache* cache = nullptr, std::optional<int64_t> knownId = std::nullopt);
    std::vector<EntryInfo> queryEntries(const std::string& sql, const std::vector<Bind>& binds) const;

    sqlite3* db_ = nullptr;
    // Prepared read statements kept for reuse; used only with the lock held.
    std::unique_ptr<IndexStatementCache> statements_;
    mutable std::mutex lock_;
    std::vector<std::vector<Row>> buffer_;  // rows appended and not yet written, as they were handed over
    size_t bufferedRows_ = 0;
    bool inTransaction_ = false;            // a write transaction of buffered rows is open
    size_t rowsInTransaction_ = 0;
    std::vector<const Row*> order_;         // the buffer's rows in id order, while it is written
    std::optional<IndexError> writeError_;
    bool isInMemory_ = false;
    std::string path_;                      // the file of an index made by `create`
    bool rowsInserted_ = false;             // rows went in through SQLite
    std::unique_ptr<IndexPageWriter> pages_; // rows kept for the page writer
    // Frees the page writer once its pages are written (its row keys and its temporary file of records
    // take a while to give back), beside the work that follows: the summary, the flush to the disk.
    std::thread pagesRelease_;
    uint64_t pagesInFile_ = 0;              // when the page writer started
    bool indexesMade_ = false;              // the secondary indexes were made (empty) when the page writer started
    // Unreadable folders met while the page writer writes into the file: they go in after its pages.
    std::vector<std::pair<std::string, int32_t>> heldErrors_;
    uint64_t maxPages_ = ~uint64_t{0};      // the size limit, in pages
    std::optional<uint64_t> rowsInMemory_;  // for the page writer, when set
    mutable int readHolds_ = 0;      // live ReadHolds
    mutable bool readsShared_ = false; // their read transaction is open
    mutable std::unique_ptr<ResolveCache> sharedResolves_; // folders resolved while it is open
};

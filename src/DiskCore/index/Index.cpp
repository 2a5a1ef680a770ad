#include "index/Index.h"

#include "index/IndexPageWriter.h"
#include "platform/SafeFile.h"
#include "util/PathText.h"
#include "util/SaturatingAdd.h"
#include "util/SqliteStatement.h"
#include "util/UniqueFd.h"

#include <system_error>
#include <algorithm>
#include <cstring>
#include <iterator>
#include <type_traits>
#include <filesystem>
#include <unordered_map>
#include <limits>
#include <fcntl.h>
#include <malloc.h>
#include <new>
#include <unistd.h>

namespace {

using Statement = SqliteStatement;

int64_t asSigned(uint64_t v) { return static_cast<int64_t>(v); }

// Binds rows to an INSERT that is stepped again and again. A parameter keeps its value from one step to
// the next, so a number equal to the one already bound there is not bound again: a row shares its
// parent, owner, flags and most of its zeros with the row that was bound in its place before it.
class RowBinder {
public:
    explicit RowBinder(Statement& s)
        : s_(s), slots_(static_cast<size_t>(std::max(0, sqlite3_bind_parameter_count(s.get()))) + 1) {}

    void bind(int i, int64_t v) {
        if (Slot& slot = slots_[static_cast<size_t>(i)]; slot.type != Slot::integer || slot.bits != v) {
            s_.bind(i, v);
            slot = {Slot::integer, v};
        }
    }
    void bind(int i, double v) {
        int64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        if (Slot& slot = slots_[static_cast<size_t>(i)]; slot.type != Slot::real || slot.bits != bits) {
            s_.bind(i, v);
            slot = {Slot::real, bits};
        }
    }
    void bindNull(int i) {
        if (Slot& slot = slots_[static_cast<size_t>(i)]; slot.type != Slot::null) {
            s_.bindNull(i);
            slot = {Slot::null, 0};
        }
    }
    // Text is always bound: it is read where it lies, and the row before lay elsewhere.
    void bindInPlace(int i, std::string_view v) {
        s_.bindInPlace(i, v);
        slots_[static_cast<size_t>(i)] = {Slot::unknown, 0};
    }

private:
    struct Slot {
        enum Type : uint8_t { unknown, integer, real, null } type = unknown;
        int64_t bits = 0;
    };
    Statement& s_;
    std::vector<Slot> slots_;
};

// Binders and readers of one column, for fields stored as SQLite integers or reals.
template <auto member>
void bindInteger(RowBinder& s, int i, const Row& r) {
    s.bind(i, static_cast<int64_t>(r.*member));
}
template <auto member>
void readInteger(const Statement& s, int c, EntryInfo& e) {
    using Field = std::remove_reference_t<decltype(e.*member)>;
    if constexpr (std::is_same_v<Field, bool>) e.*member = s.int64(c) != 0;
    else e.*member = static_cast<Field>(s.int64(c));
}
template <auto member>
void bindReal(RowBinder& s, int i, const Row& r) {
    s.bind(i, r.*member);
}
template <auto member>
void readReal(const Statement& s, int c, EntryInfo& e) {
    e.*member = s.real(c);
}

// The entries table, column by column in table order. The schema, the INSERT, the column list of every
// query, the binder and the reader are all made from this one table. Unsigned 64-bit values are stored
// with the same bit pattern; 32-bit values are narrowed when read; Booleans read true for any non-zero.
struct Column {
    const char* name;
    const char* declaration;
    void (*bind)(RowBinder&, int parameter, const Row&);
    void (*read)(const Statement&, int column, EntryInfo&);
};

constexpr Column entryColumns[] = {
    {"id", "INTEGER PRIMARY KEY", bindInteger<&Row::id>, readInteger<&EntryInfo::id>},
    {"parent_id", "INTEGER",
     [](RowBinder& s, int i, const Row& r) { r.parentID ? s.bind(i, *r.parentID) : s.bindNull(i); },
     [](const Statement& s, int c, EntryInfo& e) {
         if (!s.isNull(c)) e.parentID = s.int64(c);
     }},
    // Rows stay in the buffer until their statement is done with them: their names need no copy.
    {"name", "TEXT NOT NULL", [](RowBinder& s, int i, const Row& r) { s.bindInPlace(i, r.name); },
     [](const Statement& s, int c, EntryInfo& e) { e.name = s.text(c); }},
    {"kind", "INTEGER NOT NULL", [](RowBinder& s, int i, const Row& r) { s.bind(i, int64_t{rawValue(r.kind)}); },
     [](const Statement& s, int c, EntryInfo& e) { e.kind = entryKindFromRaw(s.int64(c)).value_or(EntryKind::other); }},
    {"alloc_size", "INTEGER NOT NULL", bindInteger<&Row::allocSize>, readInteger<&EntryInfo::allocSize>},
    {"logical_size", "INTEGER NOT NULL", bindInteger<&Row::logicalSize>, readInteger<&EntryInfo::logicalSize>},
    {"total_alloc", "INTEGER NOT NULL", bindInteger<&Row::totalAlloc>, readInteger<&EntryInfo::totalAlloc>},
    {"file_count", "INTEGER NOT NULL", bindInteger<&Row::fileCount>, readInteger<&EntryInfo::fileCount>},
    {"self_alloc", "INTEGER NOT NULL", bindInteger<&Row::selfAlloc>, readInteger<&EntryInfo::selfAlloc>},
    {"mtime", "REAL", bindReal<&Row::mtime>, readReal<&EntryInfo::mtime>},
    {"atime", "REAL", bindReal<&Row::atime>, readReal<&EntryInfo::atime>},
    {"uid", "INTEGER", bindInteger<&Row::uid>, readInteger<&EntryInfo::uid>},
    {"flags", "INTEGER", bindInteger<&Row::flags>, readInteger<&EntryInfo::flags>},
    {"inode", "INTEGER", bindInteger<&Row::inode>, readInteger<&EntryInfo::inode>},
    {"nlink", "INTEGER", bindInteger<&Row::nlink>, readInteger<&EntryInfo::nlink>},
    {"is_package", "INTEGER NOT NULL", bindInteger<&Row::isPackage>, readInteger<&EntryInfo::isPackage>},
    {"is_dup", "INTEGER NOT NULL", bindInteger<&Row::isHardlinkDup>, readInteger<&EntryInfo::isHardlinkDup>},
    {"skipped", "INTEGER NOT NULL", bindInteger<&Row::skipKind>, readInteger<&EntryInfo::skipKind>},
    {"err", "INTEGER NOT NULL", bindInteger<&Row::err>, readInteger<&EntryInfo::err>},
    {"raw_alloc", "INTEGER NOT NULL DEFAULT 0", bindInteger<&Row::rawAlloc>, readInteger<&EntryInfo::rawAlloc>},
    {"clone_id", "INTEGER NOT NULL DEFAULT 0", bindInteger<&Row::cloneID>, readInteger<&EntryInfo::cloneID>},
};
constexpr int columnCount = static_cast<int>(std::size(entryColumns));
static_assert(columnCount == 21);

// "id,parent_id,...,clone_id"
std::string joinedColumnNames() {
    std::string s;
    for (const Column& c : entryColumns) s += (s.empty() ? "" : ",") + std::string(c.name);
    return s;
}

const std::string columns = joinedColumnNames();

// "INSERT INTO entries(<columns>) VALUES(?,...,?)" for `rows` rows, each with a parameter per column.
std::string insertSql(size_t rows) {
    std::string one = "(";
    for (int i = 0; i < columnCount; ++i) one += i ? ",?" : "?";
    one += ")";
    std::string s = "INSERT INTO entries(" + columns + ") VALUES";
    for (size_t r = 0; r < rows; ++r) s += (r ? "," : "") + one;
    return s;
}

constexpr size_t rowsPerInsert = 32;
const std::string insertRowSql = insertSql(1);
const std::string insertRowsSql = insertSql(rowsPerInsert);

// A fresh index: no rollback journal and no syncing while it is written (a file whose scan did not finish
// is never used), larger pages than SQLite's default (fewer, fuller pages for a table of millions of
// short rows), and the schema version in user_version; the version and the tables go into the file in one
// transaction, so the file is written once, not once for each.
const std::string schemaScript = [] {
    std::string s = "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA page_size=" +
                    std::to_string(Index::pageSize) + "; BEGIN; PRAGMA user_version=" +
                    std::to_string(Index::schemaVersion) + "; CREATE TABLE entries(";
    for (int i = 0; i < columnCount; ++i)
        s += std::string(i ? "," : "") + entryColumns[i].name + " " + entryColumns[i].declaration;
    return s + ");"
               "CREATE TABLE errors(path TEXT NOT NULL, code INTEGER NOT NULL);"
               "CREATE TABLE scan(root TEXT, started REAL, duration REAL, volume_total INTEGER, volume_free INTEGER, "
               "volume_free_important INTEGER, entry_count INTEGER, total_alloc INTEGER, error_count INTEGER);"
               "COMMIT;";
}();

// Built once all rows are in. The size lists need only their own kind, so their indexes are partial:
// smaller to build and to keep, and every size query still uses one. (SQLite's sorter threads and a
// larger sort memory were measured here and did not make the build faster.) One transaction for the three.
constexpr const char* secondaryIndexScript =
    "BEGIN;"
    "CREATE INDEX idx_parent ON entries(parent_id, name);"
    "CREATE INDEX idx_kind_alloc ON entries(alloc_size DESC) WHERE kind=0;"
    "CREATE INDEX idx_kind_self ON entries(self_alloc DESC) WHERE kind=1;"
    "COMMIT;";

// A damaged file could chain parents in a cycle; no real tree is this deep.
constexpr int maxDepth = 65'536;

// Scans of at least this many rows give the walk's freed memory back before their pages are built.
constexpr uint64_t trimmedFromRows = 500'000;

// Unsigned query arguments beyond the signed range are clamped to the largest signed value.
int64_t clamped(uint64_t v) {
    constexpr uint64_t max = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    return static_cast<int64_t>(std::min(v, max));
}

// Removes a stale file; never a folder, never a tree. Failures are ignored.
void unlinkQuietly(const std::string& path) { ::unlink(path.c_str()); }

void deleteStaleFiles(const std::string& path) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) unlinkQuietly(path + suffix);
}

void createParentFolder(const std::string& path) {
    std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent);  // throws filesystem_error
}

} // namespace

// Read statements are prepared once per connection and reused: preparing costs more than a lookup by
// key. A statement in use is taken out of the cache, so nested uses of the same text get their own.
class IndexStatementCache {
public:
    explicit IndexStatementCache(sqlite3* db) : db_(db) {}

    // A statement of the cache for the life of the lease, given back reset afterwards.
    class Lease {
    public:
        Lease(IndexStatementCache& cache, const std::string& sql) : cache_(cache), sql_(sql) {
            if (auto it = cache.idle_.find(sql); it != cache.idle_.end()) {
                stmt_ = std::move(it->second);
                cache.idle_.erase(it);
            } else {
                stmt_ = Statement(cache.db_, sql, SQLITE_PREPARE_PERSISTENT);
            }
        }
        ~Lease() {
            if (!stmt_) return;
            stmt_.reset();
            stmt_.clearBindings();
            cache_.idle_.try_emplace(sql_, std::move(stmt_));
        }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        Statement& operator*() { return stmt_; }
        Statement* operator->() { return &stmt_; }
        explicit operator bool() const { return static_cast<bool>(stmt_); }

    private:
        IndexStatementCache& cache_;
        std::string sql_;
        Statement stmt_;
    };

private:
    sqlite3* db_;
    std::unordered_map<std::string, Statement> idle_;
};

namespace {

using Lease = IndexStatementCache::Lease;

EntryInfo readEntry(const Statement& s) {
    EntryInfo e;
    for (int c = 0; c < columnCount; ++c) entryColumns[c].read(s, c, e);
    return e;
}

// Binds the row's columns to parameters `first` + 1 onwards.
void bindRow(RowBinder& s, const Row& r, int first = 0) {
    for (int c = 0; c < columnCount; ++c) entryColumns[c].bind(s, first + c + 1, r);
}

bool isSpaceOrIo(int result) {
    int primary = result & 0xff;
    return primary == SQLITE_FULL || primary == SQLITE_IOERR;
}

}  // namespace

// ---------------------------------------------------------------- creation

struct Index::ResolveCache {
    static constexpr size_t largest = 65'536; // folders kept before the cache starts over
    std::optional<std::pair<std::string, int64_t>> root; // the scan's root path and its entry
    std::unordered_map<std::string, int64_t> folders;    // a path's leading part, as given, and its entry
};

Index::Index(const std::string& path, bool readOnly) {
    // The index serialises every use of its connection behind its own lock, so SQLite's per-call
    // locking of the connection would only add cost (about one lock per bound value of every row).
    int flags = (readOnly ? SQLITE_OPEN_READONLY : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) | SQLITE_OPEN_NOMUTEX;
    int rc = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) {
        std::string message = "cannot open " + path + ": " + (db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc));
        sqlite3_close_v2(db_);
        db_ = nullptr;
        throw IndexError::sqlite(message);
    }
    // Full result codes, so an input/output failure of any kind is recognised by its class.
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, 5000);
    statements_ = std::make_unique<IndexStatementCache>(db_);
}

Index::~Index() {
    if (pagesRelease_.joinable()) pagesRelease_.join();
    statements_.reset();
    sqlite3_close_v2(db_);
}

std::shared_ptr<Index> Index::create(const std::string& path) {
    deleteStaleFiles(path);
    createParentFolder(path);
    std::shared_ptr<Index> index(new Index(path, false));
    index->runScript(schemaScript.c_str());
    index->path_ = path;
    return index;
}

std::shared_ptr<Index> Index::open(const std::string& path, bool readOnly) {
    // A FIFO, a device or a link in the index's place is refused before SQLite touches it. Nothing at
    // all is SQLite's business (a read-write opening creates the file; callers check for it first).
    if (SafeFile::Opened checked = SafeFile::open(path, SafeFile::unlimited); !checked && !checked.missing)
        throw IndexError::sqlite("cannot open " + checked.error);
    std::shared_ptr<Index> index(new Index(path, readOnly));
    // Files of earlier versions answer every query correctly; a newer version's file may not. A file that
    // is no database at all fails here already, with SQLite's word for it; one that another program holds
    // locked is opened all the same (its queries wait for the lock).
    Statement version(index->db_, "PRAGMA user_version");
    const int rc = version ? version.step() : sqlite3_errcode(index->db_);
    if (rc != SQLITE_ROW && (rc & 0xff) != SQLITE_BUSY && (rc & 0xff) != SQLITE_LOCKED)
        throw IndexError::sqlite("cannot open " + path + ": " + sqlite3_errmsg(index->db_));
    if (rc == SQLITE_ROW && version.int64(0) > schemaVersion)
        throw IndexError::sqlite("cannot open " + path + ": it was written by a newer version of Tindlewick");
    return index;
}

std::shared_ptr<Index> Index::createInMemory() {
    std::shared_ptr<Index> index(new Index(":memory:", false));
    index->isInMemory_ = true;
    index->runScript(schemaScript.c_str());
    return index;
}

Index::ReadHold::ReadHold(const Index& index) : index_(&index) {
    std::lock_guard guard(index.lock_);
    if (index.readHolds_++ > 0) return;
    index.beginReadsLocked();
}

Index::ReadHold& Index::ReadHold::operator=(ReadHold&& other) noexcept {
    if (this != &other) {
        release();
        index_ = std::exchange(other.index_, nullptr);
    }
    return *this;
}

void Index::ReadHold::release() {
    if (!index_) return;
    const Index& index = *std::exchange(index_, nullptr);
    std::lock_guard guard(index.lock_);
    if (--index.readHolds_ == 0) index.endReadsLocked();
}

void Index::beginReadsLocked() const {
    if (readsShared_ || inTransaction_ || !sqlite3_get_autocommit(db_)) return;
    // The first read inside the transaction takes the file's lock, which then stays until the end.
    readsShared_ = sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (readsShared_) sharedResolves_ = std::make_unique<ResolveCache>();
}

void Index::endReadsLocked() const {
    if (!readsShared_) return;
    readsShared_ = false;
    sharedResolves_.reset();
    // Nothing was written inside it, so ending it cannot fail for any reason a rollback would not cover.
    if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

void Index::runScript(const char* sql) {
    char* error = nullptr;
    int rc;
    {
        std::lock_guard guard(lock_);
        endReadsLocked();
        rc = sqlite3_exec(db_, sql, nullptr, nullptr, &error);
        // A script that failed inside its transaction leaves nothing of it open.
        if (rc != SQLITE_OK && !sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    if (rc == SQLITE_OK) return;
    std::string message = error ? error : "unknown";
    sqlite3_free(error);
    if (isSpaceOrIo(rc)) throw IndexError::diskFull();
    throw IndexError::sqlite(message);
}

// ---------------------------------------------------------------- writing

void Index::recordLocked(int result) {
    if (result == SQLITE_OK || result == SQLITE_ROW || result == SQLITE_DONE) return;
    if (writeError_) return;
    switch (result & 0xff) {
    case SQLITE_NOMEM:
    case SQLITE_IOERR:
    case SQLITE_FULL:
    case SQLITE_CANTOPEN:
        writeError_ = IndexError::diskFull();
        break;
    default:
        writeError_ = IndexError::sqlite(sqlite3_errmsg(db_));
    }
}

void Index::flushLocked() {
    insertBufferLocked();
    commitLocked();
}

void Index::insertBufferLocked(std::vector<std::vector<Row>>* keep) {
    if (bufferedRows_ == 0) return;
    if (writeError_) {
        clearBuffer(keep);
        return;
    }
    if (pages_) {
        try {
            for (const auto& batch : buffer_) {
                for (const Row& row : batch) {
                    if (!pages_->add(row)) {
                        writeError_ = IndexError::sqlite("UNIQUE constraint failed: entries.id");
                        break;
                    }
                }
                if (writeError_) break;
            }
            // What the file already holds and the rows' records alone, against the size limit.
            if (!writeError_ && pagesInFile_ + pages_->pagesAtLeast() > maxPages_) writeError_ = IndexError::diskFull();
            if (!writeError_ && pages_->error()) writeError_ = errorOfPages(pages_->error());
        } catch (const std::bad_alloc&) {
            writeError_ = IndexError::diskFull();
        }
        if (writeError_) pages_.reset();
        clearBuffer(keep);
        return;
    }
    rowsInserted_ = true;
    if (!inTransaction_) {
        endReadsLocked();
        recordLocked(sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr));
        inTransaction_ = !writeError_;
    }
    if (inTransaction_) {
        Lease manyLease(*statements_, insertRowsSql);
        Lease oneLease(*statements_, insertRowSql);
        if (!manyLease || !oneLease) {
            recordLocked(sqlite3_errcode(db_));
            if (!writeError_) writeError_ = IndexError::sqlite(sqlite3_errmsg(db_));
        } else {
            // Rows come folder by folder from many walking threads. In id order they land at or near the
            // end of the table instead of all over it, which SQLite inserts at a fraction of the cost.
            order_.clear();
            for (const auto& batch : buffer_)
                for (const Row& row : batch) order_.push_back(&row);
            std::sort(order_.begin(), order_.end(), [](const Row* a, const Row* b) { return a->id < b->id; });
            // Several rows per statement: one step and one reset serve them all.
            RowBinder many(*manyLease);
            RowBinder one(*oneLease);
            size_t next = 0;
            while (next < order_.size()) {
                const bool group = order_.size() - next >= rowsPerInsert;
                Statement& insert = group ? *manyLease : *oneLease;
                const size_t count = group ? rowsPerInsert : 1;
                for (size_t k = 0; k < count; ++k)
                    bindRow(group ? many : one, *order_[next + k], static_cast<int>(k) * columnCount);
                int rc = insert.step();
                if (rc != SQLITE_DONE) {
                    recordLocked(rc);
                    break;
                }
                insert.reset();
                next += count;
            }
            rowsInTransaction_ += next;
        }
    }
    // A failed row ends its transaction: rolled back, and every later row is dropped.
    if (writeError_ && inTransaction_) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        inTransaction_ = false;
    }
    clearBuffer(keep);
}

void Index::commitLocked() {
    if (!inTransaction_) return;
    recordLocked(sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr));
    if (writeError_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    inTransaction_ = false;
    rowsInTransaction_ = 0;
}

std::vector<std::vector<Row>> Index::write(std::vector<std::vector<Row>>&& batches) {
    std::lock_guard guard(lock_);
    if (!pages_ && !path_.empty() && !rowsInserted_ && !inTransaction_ && !writeError_) startPagesLocked();
    for (auto& batch : batches) {
        bufferedRows_ += batch.size();
        buffer_.push_back(std::move(batch));
    }
    std::vector<std::vector<Row>> emptied;
    insertBufferLocked(&emptied);
    if (rowsInTransaction_ >= flushThreshold) commitLocked();
    return emptied;
}

void Index::startPagesLocked() {
    int64_t pageSize = 0;
    if (Statement s(db_, "PRAGMA page_size"); s && s.step() == SQLITE_ROW) pageSize = s.int64(0);
    if (pageSize < 512 || pageSize > 65'536) return; // not a file the page writer knows: rows go through SQLite
    if (Statement s(db_, "PRAGMA page_count"); s && s.step() == SQLITE_ROW) pagesInFile_ = static_cast<uint64_t>(s.int64(0));
    if (Statement s(db_, "PRAGMA max_page_count"); s && s.step() == SQLITE_ROW) maxPages_ = static_cast<uint64_t>(s.int64(0));
    const std::string folder = std::filesystem::path(path_).parent_path().string();
    pages_ = std::make_unique<IndexPageWriter>(static_cast<uint32_t>(pageSize), folder.empty() ? "." : folder,
                                               rowsInMemory_.value_or(IndexPageWriter::keptInMemory));
}

void Index::writePagesLocked() {
    endReadsLocked();
    IndexPageWriter::Roots roots;
    {
        Statement s(db_, "SELECT name, rootpage FROM sqlite_schema WHERE tbl_name='entries'");
        while (s && s.step() == SQLITE_ROW) {
            const std::string name = s.text(0);
            const auto page = static_cast<uint32_t>(std::clamp<int64_t>(s.int64(1), 0, 0xffff'ffff));
            if (name == "entries") roots.entries = page;
            else if (name == "idx_parent") roots.byParent = page;
            else if (name == "idx_kind_alloc") roots.filesBySize = page;
            else if (name == "idx_kind_self") roots.foldersBySize = page;
        }
    }
    if (Statement s(db_, "PRAGMA max_page_count"); s && s.step() == SQLITE_ROW) maxPages_ = static_cast<uint64_t>(s.int64(0));
    // What the walk freed (its row batches) goes back to the system before the pages of a large scan take
    // their buffers. A smaller scan's pages take that memory again soon, and giving it back (every free
    // page of every thread's arena, then faulted in again) would cost more time than it keeps off the peak.
    if (pages_->rows() >= trimmedFromRows) ::malloc_trim(0);
    int error = EINVAL;
    if (roots.entries > 1 && roots.byParent > 1 && roots.filesBySize > 1 && roots.foldersBySize > 1) {
        try {
            // The connection is outside any transaction, so it holds no lock that closing this descriptor
            // could drop, and it reads the new change counter before it trusts a cached page again.
            UniqueFd fd(::open(path_.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW));
            error = fd ? pages_->writeInto(fd.get(), roots, maxPages_) : errno;
        } catch (const std::bad_alloc&) {
            error = ENOMEM;
        }
    }
    std::unique_ptr<IndexPageWriter> written = std::move(pages_);
    if (error == 0) {
        try {
            if (pagesRelease_.joinable()) pagesRelease_.join();
            pagesRelease_ = std::thread([written = std::move(written)]() mutable { written.reset(); });
        } catch (const std::system_error&) {
            // No thread to spare: the writer was freed with the lambda that would have held it.
        }
        return;
    }
    written.reset();
    writeError_ = errorOfPages(error);
    throw *writeError_;
}

IndexError Index::errorOfPages(int error) const {
    switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EIO:
    case EFBIG:
    case ENOMEM:
        return IndexError::diskFull();
    case EEXIST:
        return IndexError::sqlite("UNIQUE constraint failed: entries.id");
    default:
        return IndexError::sqlite("cannot write " + path_ + ": " + std::strerror(error));
    }
}

void Index::clearBuffer(std::vector<std::vector<Row>>* keep) {
    if (keep) {
        for (auto& batch : buffer_) {
            batch.clear();
            keep->push_back(std::move(batch));
        }
    }
    buffer_.clear();
    bufferedRows_ = 0;
}

void Index::append(const std::vector<Row>& rows) { append(std::vector<Row>(rows)); }

void Index::append(std::vector<Row>&& rows) {
    std::lock_guard guard(lock_);
    // Kept as handed over, batch by batch: the rows are not moved again before they are written.
    bufferedRows_ += rows.size();
    buffer_.push_back(std::move(rows));
    if (bufferedRows_ >= flushThreshold) flushLocked();
}

void Index::recordError(const std::string& path, int32_t code) {
    std::lock_guard guard(lock_);
    endReadsLocked();
    Statement insert(db_, "INSERT INTO errors(path,code) VALUES(?,?)");
    if (!insert) {
        int rc = sqlite3_errcode(db_);
        recordLocked(rc == SQLITE_OK ? SQLITE_ERROR : rc);
        return;
    }
    insert.bind(1, path);
    insert.bind(2, static_cast<int64_t>(code));
    recordLocked(insert.step());
}

std::optional<IndexError> Index::writeError() const {
    std::lock_guard guard(lock_);
    return writeError_;
}

void Index::finish(const ScanSummary& summary) {
    {
        std::lock_guard guard(lock_);
        flushLocked();
        if (writeError_) throw *writeError_;
    }
    // With the page writer, the indexes are made empty here and their pages written with the table's.
    runScript(secondaryIndexScript);
    if (pages_) {
        std::lock_guard guard(lock_);
        writePagesLocked();
    }

    std::lock_guard guard(lock_);
    endReadsLocked();
    int rc = SQLITE_ERROR;
    {
        Statement insert(db_, "INSERT INTO scan VALUES(?,?,?,?,?,?,?,?,?)");
        if (insert) {
            insert.bind(1, summary.root);
            insert.bind(2, summary.started);
            insert.bind(3, summary.duration);
            insert.bind(4, asSigned(summary.volumeTotal));
            insert.bind(5, asSigned(summary.volumeFree));
            insert.bind(6, asSigned(summary.volumeFreeImportant));
            insert.bind(7, asSigned(summary.entryCount));
            insert.bind(8, asSigned(summary.totalAlloc));
            insert.bind(9, asSigned(summary.errorCount));
            rc = insert.step();
        } else {
            rc = sqlite3_errcode(db_);
            if (rc == SQLITE_OK) rc = SQLITE_ERROR;
        }
    }
    if (rc != SQLITE_DONE) {
        recordLocked(rc);
        if (writeError_) throw *writeError_;
        throw IndexError::sqlite("could not save scan summary");
    }
    // An in-memory database starts with its journal off, which makes a failed removal impossible to
    // roll back; from here on, removals may run on it, so give it an in-memory journal.
    if (isInMemory_) sqlite3_exec(db_, "PRAGMA journal_mode=MEMORY", nullptr, nullptr, nullptr);
}

void Index::persist(const std::string& path) {
    deleteStaleFiles(path);
    createParentFolder(path);

    std::lock_guard guard(lock_);
    sqlite3* target = nullptr;
    if (sqlite3_open_v2(path.c_str(), &target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(target);
        unlinkQuietly(path);
        throw IndexError::diskFull();
    }
    sqlite3_backup* backup = sqlite3_backup_init(target, "main", db_, "main");
    if (!backup) {
        std::string message = sqlite3_errmsg(target);
        sqlite3_close_v2(target);
        unlinkQuietly(path);
        throw IndexError::sqlite(message);
    }
    int rc = sqlite3_backup_step(backup, -1);
    sqlite3_backup_finish(backup);
    sqlite3_close_v2(target);
    if (rc == SQLITE_DONE) return;
    deleteStaleFiles(path);
    if (isSpaceOrIo(rc)) throw IndexError::diskFull();
    throw IndexError::sqlite("could not save the index (code " + std::to_string(rc) + ")");
}

// ---------------------------------------------------------------- queries

std::vector<EntryInfo> Index::queryEntries(const std::string& sql, const std::vector<Bind>& binds) const {
    std::vector<EntryInfo> result;
    std::lock_guard guard(lock_);
    Lease sLease(*statements_, sql);
    Statement& s = *sLease;
    if (!s) return result;
    for (size_t i = 0; i < binds.size(); ++i) {
        int n = static_cast<int>(i + 1);
        if (binds[i].isText) s.bind(n, binds[i].text);
        else s.bind(n, binds[i].integer);
    }
    while (s.step() == SQLITE_ROW) result.push_back(readEntry(s));
    return result;
}

std::optional<EntryInfo> Index::entryLocked(int64_t id) const {
    Lease sLease(*statements_, std::string("SELECT ") + columns + " FROM entries WHERE id=?");
    Statement& s = *sLease;
    if (!s) return std::nullopt;
    s.bind(1, id);
    if (s.step() != SQLITE_ROW) return std::nullopt;
    return readEntry(s);
}

std::optional<EntryInfo> Index::entry(int64_t id) const {
    std::lock_guard guard(lock_);
    return entryLocked(id);
}

std::string Index::path(int64_t of) const {
    std::vector<std::string> names;
    std::lock_guard guard(lock_);
    Lease sLease(*statements_, "SELECT parent_id,name FROM entries WHERE id=?");
    Statement& s = *sLease;
    if (!s) return {};
    std::optional<int64_t> current = of;
    while (current) {
        if (names.size() >= static_cast<size_t>(maxDepth)) return {};  // a parent cycle in a damaged file
        s.reset();
        s.bind(1, *current);
        if (s.step() != SQLITE_ROW) break;
        names.push_back(s.text(1));
        current = s.isNull(0) ? std::nullopt : std::optional<int64_t>(s.int64(0));
    }
    if (names.empty()) return {};
    std::reverse(names.begin(), names.end());
    if (names.size() == 1) return names[0];
    std::string result = names[0] == "/" ? "" : names[0];
    for (size_t i = 1; i < names.size(); ++i) {
        result += '/';
        result += names[i];
    }
    return result;
}

std::optional<int64_t> Index::resolveLocked(const std::string& path, ResolveCache* cache) const {
    if (!cache && readsShared_) cache = sharedResolves_.get();
    if (!cache || !cache->root) {
        std::string root;
        {
            Lease sLease(*statements_, "SELECT root FROM scan LIMIT 1");
            Statement& s = *sLease;
            if (!s || s.step() != SQLITE_ROW) return std::nullopt;
            root = s.text(0);
        }
        int64_t rootId;
        {
            Lease sLease(*statements_, "SELECT id FROM entries WHERE parent_id IS NULL LIMIT 1");
            Statement& s = *sLease;
            if (!s || s.step() != SQLITE_ROW) return std::nullopt;
            rootId = s.int64(0);
        }
        if (!cache) {
            ResolveCache once;
            once.root.emplace(std::move(root), rootId);
            return resolveLocked(path, &once);
        }
        cache->root.emplace(std::move(root), rootId);
    }
    const auto& [root, rootId] = *cache->root;
    std::string p = path;
    if (p.size() > 1 && p.back() == '/') p.pop_back();
    if (p == root) return rootId;
    std::string prefix = root == "/" ? "/" : root + "/";
    if (!p.starts_with(prefix)) return std::nullopt;

    Lease childLease(*statements_, "SELECT id FROM entries WHERE parent_id=? AND name=?");
    Statement& child = *childLease;
    if (!child) return std::nullopt;
    int64_t current = rootId;
    size_t pos = prefix.size();
    // The folder holding the last name, when an earlier answer of this transaction walked to it.
    if (const size_t last = p.rfind('/'); last != std::string::npos && last >= prefix.size())
        if (auto known = cache->folders.find(p.substr(0, last)); known != cache->folders.end()) {
            current = known->second;
            pos = last + 1;
        }
    if (cache->folders.size() > ResolveCache::largest) cache->folders.clear();
    while (pos <= p.size()) {
        size_t slash = p.find('/', pos);
        if (slash == std::string::npos) slash = p.size();
        if (slash > pos) {
            child.reset();
            child.bind(1, current);
            child.bind(2, p.substr(pos, slash - pos));
            if (child.step() != SQLITE_ROW) return std::nullopt;
            current = child.int64(0);
            if (slash < p.size()) cache->folders.emplace(p.substr(0, slash), current);
        }
        pos = slash + 1;
    }
    return current;
}

std::optional<int64_t> Index::resolve(const std::string& path) const {
    std::lock_guard guard(lock_);
    return resolveLocked(path);
}

std::vector<std::optional<int64_t>> Index::resolveAll(const std::vector<std::string>& paths) const {
    std::vector<std::optional<int64_t>> ids;
    ids.reserve(paths.size());
    std::lock_guard guard(lock_);
    ResolveCache own;
    ResolveCache* cache = readsShared_ ? sharedResolves_.get() : &own;
    for (const auto& path : paths) ids.push_back(resolveLocked(path, cache));
    return ids;
}

std::vector<EntryInfo> Index::children(int64_t of, int64_t limit) const {
    return queryEntries(std::string("SELECT ") + columns +
                            " FROM entries WHERE parent_id=? ORDER BY total_alloc DESC LIMIT ?",
                        {of, limit});
}

int64_t Index::childCount(int64_t of) const {
    std::lock_guard guard(lock_);
    Lease sLease(*statements_, "SELECT COUNT(*) FROM entries WHERE parent_id=?");
    Statement& s = *sLease;
    if (!s) return 0;
    s.bind(1, of);
    return s.step() == SQLITE_ROW ? s.int64(0) : 0;
}

std::vector<EntryInfo> Index::largeChildren(int64_t of, uint64_t minBytes, int64_t limit) const {
    return queryEntries(std::string("SELECT ") + columns +
                            " FROM entries WHERE parent_id=? AND total_alloc>=? ORDER BY total_alloc DESC LIMIT ?",
                        {of, clamped(minBytes), limit});
}

std::vector<EntryInfo> Index::largestFiles(int64_t limit) const {
    return queryEntries(std::string("SELECT ") + columns + " FROM entries WHERE kind=0 ORDER BY alloc_size DESC LIMIT ?",
                        {limit});
}

std::vector<EntryInfo> Index::densestDirectories(int64_t limit) const {
    return queryEntries(std::string("SELECT ") + columns + " FROM entries WHERE kind=1 ORDER BY self_alloc DESC LIMIT ?",
                        {limit});
}

std::vector<EntryInfo> Index::filesWithRepeatedSize(uint64_t minBytes) const {
    const char* condition = "kind=0 AND is_dup=0 AND alloc_size>=? AND raw_alloc<=alloc_size";
    std::string sql = std::string("SELECT ") + columns + " FROM entries WHERE " + condition +
                      " AND logical_size IN (SELECT logical_size FROM entries WHERE " + condition +
                      " GROUP BY logical_size HAVING COUNT(*)>1) ORDER BY logical_size DESC";
    return queryEntries(sql, {clamped(minBytes), clamped(minBytes)});
}

void Index::forEachRepeatedSizeFile(uint64_t minBytes, const std::function<void(const EntryInfo&)>& visit) const {
    // A repeated link's own allocation is 0 (its blocks count at the first link), so it is measured by
    // what its inode has.
    const char* condition = "kind=0 AND (CASE WHEN is_dup THEN raw_alloc ELSE alloc_size END)>=? "
                            "AND (is_dup OR raw_alloc<=alloc_size)";
    const std::string sql = std::string("SELECT id,parent_id,name,logical_size,inode,nlink,is_dup FROM entries WHERE ") +
                            condition + " AND logical_size IN (SELECT logical_size FROM entries WHERE " + condition +
                            " GROUP BY logical_size HAVING COUNT(*)>1)";
    std::lock_guard guard(lock_);
    Lease sLease(*statements_, sql);
    Statement& s = *sLease;
    if (!s) return;
    s.bind(1, clamped(minBytes));
    s.bind(2, clamped(minBytes));
    EntryInfo e;
    while (s.step() == SQLITE_ROW) {
        e.id = s.int64(0);
        e.parentID = s.isNull(1) ? std::nullopt : std::optional<int64_t>(s.int64(1));
        const unsigned char* name = sqlite3_column_text(s.get(), 2);
        e.name.assign(name ? reinterpret_cast<const char*>(name) : "",
                      static_cast<size_t>(sqlite3_column_bytes(s.get(), 2)));
        e.logicalSize = static_cast<uint64_t>(s.int64(3));
        e.inode = static_cast<uint64_t>(s.int64(4));
        e.nlink = static_cast<uint32_t>(s.int64(5));
        e.isHardlinkDup = s.int64(6) != 0;
        visit(e);
    }
}

void Index::forEachFolder(
    const std::function<void(int64_t id, std::optional<int64_t> parent, std::string_view name)>& visit) const {
    std::lock_guard guard(lock_);
    Lease sLease(*statements_, "SELECT id,parent_id,name FROM entries WHERE kind=1 ORDER BY id");
    Statement& s = *sLease;
    if (!s) return;
    while (s.step() == SQLITE_ROW) {
        const unsigned char* name = sqlite3_column_text(s.get(), 2);
        visit(s.int64(0), s.isNull(1) ? std::nullopt : std::optional<int64_t>(s.int64(1)),
              std::string_view(name ? reinterpret_cast<const char*>(name) : "",
                               static_cast<size_t>(sqlite3_column_bytes(s.get(), 2))));
    }
}

std::vector<EntryInfo> Index::search(const std::string& name, uint64_t minSize, std::optional<EntryKind> kind,
                                     int64_t limit) const {
    std::string escaped;
    escaped.reserve(name.size() + 8);
    for (char c : name) {
        if (c == '\\' || c == '%' || c == '_') escaped += '\\';
        escaped += c;
    }
    std::string sql = std::string("SELECT ") + columns + " FROM entries WHERE name LIKE ? ESCAPE '\\' AND total_alloc >= ?";
    std::vector<Bind> binds = {"%" + escaped + "%", clamped(minSize)};
    if (kind) {
        sql += " AND kind=?";
        binds.emplace_back(static_cast<int64_t>(rawValue(*kind)));
    }
    sql += " ORDER BY total_alloc DESC LIMIT ?";
    binds.emplace_back(limit);
    return queryEntries(sql, binds);
}

std::vector<ScanErrorInfo> Index::errors(int64_t limit) const {
    std::vector<ScanErrorInfo> result;
    std::lock_guard guard(lock_);
    Lease sLease(*statements_, "SELECT path,code FROM errors LIMIT ?");
    Statement& s = *sLease;
    if (!s) return result;
    s.bind(1, limit);
    while (s.step() == SQLITE_ROW) result.push_back({s.text(0), static_cast<int32_t>(s.int64(1))});
    return result;
}

std::optional<ScanSummary> Index::summary() const {
    std::lock_guard guard(lock_);
    Statement s(db_,
                "SELECT root,started,duration,volume_total,volume_free,volume_free_important,entry_count,total_alloc,"
                "error_count FROM scan LIMIT 1");
    if (!s || s.step() != SQLITE_ROW) return std::nullopt;
    ScanSummary r;
    r.root = s.text(0);
    r.started = s.real(1);
    r.duration = s.real(2);
    r.volumeTotal = static_cast<uint64_t>(s.int64(3));
    r.volumeFree = static_cast<uint64_t>(s.int64(4));
    r.volumeFreeImportant = static_cast<uint64_t>(s.int64(5));
    r.entryCount = static_cast<uint64_t>(s.int64(6));
    r.totalAlloc = static_cast<uint64_t>(s.int64(7));
    r.errorCount = static_cast<uint64_t>(s.int64(8));
    return r;
}

std::optional<int64_t> Index::rootID() const {
    std::lock_guard guard(lock_);
    Lease sLease(*statements_, "SELECT id FROM entries WHERE parent_id IS NULL LIMIT 1");
    Statement& s = *sLease;
    if (!s || s.step() != SQLITE_ROW) return std::nullopt;
    return s.int64(0);
}

std::optional<double> Index::scanID() const {
    auto s = summary();
    if (!s) return std::nullopt;
    return s->started;
}

// ---------------------------------------------------------------- subtree removal

Index::ForgetResult Index::forgetChecked(const std::string& path) { return forgetCheckedAll({path}).front(); }

// What the removals of one batch take off the rows above them, summed per row.
struct Index::PendingTotals {
    struct Lowered {
        uint64_t alloc = 0;
        uint64_t files = 0;
    };
    std::unordered_map<int64_t, Lowered> folders;      // total_alloc and file_count, per folder
    std::unordered_map<int64_t, uint64_t> ownBytes;    // self_alloc, per folder that held a removed file
    std::unordered_map<int64_t, std::optional<int64_t>> parents; // the folders' parents, as read
    uint64_t scanAlloc = 0;
    uint64_t scanEntries = 0;
};

std::vector<Index::ForgetResult> Index::forgetCheckedAll(const std::vector<std::string>& paths,
                                                         const std::vector<std::optional<int64_t>>& knownIds) {
    std::vector<ForgetResult> results(paths.size(), ForgetResult::failed);
    auto knownId = [&](size_t i) { return i < knownIds.size() ? knownIds[i] : std::nullopt; };
    if (paths.empty()) return results;
    std::lock_guard guard(lock_);
    endReadsLocked();
    // Reads held meanwhile (another thread's checks) share a read transaction again once this one ends.
    struct ResumeReads {
        const Index& index;
        ~ResumeReads() {
            if (index.readHolds_ > 0) index.beginReadsLocked();
        }
    } resume{*this};
    // First the quick form: the folders' sizes and counts are summed up and written once per folder at the
    // end, with no savepoint per path (a savepoint keeps a copy of every page its path changes). Should
    // anything fail, all of it is rolled back and done again path by path, each in a savepoint of its own.
    if (sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return results;
    {
        PendingTotals pending;
        ResolveCache resolves;
        bool ok = true;
        for (size_t i = 0; i < paths.size() && ok; ++i) {
            results[i] = forgetInTransaction(paths[i], &pending, &resolves, knownId(i));
            ok = results[i] != ForgetResult::failed;
        }
        if (ok && applyPending(pending) && sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK)
            return results;
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        results.assign(paths.size(), ForgetResult::failed);
    }
    if (sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return results;
    // Each path in a savepoint of its own: a failure undoes that path's changes only.
    for (size_t i = 0; i < paths.size(); ++i) {
        if (sqlite3_exec(db_, "SAVEPOINT forget", nullptr, nullptr, nullptr) != SQLITE_OK) {
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            return std::vector<ForgetResult>(paths.size(), ForgetResult::failed);
        }
        results[i] = forgetInTransaction(paths[i], nullptr, nullptr, knownId(i));
        if (results[i] != ForgetResult::removed) sqlite3_exec(db_, "ROLLBACK TO forget", nullptr, nullptr, nullptr);
        sqlite3_exec(db_, "RELEASE forget", nullptr, nullptr, nullptr);
    }
    if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK) return results;
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    for (auto& r : results)
        if (r == ForgetResult::removed) r = ForgetResult::failed;
    return results;
}

Index::ForgetResult Index::forgetInTransaction(const std::string& path, PendingTotals* pending, ResolveCache* cache,
                                               std::optional<int64_t> knownId) {
    // The lookups run inside the transaction, so an entry that another program removed a moment ago is
    // seen as gone rather than subtracted a second time.
    std::optional<EntryInfo> e = knownId ? entryLocked(*knownId) : std::nullopt;
    if (e && e->name != PathText::nameOf(path)) e.reset();
    if (!e) {
        ResolveCache own;
        const std::optional<int64_t> id = resolveLocked(path, cache ? cache : &own);
        e = id ? entryLocked(*id) : std::nullopt;
    }
    if (!e || !e->parentID) return ForgetResult::notFound;
    if (pending) {
        // A folder whose own removals below it are still pending holds that much less already.
        if (auto lowered = pending->folders.find(e->id); lowered != pending->folders.end()) {
            e->totalAlloc -= std::min(e->totalAlloc, lowered->second.alloc);
            e->fileCount -= std::min(e->fileCount, lowered->second.files);
        }
    }

    bool ok = true;
    auto run = [&](const std::string& sql, std::initializer_list<int64_t> params) {
        if (!ok) return;
        Lease lease(*statements_, sql);
        Statement& s = *lease;
        if (!s) {
            ok = false;
            return;
        }
        int i = 1;
        for (int64_t p : params) s.bind(i++, p);
        if (s.step() != SQLITE_DONE) ok = false;
    };

    // What lies below the entry goes with it, a damaged file's rows below a file included. A file's own row
    // goes alone first, and the walk below it runs only when something is there.
    const char* below = "WITH RECURSIVE t(id) AS (SELECT ? UNION ALL SELECT e.id FROM entries e JOIN t ON e.parent_id = t.id)\n"
                        "DELETE FROM entries WHERE id IN (SELECT id FROM t)";
    int64_t deleted = 0;
    if (e->kind == EntryKind::directory) {
        run(below, {e->id});
        deleted = ok ? sqlite3_changes64(db_) : 0;
    } else {
        run("DELETE FROM entries WHERE id = ?", {e->id});
        deleted = ok ? sqlite3_changes64(db_) : 0;
        if (ok && deleted > 0) {
            Lease anyLease(*statements_, "SELECT 1 FROM entries WHERE parent_id = ? LIMIT 1");
            Statement& any = *anyLease;
            if (!any) return ForgetResult::failed;
            any.bind(1, e->id);
            if (any.step() == SQLITE_ROW) {
                run(below, {e->id});
                if (ok) deleted += sqlite3_changes64(db_);
            }
        }
    }
    if (ok && deleted == 0) return ForgetResult::notFound;

    if (ok && pending) {
        if (e->kind != EntryKind::directory) pending->ownBytes[*e->parentID] += e->allocSize;
        Lease parentLease(*statements_, "SELECT parent_id FROM entries WHERE id = ?");
        Statement& parentOf = *parentLease;
        std::optional<int64_t> folder = e->parentID;
        int steps = 0;
        while (folder) {
            if (++steps > maxDepth || !parentOf) return ForgetResult::failed; // a parent cycle in a damaged file
            auto& lowered = pending->folders[*folder];
            lowered.alloc = saturatingAdd(lowered.alloc, e->totalAlloc);
            lowered.files = saturatingAdd(lowered.files, e->fileCount);
            auto known = pending->parents.find(*folder);
            if (known == pending->parents.end()) {
                parentOf.reset();
                parentOf.bind(1, *folder);
                std::optional<int64_t> above;
                if (parentOf.step() == SQLITE_ROW && !parentOf.isNull(0)) above = parentOf.int64(0);
                known = pending->parents.emplace(*folder, above).first;
            }
            folder = known->second;
        }
        pending->scanAlloc = saturatingAdd(pending->scanAlloc, e->totalAlloc);
        pending->scanEntries = saturatingAdd(pending->scanEntries, static_cast<uint64_t>(deleted));
        return ForgetResult::removed;
    }

    if (e->kind != EntryKind::directory)
        run("UPDATE entries SET self_alloc = MAX(self_alloc - ?, 0) WHERE id = ?", {asSigned(e->allocSize), *e->parentID});

    if (ok) {
        Lease parentLease(*statements_, "SELECT parent_id FROM entries WHERE id = ?");
        Statement& parentOf = *parentLease;
        std::optional<int64_t> folder = e->parentID;
        int steps = 0;
        while (ok && folder) {
            if (++steps > maxDepth) {  // a parent cycle in a damaged file
                ok = false;
                break;
            }
            run("UPDATE entries SET total_alloc = MAX(total_alloc - ?, 0), file_count = MAX(file_count - ?, 0) "
                "WHERE id = ?",
                {asSigned(e->totalAlloc), asSigned(e->fileCount), *folder});
            if (!ok || !parentOf) break;
            parentOf.reset();
            parentOf.bind(1, *folder);
            if (parentOf.step() != SQLITE_ROW) break;
            folder = parentOf.isNull(0) ? std::nullopt : std::optional<int64_t>(parentOf.int64(0));
        }
    }

    run("UPDATE scan SET total_alloc = MAX(total_alloc - ?, 0), entry_count = MAX(entry_count - ?, 0)",
        {asSigned(e->totalAlloc), deleted});
    return ok ? ForgetResult::removed : ForgetResult::failed;
}


bool Index::applyPending(const PendingTotals& pending) {
    auto run = [&](const char* sql, int64_t lowered, int64_t second, std::optional<int64_t> id) {
        Lease lease(*statements_, sql);
        Statement& s = *lease;
        if (!s) return false;
        s.bind(1, lowered);
        s.bind(2, second);
        if (id) s.bind(3, *id);
        return s.step() == SQLITE_DONE;
    };
    // (A sum that reached the top stays at the largest value SQLite holds.)
    auto capped = [](uint64_t v) { return asSigned(std::min<uint64_t>(v, std::numeric_limits<int64_t>::max())); };
    for (const auto& [id, bytes] : pending.ownBytes)
        if (!run("UPDATE entries SET self_alloc = MAX(self_alloc - ?, 0) WHERE id = ?", capped(bytes), id, std::nullopt))
            return false;
    for (const auto& [id, lowered] : pending.folders)
        if (!run("UPDATE entries SET total_alloc = MAX(total_alloc - ?, 0), file_count = MAX(file_count - ?, 0) WHERE id = ?",
                 capped(lowered.alloc), capped(lowered.files), id))
            return false;
    if (pending.scanEntries == 0) return true;
    return run("UPDATE scan SET total_alloc = MAX(total_alloc - ?, 0), entry_count = MAX(entry_count - ?, 0)",
               capped(pending.scanAlloc), capped(pending.scanEntries), std::nullopt);
}

bool Index::forget(const std::string& path) { return forgetChecked(path) == ForgetResult::removed; }

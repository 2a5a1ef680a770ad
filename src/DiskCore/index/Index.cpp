#include "index/Index.h"

#include "platform/SafeFile.h"

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <unordered_map>
#include <limits>
#include <unistd.h>

namespace {

constexpr const char* schemaScript =
    "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;"
    "CREATE TABLE entries("
    "id INTEGER PRIMARY KEY,"
    "parent_id INTEGER,"
    "name TEXT NOT NULL,"
    "kind INTEGER NOT NULL,"
    "alloc_size INTEGER NOT NULL,"
    "logical_size INTEGER NOT NULL,"
    "total_alloc INTEGER NOT NULL,"
    "file_count INTEGER NOT NULL,"
    "self_alloc INTEGER NOT NULL,"
    "mtime REAL,"
    "atime REAL,"
    "uid INTEGER,"
    "flags INTEGER,"
    "inode INTEGER,"
    "nlink INTEGER,"
    "is_package INTEGER NOT NULL,"
    "is_dup INTEGER NOT NULL,"
    "skipped INTEGER NOT NULL,"
    "err INTEGER NOT NULL,"
    "raw_alloc INTEGER NOT NULL DEFAULT 0,"
    "clone_id INTEGER NOT NULL DEFAULT 0);"
    "CREATE TABLE errors(path TEXT NOT NULL, code INTEGER NOT NULL);"
    "CREATE TABLE scan(root TEXT, started REAL, duration REAL, volume_total INTEGER, volume_free INTEGER, "
    "volume_free_important INTEGER, entry_count INTEGER, total_alloc INTEGER, error_count INTEGER);";

constexpr const char* secondaryIndexScript =
    "CREATE INDEX idx_parent ON entries(parent_id, name);"
    "CREATE INDEX idx_kind_alloc ON entries(kind, alloc_size DESC);"
    "CREATE INDEX idx_kind_self ON entries(kind, self_alloc DESC);";

constexpr const char* columns =
    "id,parent_id,name,kind,alloc_size,logical_size,total_alloc,file_count,self_alloc,mtime,atime,uid,flags,"
    "inode,nlink,is_package,is_dup,skipped,err,raw_alloc,clone_id";

const std::string insertRowSql = std::string("INSERT INTO entries(") + columns +
                                 ") VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";

// A damaged file could chain parents in a cycle; no real tree is this deep.
constexpr int maxDepth = 65'536;

int64_t asSigned(uint64_t v) { return static_cast<int64_t>(v); }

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

// One prepared statement, finalised when it goes out of scope.
class Statement {
public:
    Statement(sqlite3* db, const std::string& sql) {
        if (db && sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &stmt_, nullptr) != SQLITE_OK) {
            sqlite3_finalize(stmt_);
            stmt_ = nullptr;
        }
    }
    // A statement taken from the cache (prepared on first use) and given back to it, reset, afterwards.
    Statement(IndexStatementCache& cache, const std::string& sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    explicit operator bool() const { return stmt_ != nullptr; }
    sqlite3_stmt* get() const { return stmt_; }

    void bind(int i, int64_t v) { sqlite3_bind_int64(stmt_, i, v); }
    void bind(int i, double v) { sqlite3_bind_double(stmt_, i, v); }
    void bind(int i, const std::string& v) {
        sqlite3_bind_text64(stmt_, i, v.data(), v.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    void bindNull(int i) { sqlite3_bind_null(stmt_, i); }
    int step() { return sqlite3_step(stmt_); }
    void reset() { sqlite3_reset(stmt_); }

    int64_t int64(int col) const { return sqlite3_column_int64(stmt_, col); }
    double real(int col) const { return sqlite3_column_double(stmt_, col); }
    bool isNull(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }
    std::string text(int col) const {
        const unsigned char* p = sqlite3_column_text(stmt_, col);
        if (!p) return {};
        return std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(sqlite3_column_bytes(stmt_, col)));
    }

private:
    sqlite3_stmt* stmt_ = nullptr;
    IndexStatementCache* cache_ = nullptr;
    std::string sql_;
};

} // namespace

// Read statements are prepared once per connection and reused: preparing costs more than a lookup by
// key. A statement in use is taken out of the cache, so nested uses of the same text get their own.
class IndexStatementCache {
public:
    explicit IndexStatementCache(sqlite3* db) : db_(db) {}
    ~IndexStatementCache() {
        for (auto& [sql, stmt] : idle_) sqlite3_finalize(stmt);
    }
    sqlite3_stmt* take(const std::string& sql) {
        if (auto it = idle_.find(sql); it != idle_.end()) {
            sqlite3_stmt* stmt = it->second;
            idle_.erase(it);
            return stmt;
        }
        sqlite3_stmt* stmt = nullptr;
        if (db_ && sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt,
                                      nullptr) != SQLITE_OK) {
            sqlite3_finalize(stmt);
            return nullptr;
        }
        return stmt;
    }
    void giveBack(const std::string& sql, sqlite3_stmt* stmt) {
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        if (!idle_.emplace(sql, stmt).second) sqlite3_finalize(stmt);
    }

private:
    sqlite3* db_;
    std::unordered_map<std::string, sqlite3_stmt*> idle_;
};

namespace {

Statement::Statement(IndexStatementCache& cache, const std::string& sql) : cache_(&cache), sql_(sql) {
    stmt_ = cache.take(sql);
}

Statement::~Statement() {
    if (cache_ && stmt_) cache_->giveBack(sql_, stmt_);
    else sqlite3_finalize(stmt_);
}

EntryInfo readEntry(const Statement& s) {
    EntryInfo e;
    e.id = s.int64(0);
    if (!s.isNull(1)) e.parentID = s.int64(1);
    e.name = s.text(2);
    e.kind = entryKindFromRaw(s.int64(3)).value_or(EntryKind::other);
    e.allocSize = static_cast<uint64_t>(s.int64(4));
    e.logicalSize = static_cast<uint64_t>(s.int64(5));
    e.totalAlloc = static_cast<uint64_t>(s.int64(6));
    e.fileCount = static_cast<uint64_t>(s.int64(7));
    e.selfAlloc = static_cast<uint64_t>(s.int64(8));
    e.mtime = s.real(9);
    e.atime = s.real(10);
    e.uid = static_cast<uint32_t>(s.int64(11));
    e.flags = static_cast<uint32_t>(s.int64(12));
    e.inode = static_cast<uint64_t>(s.int64(13));
    e.nlink = static_cast<uint32_t>(s.int64(14));
    e.isPackage = s.int64(15) != 0;
    e.isHardlinkDup = s.int64(16) != 0;
    e.skipKind = static_cast<int32_t>(s.int64(17));
    e.err = static_cast<int32_t>(s.int64(18));
    e.rawAlloc = static_cast<uint64_t>(s.int64(19));
    e.cloneID = static_cast<uint64_t>(s.int64(20));
    return e;
}

void bindRow(Statement& s, const Row& r) {
    s.bind(1, r.id);
    if (r.parentID) s.bind(2, *r.parentID); else s.bindNull(2);
    s.bind(3, r.name);
    s.bind(4, static_cast<int64_t>(rawValue(r.kind)));
    s.bind(5, asSigned(r.allocSize));
    s.bind(6, asSigned(r.logicalSize));
    s.bind(7, asSigned(r.totalAlloc));
    s.bind(8, asSigned(r.fileCount));
    s.bind(9, asSigned(r.selfAlloc));
    s.bind(10, r.mtime);
    s.bind(11, r.atime);
    s.bind(12, static_cast<int64_t>(r.uid));
    s.bind(13, static_cast<int64_t>(r.flags));
    s.bind(14, asSigned(r.inode));
    s.bind(15, static_cast<int64_t>(r.nlink));
    s.bind(16, static_cast<int64_t>(r.isPackage ? 1 : 0));
    s.bind(17, static_cast<int64_t>(r.isHardlinkDup ? 1 : 0));
    s.bind(18, static_cast<int64_t>(r.skipKind));
    s.bind(19, static_cast<int64_t>(r.err));
    s.bind(20, asSigned(r.rawAlloc));
    s.bind(21, asSigned(r.cloneID));
}

bool isSpaceOrIo(int result) {
    int primary = result & 0xff;
    return primary == SQLITE_FULL || primary == SQLITE_IOERR;
}

}  // namespace

// ---------------------------------------------------------------- creation

Index::Index(const std::string& path, bool readOnly) {
    int flags = readOnly ? SQLITE_OPEN_READONLY : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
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
    statements_.reset();
    sqlite3_close_v2(db_);
}

std::shared_ptr<Index> Index::create(const std::string& path) {
    deleteStaleFiles(path);
    createParentFolder(path);
    std::shared_ptr<Index> index(new Index(path, false));
    index->runScript(schemaScript);
    return index;
}

std::shared_ptr<Index> Index::open(const std::string& path, bool readOnly) {
    // A FIFO, a device or a link in the index's place is refused before SQLite touches it. Nothing at
    // all is SQLite's business (a read-write opening creates the file; callers check for it first).
    if (SafeFile::Opened checked = SafeFile::open(path, SafeFile::unlimited); !checked && !checked.missing)
        throw IndexError::sqlite("cannot open " + checked.error);
    return std::shared_ptr<Index>(new Index(path, readOnly));
}

std::shared_ptr<Index> Index::createInMemory() {
    std::shared_ptr<Index> index(new Index(":memory:", false));
    index->isInMemory_ = true;
    index->runScript(schemaScript);
    return index;
}

void Index::runScript(const char* sql) {
    char* error = nullptr;
    int rc;
    {
        std::lock_guard guard(lock_);
        rc = sqlite3_exec(db_, sql, nullptr, nullptr, &error);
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
    if (buffer_.empty()) return;
    if (writeError_) {
        buffer_.clear();
        return;
    }
    recordLocked(sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr));
    if (!writeError_) {
        Statement insert(db_, insertRowSql);
        if (!insert) {
            recordLocked(sqlite3_errcode(db_));
            if (!writeError_) writeError_ = IndexError::sqlite(sqlite3_errmsg(db_));
        } else {
            for (const Row& row : buffer_) {
                bindRow(insert, row);
                int rc = insert.step();
                if (rc != SQLITE_DONE) {
                    recordLocked(rc);
                    break;
                }
                insert.reset();
            }
        }
    }
    if (!writeError_)
        recordLocked(sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr));
    if (writeError_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    buffer_.clear();
}

void Index::append(const std::vector<Row>& rows) {
    std::lock_guard guard(lock_);
    if (buffer_.capacity() < flushThreshold) buffer_.reserve(flushThreshold + 1024);
    buffer_.insert(buffer_.end(), rows.begin(), rows.end());
    if (buffer_.size() >= flushThreshold) flushLocked();
}

void Index::append(std::vector<Row>&& rows) {
    std::lock_guard guard(lock_);
    // The buffer keeps its memory from batch to batch: a fresh block of this size would cost page
    // faults for every batch.
    if (buffer_.capacity() < flushThreshold) buffer_.reserve(flushThreshold + 1024);
    buffer_.insert(buffer_.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    if (buffer_.size() >= flushThreshold) flushLocked();
}

void Index::recordError(const std::string& path, int32_t code) {
    std::lock_guard guard(lock_);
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
    runScript(secondaryIndexScript);

    std::lock_guard guard(lock_);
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
    Statement s(*statements_, sql);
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
    Statement s(*statements_, std::string("SELECT ") + columns + " FROM entries WHERE id=?");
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
    Statement s(*statements_, "SELECT parent_id,name FROM entries WHERE id=?");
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

std::optional<int64_t> Index::resolveLocked(const std::string& path) const {
    std::string root;
    {
        Statement s(*statements_, "SELECT root FROM scan LIMIT 1");
        if (!s || s.step() != SQLITE_ROW) return std::nullopt;
        root = s.text(0);
    }
    int64_t rootId;
    {
        Statement s(*statements_, "SELECT id FROM entries WHERE parent_id IS NULL LIMIT 1");
        if (!s || s.step() != SQLITE_ROW) return std::nullopt;
        rootId = s.int64(0);
    }
    std::string p = path;
    if (p.size() > 1 && p.back() == '/') p.pop_back();
    if (p == root) return rootId;
    std::string prefix = root == "/" ? "/" : root + "/";
    if (p.compare(0, prefix.size(), prefix) != 0 || p.size() < prefix.size()) return std::nullopt;

    Statement child(*statements_, "SELECT id FROM entries WHERE parent_id=? AND name=?");
    if (!child) return std::nullopt;
    int64_t current = rootId;
    size_t pos = prefix.size();
    while (pos <= p.size()) {
        size_t slash = p.find('/', pos);
        if (slash == std::string::npos) slash = p.size();
        if (slash > pos) {
            child.reset();
            child.bind(1, current);
            child.bind(2, p.substr(pos, slash - pos));
            if (child.step() != SQLITE_ROW) return std::nullopt;
            current = child.int64(0);
        }
        pos = slash + 1;
    }
    return current;
}

std::optional<int64_t> Index::resolve(const std::string& path) const {
    std::lock_guard guard(lock_);
    return resolveLocked(path);
}

std::vector<EntryInfo> Index::children(int64_t of, int64_t limit) const {
    return queryEntries(std::string("SELECT ") + columns +
                            " FROM entries WHERE parent_id=? ORDER BY total_alloc DESC LIMIT ?",
                        {of, limit});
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
    Statement s(*statements_, "SELECT path,code FROM errors LIMIT ?");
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
    Statement s(*statements_, "SELECT id FROM entries WHERE parent_id IS NULL LIMIT 1");
    if (!s || s.step() != SQLITE_ROW) return std::nullopt;
    return s.int64(0);
}

std::optional<double> Index::scanID() const {
    auto s = summary();
    if (!s) return std::nullopt;
    return s->started;
}

// ---------------------------------------------------------------- subtree removal

Index::ForgetResult Index::forgetChecked(const std::string& path) {
    std::lock_guard guard(lock_);
    if (sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return ForgetResult::failed;
    auto rollback = [this](ForgetResult r) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        return r;
    };

    // The lookups run inside the transaction, so an entry that another program removed a moment ago is
    // seen as gone rather than subtracted a second time.
    std::optional<int64_t> id = resolveLocked(path);
    std::optional<EntryInfo> e = id ? entryLocked(*id) : std::nullopt;
    if (!e || !e->parentID) return rollback(ForgetResult::notFound);

    bool ok = true;
    auto run = [&](const char* sql, std::initializer_list<int64_t> params) {
        if (!ok) return;
        Statement s(db_, sql);
        if (!s) {
            ok = false;
            return;
        }
        int i = 1;
        for (int64_t p : params) s.bind(i++, p);
        if (s.step() != SQLITE_DONE) ok = false;
    };

    run("WITH RECURSIVE t(id) AS (SELECT ? UNION ALL SELECT e.id FROM entries e JOIN t ON e.parent_id = t.id)\n"
        "DELETE FROM entries WHERE id IN (SELECT id FROM t)",
        {e->id});
    int64_t deleted = ok ? sqlite3_changes64(db_) : 0;
    if (ok && deleted == 0) return rollback(ForgetResult::notFound);

    if (e->kind != EntryKind::directory)
        run("UPDATE entries SET self_alloc = MAX(self_alloc - ?, 0) WHERE id = ?", {asSigned(e->allocSize), *e->parentID});

    if (ok) {
        Statement parentOf(db_, "SELECT parent_id FROM entries WHERE id = ?");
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

    if (ok && sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK) return ForgetResult::removed;
    return rollback(ForgetResult::failed);
}

bool Index::forget(const std::string& path) { return forgetChecked(path) == ForgetResult::removed; }

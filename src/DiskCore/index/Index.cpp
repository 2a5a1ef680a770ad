// The index's life: making and opening its file, the connection, and the read transaction that holds share.
// (Writing: IndexWrite.cpp; queries: IndexQuery.cpp; removal of subtrees: IndexForget.cpp.)
#include "index/Index.h"

#include "index/IndexPageWriter.h"
#include "index/IndexResolveCache.h"
#include "index/IndexSql.h"
#include "index/IndexStatementCache.h"
#include "platform/SafeFile.h"
#include "util/SqliteStatement.h"
#include "util/SqliteLibrary.h"

#include <memory>
#include <string>
#include <utility>

namespace {

using Statement = SqliteStatement;

} // namespace


Index::Index(const std::string& path, bool readOnly) {
    // The index serialises every use of its connection behind its own lock, so SQLite's per-call
    // locking of the connection would only add cost (about one lock per bound value of every row).
    int flags = (readOnly ? SQLITE_OPEN_READONLY : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) | SQLITE_OPEN_NOMUTEX;
    SqliteLibrary::prepare();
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
    index_sql::deleteStaleFiles(path);
    index_sql::createParentFolder(path);
    std::shared_ptr<Index> index(new Index(path, false));
    index->runScript(index_sql::schemaScript.c_str());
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
    index->runScript(index_sql::schemaScript.c_str());
    return index;
}

std::shared_ptr<Index> Index::openReader() const {
    std::string file;
    {
        std::lock_guard guard(lock_);
        if (isInMemory_) return nullptr;
        const char* name = sqlite3_db_filename(db_, "main");
        if (!name || !*name) return nullptr;
        file = name;
    }
    try {
        return open(file, /*readOnly=*/true);
    } catch (const std::exception&) {
        return nullptr;
    }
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

int Index::runScriptLocked(const char* sql, char** error) {
    endReadsLocked();
    const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, error);
    // A script that failed inside its transaction leaves nothing of it open.
    if (rc != SQLITE_OK && !sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    return rc;
}

void Index::runScript(const char* sql) {
    char* error = nullptr;
    int rc;
    {
        std::lock_guard guard(lock_);
        rc = runScriptLocked(sql, &error);
    }
    if (rc == SQLITE_OK) return;
    std::string message = error ? error : "unknown";
    sqlite3_free(error);
    if (index_sql::isSpaceOrIo(rc)) throw IndexError::diskFull();
    throw IndexError::sqlite(message);
}

// Writing the scan into the index: rows buffered and inserted in id order, or kept for the page writer of a
// fresh file; error rows, the summary that completes a scan, and saving a copy to a file.
#include "index/Index.h"

#include "index/IndexPageWriter.h"
#include "index/IndexSql.h"
#include "index/IndexStatementCache.h"
#include "index/RowBinder.h"
#include "util/SqliteStatement.h"
#include "util/UniqueFd.h"
#include "util/Log.h"
#include "util/SqliteLibrary.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <malloc.h>
#include <new>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace {

using Statement = SqliteStatement;
using Lease = IndexStatementCache::Lease;

// Scans of at least this many rows give the walk's freed memory back before their pages are built.
constexpr uint64_t trimmedFromRows = 500'000;

} // namespace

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
        Lease manyLease(*statements_, index_sql::insertRowsSql);
        Lease oneLease(*statements_, index_sql::insertRowSql);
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
                const bool group = order_.size() - next >= index_sql::rowsPerInsert;
                Statement& insert = group ? *manyLease : *oneLease;
                const size_t count = group ? index_sql::rowsPerInsert : 1;
                for (size_t k = 0; k < count; ++k)
                    index_sql::bindRow(group ? many : one, *order_[next + k], static_cast<int>(k) * index_sql::columnCount);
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
    // The table's pages go into the file as the walk completes them, so the indexes' (empty) trees are made
    // first: SQLite must add no page past the end from here on. Unreadable folders wait for the pages.
    if (runScriptLocked(index_sql::secondaryIndexScript, nullptr) != SQLITE_OK) return; // made at the end instead
    indexesMade_ = true;
    if (Statement s(db_, "PRAGMA page_count"); s && s.step() == SQLITE_ROW) pagesInFile_ = static_cast<uint64_t>(s.int64(0));
    UniqueFd fd(::open(path_.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW));
    if (fd) pages_->writeEarly(fd.get());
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
            // The memory the walk and the page writer freed goes back to the system here too, beside the flush
            // and the rename that follow, not after them: it lies in the heaps of the threads that used it,
            // counted as the program's own for the rest of its life.
            pagesRelease_ = std::thread([written = std::move(written)]() mutable {
                written.reset();
                ::malloc_trim(0);
            });
        } catch (const std::system_error& error) {
            // No thread to spare: the writer was freed with the lambda that would have held it.
            Log::warning(Log::Area::index, std::string("no thread to free the page writer: ") + error.what());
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
    if (pages_ && pages_->writesEarly()) {
        heldErrors_.emplace_back(path, code);
        return;
    }
    insertErrorLocked(path, code);
}

void Index::insertErrorLocked(const std::string& path, int32_t code) {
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
    // With the page writer, the indexes are made empty (here, unless they were when it started) and their pages
    // written with the table's.
    if (!indexesMade_) runScript(index_sql::secondaryIndexScript);
    if (pages_) {
        std::lock_guard guard(lock_);
        writePagesLocked();
    }

    std::lock_guard guard(lock_);
    if (!heldErrors_.empty()) {
        // After the pages: SQLite now knows the file's new end, and adds its own pages past it.
        recordLocked(sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr));
        for (const auto& [path, code] : heldErrors_) insertErrorLocked(path, code);
        recordLocked(sqlite3_exec(db_, writeError_ ? "ROLLBACK" : "COMMIT", nullptr, nullptr, nullptr));
        std::vector<std::pair<std::string, int32_t>>().swap(heldErrors_);
        if (writeError_) throw *writeError_;
    }
    endReadsLocked();
    int rc = SQLITE_ERROR;
    {
        Statement insert(db_, "INSERT INTO scan VALUES(?,?,?,?,?,?,?,?,?)");
        if (insert) {
            insert.bind(1, summary.root);
            insert.bind(2, summary.started);
            insert.bind(3, summary.duration);
            insert.bind(4, index_sql::asSigned(summary.volumeTotal));
            insert.bind(5, index_sql::asSigned(summary.volumeFree));
            insert.bind(6, index_sql::asSigned(summary.volumeFreeImportant));
            insert.bind(7, index_sql::asSigned(summary.entryCount));
            insert.bind(8, index_sql::asSigned(summary.totalAlloc));
            insert.bind(9, index_sql::asSigned(summary.errorCount));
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
    index_sql::deleteStaleFiles(path);
    index_sql::createParentFolder(path);

    std::lock_guard guard(lock_);
    sqlite3* target = nullptr;
    SqliteLibrary::prepare();
    if (sqlite3_open_v2(path.c_str(), &target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(target);
        index_sql::unlinkQuietly(path);
        throw IndexError::diskFull();
    }
    sqlite3_backup* backup = sqlite3_backup_init(target, "main", db_, "main");
    if (!backup) {
        std::string message = sqlite3_errmsg(target);
        sqlite3_close_v2(target);
        index_sql::unlinkQuietly(path);
        throw IndexError::sqlite(message);
    }
    int rc = sqlite3_backup_step(backup, -1);
    sqlite3_backup_finish(backup);
    sqlite3_close_v2(target);
    if (rc == SQLITE_DONE) return;
    index_sql::deleteStaleFiles(path);
    if (index_sql::isSpaceOrIo(rc)) throw IndexError::diskFull();
    throw IndexError::sqlite("could not save the index (code " + std::to_string(rc) + ")");
}

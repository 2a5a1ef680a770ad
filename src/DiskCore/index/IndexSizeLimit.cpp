/*
 * Sets the index's limits on file size, in whole pages, and on rows held in memory.
 */
#include "index/Index.h"

#include "util/SqliteStatement.h"

#include <algorithm>
#include <string>

void Index::limitSize(uint64_t maxBytes) {
    std::lock_guard guard(lock_);
    int64_t pageSize = 4096;
    if (SqliteStatement s(db_, "PRAGMA page_size"); s.step() == SQLITE_ROW) pageSize = s.int64(0);
    if (pageSize <= 0) pageSize = 4096;
    // Rounded down, but at least 1, since SQLite ignores a limit of 0: 10,000 bytes at 4096 give 2
    // pages.
    const uint64_t pages = std::max<uint64_t>(1, maxBytes / static_cast<uint64_t>(pageSize));
    const std::string sql = "PRAGMA max_page_count=" + std::to_string(pages);
    sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
    maxPages_ = pages;
}

void Index::limitRowsInMemory(uint64_t bytes) {
    std::lock_guard guard(lock_);
    // startPagesLocked hands this to the page writer it makes, so set it before the first write.
    rowsInMemory_ = bytes;
}

#include "index/Index.h"

#include <sqlite3.h>

#include <algorithm>
#include <string>

void Index::limitSize(uint64_t maxBytes) {
    std::lock_guard guard(lock_);
    sqlite3_stmt* stmt = nullptr;
    int64_t pageSize = 4096;
    if (sqlite3_prepare_v2(db_, "PRAGMA page_size", -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
        pageSize = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
    if (pageSize <= 0) pageSize = 4096;
    const uint64_t pages = std::max<uint64_t>(1, maxBytes / static_cast<uint64_t>(pageSize));
    const std::string sql = "PRAGMA max_page_count=" + std::to_string(pages);
    sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
}

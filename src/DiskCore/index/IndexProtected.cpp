// Finding entries of given names below a folder: how the cleaner learns that a folder holds protected
// items without walking the disk.
#include "index/Index.h"

#include <sqlite3.h>

std::vector<std::pair<int64_t, int>> Index::namedBelow(int64_t of, const std::vector<std::string>& loweredNames,
                                                       int minDepth, int64_t limit) const {
    std::vector<std::pair<int64_t, int>> out;
    if (loweredNames.empty() || limit <= 0) return out;
    std::string sql =
        "WITH RECURSIVE t(id, depth) AS (SELECT id, 1 FROM entries WHERE parent_id = ?1 "
        "UNION ALL SELECT e.id, t.depth + 1 FROM entries e JOIN t ON e.parent_id = t.id WHERE t.depth < 4096) "
        "SELECT t.id, t.depth FROM t JOIN entries e ON e.id = t.id WHERE t.depth >= ?2 AND lower(e.name) IN (";
    for (size_t i = 0; i < loweredNames.size(); ++i) sql += (i ? ",?" : "?") + std::to_string(i + 4);
    sql += ") LIMIT ?3";

    std::lock_guard guard(lock_);
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return out;
    }
    sqlite3_bind_int64(stmt, 1, of);
    sqlite3_bind_int64(stmt, 2, minDepth);
    sqlite3_bind_int64(stmt, 3, limit);
    for (size_t i = 0; i < loweredNames.size(); ++i)
        sqlite3_bind_text64(stmt, static_cast<int>(i + 4), loweredNames[i].data(), loweredNames[i].size(),
                            SQLITE_TRANSIENT, SQLITE_UTF8);
    while (sqlite3_step(stmt) == SQLITE_ROW)
        out.emplace_back(sqlite3_column_int64(stmt, 0), sqlite3_column_int(stmt, 1));
    sqlite3_finalize(stmt);
    return out;
}

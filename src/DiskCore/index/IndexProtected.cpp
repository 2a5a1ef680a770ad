// Finding entries of given names below a folder: how the cleaner learns that a folder holds protected
// items without walking the disk.
#include "index/Index.h"

#include "util/SqliteStatement.h"

// Walks down from a folder in one recursive query, its children at depth 1, and returns the id and
// depth of each entry whose name matches. Only the stored name is lowered in the query, so the
// names given must be lowercase already. The cap of 4096 levels ends the walk if parents form a
// cycle.
std::vector<std::pair<int64_t, int>> Index::namedBelow(int64_t of, const std::vector<std::string>& loweredNames,
                                                       int minDepth, int64_t limit) const {
    std::vector<std::pair<int64_t, int>> out;
    if (loweredNames.empty() || limit <= 0) return out;
    std::string sql =
        "WITH RECURSIVE t(id, depth) AS (SELECT id, 1 FROM entries WHERE parent_id = ?1 "
        "UNION ALL SELECT e.id, t.depth + 1 FROM entries e JOIN t ON e.parent_id = t.id WHERE t.depth < 4096) "
        "SELECT t.id, t.depth FROM t JOIN entries e ON e.id = t.id WHERE t.depth >= ?2 AND lower(e.name) IN (";
    // ?1 to ?3 are taken by the folder, the least depth and the limit, so names start at ?4: two
    // give "?4,?5".
    for (size_t i = 0; i < loweredNames.size(); ++i) sql += (i ? ",?" : "?") + std::to_string(i + 4);
    sql += ") LIMIT ?3";

    std::lock_guard guard(lock_);
    SqliteStatement stmt(db_, sql);
    if (!stmt) return out;
    stmt.bind(1, of);
    stmt.bind(2, int64_t{minDepth});
    stmt.bind(3, limit);
    for (size_t i = 0; i < loweredNames.size(); ++i) stmt.bind(static_cast<int>(i + 4), loweredNames[i]);
    while (stmt.step() == SQLITE_ROW) out.emplace_back(stmt.int64(0), static_cast<int>(stmt.int64(1)));
    return out;
}

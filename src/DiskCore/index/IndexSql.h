#pragma once
// What the Index's own source files share: the entries table described column by column (the schema, the
// INSERT, the column list of every query, the binder and the reader are all made from that one table) and
// the small rules of its SQL and its files.
#include "index/EntryInfo.h"
#include "index/RowBinder.h"
#include "util/SqliteStatement.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

namespace index_sql {

// The entries table's columns.
inline constexpr int columnCount = 21;
// "id,parent_id,...,clone_id"
extern const std::string columns;

EntryInfo readEntry(const SqliteStatement& s);
// Binds the row's columns to parameters `first` + 1 onwards.
void bindRow(RowBinder& s, const Row& r, int first = 0);

// "INSERT INTO entries(<columns>) VALUES(?,...,?)" for one row and for rowsPerInsert rows.
inline constexpr std::size_t rowsPerInsert = 32;
extern const std::string insertRowSql;
extern const std::string insertRowsSql;

// A fresh index: no rollback journal and no syncing while it is written (a file whose scan did not finish
// is never used), larger pages than SQLite's default (fewer, fuller pages for a table of millions of
// short rows), and the schema version in user_version; the version and the tables go into the file in one
// transaction, so the file is written once, not once for each.
extern const std::string schemaScript;

// Built once all rows are in. The size lists need only their own kind, so their indexes are partial:
// smaller to build and to keep, and every size query still uses one. (SQLite's sorter threads and a
// larger sort memory were measured here and did not make the build faster.) One transaction for the three.
inline constexpr const char* secondaryIndexScript =
    "BEGIN;"
    "CREATE INDEX idx_parent ON entries(parent_id, name);"
    "CREATE INDEX idx_kind_alloc ON entries(alloc_size DESC) WHERE kind=0;"
    "CREATE INDEX idx_kind_self ON entries(self_alloc DESC) WHERE kind=1;"
    "COMMIT;";

// A damaged file could chain parents in a cycle; no real tree is this deep.
inline constexpr int maxDepth = 65'536;

inline std::int64_t asSigned(std::uint64_t v) { return static_cast<std::int64_t>(v); }

// Unsigned query arguments beyond the signed range are clamped to the largest signed value.
inline std::int64_t clamped(std::uint64_t v) {
    constexpr std::uint64_t max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    return static_cast<std::int64_t>(std::min(v, max));
}

inline bool isSpaceOrIo(int result) {
    int primary = result & 0xff;
    return primary == SQLITE_FULL || primary == SQLITE_IOERR;
}

// Removes a stale file; never a folder, never a tree. Failures are ignored.
void unlinkQuietly(const std::string& path);
// Removes the file at `path` and its "-wal", "-shm" and "-journal" companions, quietly.
void deleteStaleFiles(const std::string& path);
// Makes the folders above `path`; throws std::filesystem::filesystem_error when it can't.
void createParentFolder(const std::string& path);

} // namespace index_sql

#include "index/IndexSql.h"
#include "index/Index.h"

#include <filesystem>
#include <iterator>
#include <type_traits>
#include <unistd.h>

namespace {

using Statement = SqliteStatement;
using index_sql::columnCount;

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
static_assert(static_cast<int>(std::size(entryColumns)) == index_sql::columnCount);

// "id,parent_id,...,clone_id"
std::string joinedColumnNames() {
    std::string s;
    for (const Column& c : entryColumns) s += (s.empty() ? "" : ",") + std::string(c.name);
    return s;
}

// "INSERT INTO entries(<columns>) VALUES(?,...,?)" for `rows` rows, each with a parameter per column.
std::string insertSql(size_t rows) {
    std::string one = "(";
    for (int i = 0; i < columnCount; ++i) one += i ? ",?" : "?";
    one += ")";
    std::string s = "INSERT INTO entries(" + index_sql::columns + ") VALUES";
    for (size_t r = 0; r < rows; ++r) s += (r ? "," : "") + one;
    return s;
}

} // namespace

namespace index_sql {

// Defined in this order, one after the other: each is made from the ones before it.
const std::string columns = joinedColumnNames();
const std::string insertRowSql = insertSql(1);
const std::string insertRowsSql = insertSql(rowsPerInsert);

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

EntryInfo readEntry(const SqliteStatement& s) {
    EntryInfo e;
    for (int c = 0; c < columnCount; ++c) entryColumns[c].read(s, c, e);
    return e;
}

void bindRow(RowBinder& s, const Row& r, int first) {
    for (int c = 0; c < columnCount; ++c) entryColumns[c].bind(s, first + c + 1, r);
}

void unlinkQuietly(const std::string& path) { ::unlink(path.c_str()); }

void deleteStaleFiles(const std::string& path) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) unlinkQuietly(path + suffix);
}

void createParentFolder(const std::string& path) {
    std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent);  // throws filesystem_error
}

} // namespace index_sql

// Putting back rows for an item that came back to the disk (an undo from the Trash): its subtree's rows go
// in below its parent under fresh ids, and every size and count above it is raised, in one transaction.
#include "index/Index.h"

#include "index/IndexPendingTotals.h"
#include "index/IndexResolveCache.h"
#include "index/IndexSql.h"
#include "index/IndexStatementCache.h"
#include "util/SaturatingAdd.h"
#include "util/SqliteStatement.h"

namespace {

using Statement = SqliteStatement;
using Lease = IndexStatementCache::Lease;

// SubtreeMeasure's form: ids 1, 2, ... in order, the item first with no parent, each row after its parent.
bool inMeasuredForm(const std::vector<Row>& rows) {
    if (rows.empty() || rows.front().parentID || rows.front().id != 1) return false;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].id != static_cast<int64_t>(i) + 1) return false;
        if (i > 0 && (!rows[i].parentID || *rows[i].parentID < 1 || *rows[i].parentID > rows[i].id - 1)) return false;
    }
    return true;
}

} // namespace

bool Index::addSubtreeLocked(const std::string& parentPath, std::vector<Row>& rows, ResolveCache& resolves,
                             PendingTotals& pending) {
    const std::optional<int64_t> parent = resolveLocked(parentPath, &resolves);
    const std::optional<EntryInfo> folder = parent ? entryLocked(*parent) : std::nullopt;
    if (!folder || folder->kind != EntryKind::directory) return false;
    {
        // Something of that name is already there: the index holds it, nothing is added twice.
        Lease lease(*statements_, "SELECT 1 FROM entries WHERE parent_id = ? AND name = ? LIMIT 1");
        Statement& s = *lease;
        if (!s) return false;
        s.bind(1, *parent);
        s.bind(2, std::string_view(rows.front().name));
        if (s.step() != SQLITE_DONE) return false;
    }
    int64_t base = 0;
    {
        Lease lease(*statements_, "SELECT COALESCE(MAX(id), 0) FROM entries");
        Statement& s = *lease;
        if (!s || s.step() != SQLITE_ROW) return false;
        base = s.int64(0);
    }
    for (Row& row : rows) {
        row.id += base;
        row.parentID = row.parentID ? *row.parentID + base : *parent;
    }
    {
        Lease lease(*statements_, index_sql::insertRowSql);
        Statement& insert = *lease;
        if (!insert) return false;
        RowBinder binder(insert);
        for (const Row& row : rows) {
            index_sql::bindRow(binder, row);
            if (insert.step() != SQLITE_DONE) return false;
            insert.reset();
        }
    }
    // The increases above it are summed with the batch's and written once at the end; added only when its
    // walk up succeeds, the last step, so an item that fails leaves none.
    const Row& top = rows.front();
    if (!pendAboveLocked(pending, *parent, top.totalAlloc, top.fileCount)) return false;
    if (top.kind != EntryKind::directory) pending.ownBytes[*parent] = saturatingAdd(pending.ownBytes[*parent], top.allocSize);
    pending.scanAlloc = saturatingAdd(pending.scanAlloc, top.totalAlloc);
    pending.scanEntries = saturatingAdd(pending.scanEntries, rows.size());
    return true;
}

bool Index::addSubtree(const std::string& parentPath, std::vector<Row> rows) {
    std::vector<std::pair<std::string, std::vector<Row>>> one;
    one.emplace_back(parentPath, std::move(rows));
    return addSubtrees(std::move(one)).front();
}

std::vector<bool> Index::addSubtrees(std::vector<std::pair<std::string, std::vector<Row>>> items) {
    std::vector<bool> added(items.size(), false);
    if (items.empty()) return added;
    std::lock_guard guard(lock_);
    const ReadsPaused paused(*this);
    if (sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return added;
    // Only rows are added meanwhile, so a folder's entry, once found, stays what it was (until a rollback).
    ResolveCache resolves;
    PendingTotals pending;
    pending.raise = true;
    // Each item inside its own savepoint: one that cannot go in leaves nothing behind, and the others
    // still go in with the one commit.
    for (size_t i = 0; i < items.size(); ++i) {
        auto& [parentPath, rows] = items[i];
        if (!inMeasuredForm(rows)) continue;
        if (sqlite3_exec(db_, "SAVEPOINT item", nullptr, nullptr, nullptr) != SQLITE_OK) break;
        added[i] = addSubtreeLocked(parentPath, rows, resolves, pending);
        if (!added[i]) {
            sqlite3_exec(db_, "ROLLBACK TO item", nullptr, nullptr, nullptr);
            resolves = ResolveCache{}; // it may have walked through rows that are gone again
        }
        sqlite3_exec(db_, "RELEASE item", nullptr, nullptr, nullptr);
    }
    if (applyPending(pending) && sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK) return added;
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    return std::vector<bool>(items.size(), false);
}

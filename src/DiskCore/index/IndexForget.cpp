// Taking removed subtrees out of the index: the rows go, and every size and count that included them is
// lowered (the folders above, the parent's own bytes, the scan's totals), a batch in one transaction.
#include "index/Index.h"

#include "index/IndexPendingTotals.h"
#include "index/IndexResolveCache.h"
#include "index/IndexSql.h"
#include "index/IndexStatementCache.h"
#include "util/PathText.h"
#include "util/SaturatingAdd.h"
#include "util/SqliteStatement.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

using Statement = SqliteStatement;
using Lease = IndexStatementCache::Lease;

// While a batch of removals is written, the pages it changes stay in memory up to this many (about 62 MiB
// of 32 KiB pages) instead of going to the file before the commit: writing them early would take the
// file's exclusive lock for the rest of the batch, and every reader of the file (another connection's
// look-ups) would wait for the batch's end. (SQLite reads the number's lowest byte as its on/off switch,
// so it is not a multiple of 256.) The pages it only reads stay as well, up to as many: with SQLite's own
// cache (2 MiB, some sixty such pages) a batch out of one wide folder read the same pages of the folder's
// name index from the file again for every few of its items.
constexpr int spillAbovePages = 2000;

// The connection's spill threshold and cache raised for one batch, then back to what they were (SQLite's
// own: spill once the cache is full, a cache of 2 MiB), unless spilling was off or the cache was larger.
class SpillHeldBack {
public:
    explicit SpillHeldBack(sqlite3* db) : db_(db) {
        if (Statement s(db_, "PRAGMA cache_spill"); s && s.step() == SQLITE_ROW) raised_ = s.int64(0) > 0;
        if (raised_) set("cache_spill", spillAbovePages);
        int64_t pageSize = 0;
        if (Statement s(db_, "PRAGMA page_size"); s && s.step() == SQLITE_ROW) pageSize = s.int64(0);
        if (Statement s(db_, "PRAGMA cache_size"); pageSize > 0 && s && s.step() == SQLITE_ROW) {
            // (a negative size is in KiB)
            const int64_t size = s.int64(0);
            if ((size >= 0 ? size : -size * 1024 / pageSize) < spillAbovePages) cacheSize_ = size;
        }
        if (cacheSize_) set("cache_size", spillAbovePages);
    }
    ~SpillHeldBack() {
        if (raised_) set("cache_spill", 1);
        if (cacheSize_) set("cache_size", *cacheSize_);
    }
    SpillHeldBack(const SpillHeldBack&) = delete;
    SpillHeldBack& operator=(const SpillHeldBack&) = delete;

private:
    void set(const char* pragma, int64_t value) {
        sqlite3_exec(db_, ("PRAGMA " + std::string(pragma) + "=" + std::to_string(value)).c_str(), nullptr, nullptr, nullptr);
    }
    sqlite3* db_;
    bool raised_ = false;
    std::optional<int64_t> cacheSize_; // the size to go back to, when it was raised
};

// What taking an entry out needs of its row (its place, kind and sizes), read once per item forgotten:
// a few columns rather than the whole row.
std::optional<EntryInfo> placeAndSizes(IndexStatementCache& statements, int64_t id) {
    static const std::string sql = "SELECT parent_id,name,kind,alloc_size,total_alloc,file_count FROM entries WHERE id=?";
    Lease lease(statements, sql);
    Statement& s = *lease;
    if (!s) return std::nullopt;
    s.bind(1, id);
    if (s.step() != SQLITE_ROW) return std::nullopt;
    EntryInfo e;
    e.id = id;
    if (!s.isNull(0)) e.parentID = s.int64(0);
    e.name = s.text(1);
    e.kind = entryKindFromRaw(s.int64(2)).value_or(EntryKind::other);
    e.allocSize = static_cast<uint64_t>(s.int64(3));
    e.totalAlloc = static_cast<uint64_t>(s.int64(4));
    e.fileCount = static_cast<uint64_t>(s.int64(5));
    return e;
}

} // namespace

Index::ForgetResult Index::forgetChecked(const std::string& path) { return forgetCheckedAll({path}).front(); }

std::vector<Index::ForgetResult> Index::forgetCheckedAll(const std::vector<std::string>& paths,
                                                         const std::vector<std::optional<int64_t>>& knownIds) {
    std::vector<ForgetResult> results(paths.size(), ForgetResult::failed);
    auto knownId = [&](size_t i) { return i < knownIds.size() ? knownIds[i] : std::nullopt; };
    if (paths.empty()) return results;
    std::lock_guard guard(lock_);
    const ReadsPaused paused(*this);
    const SpillHeldBack spill(db_);
    // First the quick form: the folders' sizes and counts are summed up and written once per folder at the
    // end, with no savepoint per path (a savepoint keeps a copy of every page its path changes). Should
    // anything fail, all of it is rolled back and done again path by path, each in a savepoint of its own.
    if (sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return results;
    {
        PendingTotals pending;
        ResolveCache resolves;
        bool ok = true;
        for (size_t i = 0; i < paths.size() && ok; ++i) {
            results[i] = forgetInTransaction(paths[i], &pending, &resolves, knownId(i));
            ok = results[i] != ForgetResult::failed;
        }
        if (ok && applyPending(pending) && sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK)
            return results;
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        results.assign(paths.size(), ForgetResult::failed);
    }
    if (sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return results;
    // Each path in a savepoint of its own: a failure undoes that path's changes only.
    for (size_t i = 0; i < paths.size(); ++i) {
        if (sqlite3_exec(db_, "SAVEPOINT forget", nullptr, nullptr, nullptr) != SQLITE_OK) {
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            return std::vector<ForgetResult>(paths.size(), ForgetResult::failed);
        }
        results[i] = forgetInTransaction(paths[i], nullptr, nullptr, knownId(i));
        if (results[i] != ForgetResult::removed) sqlite3_exec(db_, "ROLLBACK TO forget", nullptr, nullptr, nullptr);
        sqlite3_exec(db_, "RELEASE forget", nullptr, nullptr, nullptr);
    }
    if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK) return results;
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    for (auto& r : results)
        if (r == ForgetResult::removed) r = ForgetResult::failed;
    return results;
}

Index::ForgetResult Index::forgetInTransaction(const std::string& path, PendingTotals* pending, ResolveCache* cache,
                                               std::optional<int64_t> knownId) {
    // The lookups run inside the transaction, so an entry that another program removed a moment ago is
    // seen as gone rather than subtracted a second time.
    std::optional<EntryInfo> e = knownId ? placeAndSizes(*statements_, *knownId) : std::nullopt;
    if (e && e->name != PathText::nameOf(path)) e.reset();
    if (!e) {
        ResolveCache own;
        const std::optional<int64_t> id = resolveLocked(path, cache ? cache : &own);
        e = id ? placeAndSizes(*statements_, *id) : std::nullopt;
    }
    if (!e || !e->parentID) return ForgetResult::notFound;
    if (pending) {
        // A folder whose own removals below it are still pending holds that much less already.
        if (auto lowered = pending->folders.find(e->id); lowered != pending->folders.end()) {
            e->totalAlloc -= std::min(e->totalAlloc, lowered->second.alloc);
            e->fileCount -= std::min(e->fileCount, lowered->second.files);
        }
    }

    bool ok = true;
    auto run = [&](const std::string& sql, std::initializer_list<int64_t> params) {
        if (!ok) return;
        Lease lease(*statements_, sql);
        Statement& s = *lease;
        if (!s) {
            ok = false;
            return;
        }
        int i = 1;
        for (int64_t p : params) s.bind(i++, p);
        if (s.step() != SQLITE_DONE) ok = false;
    };

    // What lies below the entry goes with it, a damaged file's rows below a file included. A file's own row
    // goes alone first, and the walk below it runs only when something is there.
    const char* below = "WITH RECURSIVE t(id) AS (SELECT ? UNION ALL SELECT e.id FROM entries e JOIN t ON e.parent_id = t.id)\n"
                        "DELETE FROM entries WHERE id IN (SELECT id FROM t)";
    int64_t deleted = 0;
    if (e->kind == EntryKind::directory) {
        run(below, {e->id});
        deleted = ok ? sqlite3_changes64(db_) : 0;
    } else {
        run("DELETE FROM entries WHERE id = ?", {e->id});
        deleted = ok ? sqlite3_changes64(db_) : 0;
        if (ok && deleted > 0) {
            Lease anyLease(*statements_, "SELECT 1 FROM entries WHERE parent_id = ? LIMIT 1");
            Statement& any = *anyLease;
            if (!any) return ForgetResult::failed;
            any.bind(1, e->id);
            if (any.step() == SQLITE_ROW) {
                run(below, {e->id});
                if (ok) deleted += sqlite3_changes64(db_);
            }
        }
    }
    if (ok && deleted == 0) return ForgetResult::notFound;

    if (ok && pending) {
        if (!pendAboveLocked(*pending, *e->parentID, e->totalAlloc, e->fileCount)) return ForgetResult::failed;
        if (e->kind != EntryKind::directory)
            pending->ownBytes[*e->parentID] = saturatingAdd(pending->ownBytes[*e->parentID], e->allocSize);
        pending->scanAlloc = saturatingAdd(pending->scanAlloc, e->totalAlloc);
        pending->scanEntries = saturatingAdd(pending->scanEntries, static_cast<uint64_t>(deleted));
        return ForgetResult::removed;
    }

    if (e->kind != EntryKind::directory)
        run("UPDATE entries SET self_alloc = MAX(self_alloc - ?, 0) WHERE id = ?", {index_sql::asSigned(e->allocSize), *e->parentID});

    if (ok) {
        Lease parentLease(*statements_, "SELECT parent_id FROM entries WHERE id = ?");
        Statement& parentOf = *parentLease;
        std::optional<int64_t> folder = e->parentID;
        int steps = 0;
        while (ok && folder) {
            if (++steps > index_sql::maxDepth) {  // a parent cycle in a damaged file
                ok = false;
                break;
            }
            run("UPDATE entries SET total_alloc = MAX(total_alloc - ?, 0), file_count = MAX(file_count - ?, 0) "
                "WHERE id = ?",
                {index_sql::asSigned(e->totalAlloc), index_sql::asSigned(e->fileCount), *folder});
            if (!ok || !parentOf) break;
            parentOf.reset();
            parentOf.bind(1, *folder);
            if (parentOf.step() != SQLITE_ROW) break;
            folder = parentOf.isNull(0) ? std::nullopt : std::optional<int64_t>(parentOf.int64(0));
        }
    }

    run("UPDATE scan SET total_alloc = MAX(total_alloc - ?, 0), entry_count = MAX(entry_count - ?, 0)",
        {index_sql::asSigned(e->totalAlloc), deleted});
    return ok ? ForgetResult::removed : ForgetResult::failed;
}

bool Index::forget(const std::string& path) { return forgetChecked(path) == ForgetResult::removed; }

// The sums a batch of subtrees taken out or put back leaves above them: gathered folder by folder while the
// batch runs, then written with one update per row.
#include "index/IndexPendingTotals.h"

#include "index/IndexSql.h"
#include "index/IndexStatementCache.h"
#include "util/SaturatingAdd.h"
#include "util/SqliteStatement.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace {

using Statement = SqliteStatement;
using Lease = IndexStatementCache::Lease;

// (A sum that reached the top stays at the largest value SQLite holds.)
int64_t capped(uint64_t v) {
    return index_sql::asSigned(std::min<uint64_t>(v, static_cast<uint64_t>(std::numeric_limits<int64_t>::max())));
}

} // namespace

bool Index::pendAboveLocked(PendingTotals& pending, int64_t folder, uint64_t alloc, uint64_t files) {
    // The folders from `folder` up to the root first, each parent read once per batch, so a walk that fails
    // adds nothing. A parent that is not there (a damaged file) ends the walk.
    pending.chain.clear();
    std::optional<Lease> parentLease;
    std::optional<int64_t> at = folder;
    while (at) {
        if (pending.chain.size() >= static_cast<size_t>(index_sql::maxDepth)) return false; // a parent cycle
        pending.chain.push_back(*at);
        auto known = pending.parents.find(*at);
        if (known == pending.parents.end()) {
            if (!parentLease) parentLease.emplace(*statements_, "SELECT parent_id FROM entries WHERE id = ?");
            Statement& parentOf = **parentLease;
            if (!parentOf) return false;
            parentOf.reset();
            parentOf.bind(1, *at);
            const int rc = parentOf.step();
            if (rc != SQLITE_ROW && rc != SQLITE_DONE) return false;
            std::optional<int64_t> above;
            if (rc == SQLITE_ROW && !parentOf.isNull(0)) above = parentOf.int64(0);
            known = pending.parents.emplace(*at, above).first;
        }
        at = known->second;
    }
    for (int64_t id : pending.chain) {
        auto& change = pending.folders[id];
        change.alloc = saturatingAdd(change.alloc, alloc);
        change.files = saturatingAdd(change.files, files);
    }
    return true;
}

bool Index::applyPending(const PendingTotals& pending) {
    auto run = [&](const char* sql, int64_t first, int64_t second, std::optional<int64_t> id) {
        Lease lease(*statements_, sql);
        Statement& s = *lease;
        if (!s) return false;
        s.bind(1, first);
        s.bind(2, second);
        if (id) s.bind(3, *id);
        return s.step() == SQLITE_DONE;
    };
    const bool up = pending.raise;
    const char* ownSql = up ? "UPDATE entries SET self_alloc = self_alloc + ? WHERE id = ?"
                            : "UPDATE entries SET self_alloc = MAX(self_alloc - ?, 0) WHERE id = ?";
    const char* folderSql =
        up ? "UPDATE entries SET total_alloc = total_alloc + ?, file_count = file_count + ? WHERE id = ?"
           : "UPDATE entries SET total_alloc = MAX(total_alloc - ?, 0), file_count = MAX(file_count - ?, 0) WHERE id = ?";
    const char* scanSql = up ? "UPDATE scan SET total_alloc = total_alloc + ?, entry_count = entry_count + ?"
                             : "UPDATE scan SET total_alloc = MAX(total_alloc - ?, 0), entry_count = MAX(entry_count - ?, 0)";
    for (const auto& [id, bytes] : pending.ownBytes)
        if (!run(ownSql, capped(bytes), id, std::nullopt)) return false;
    for (const auto& [id, change] : pending.folders)
        if (!run(folderSql, capped(change.alloc), capped(change.files), id)) return false;
    if (pending.scanEntries == 0) return true;
    return run(scanSql, capped(pending.scanAlloc), capped(pending.scanEntries), std::nullopt);
}

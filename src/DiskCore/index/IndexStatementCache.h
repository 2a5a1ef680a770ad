#pragma once
#include "util/SqliteStatement.h"

#include <string>
#include <unordered_map>
#include <utility>

// Read statements are prepared once per connection and reused: preparing costs more than a lookup by
// key. A statement in use is taken out of the cache, so nested uses of the same text get their own.
class IndexStatementCache {
public:
    explicit IndexStatementCache(sqlite3* db) : db_(db) {}

    // A statement of the cache for the life of the lease, given back reset afterwards.
    class Lease {
    public:
        Lease(IndexStatementCache& cache, const std::string& sql) : cache_(cache), sql_(sql) {
            if (auto it = cache.idle_.find(sql); it != cache.idle_.end()) {
                stmt_ = std::move(it->second);
                cache.idle_.erase(it);
            } else {
                stmt_ = SqliteStatement(cache.db_, sql, SQLITE_PREPARE_PERSISTENT);
            }
        }
        ~Lease() {
            if (!stmt_) return;
            stmt_.reset();
            stmt_.clearBindings();
            cache_.idle_.try_emplace(sql_, std::move(stmt_));
        }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        SqliteStatement& operator*() { return stmt_; }
        SqliteStatement* operator->() { return &stmt_; }
        explicit operator bool() const { return static_cast<bool>(stmt_); }

    private:
        IndexStatementCache& cache_;
        std::string sql_;
        SqliteStatement stmt_;
    };

private:
    sqlite3* db_;
    std::unordered_map<std::string, SqliteStatement> idle_;
};

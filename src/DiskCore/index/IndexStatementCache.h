#pragma once
#include "util/SqliteStatement.h"
#include "util/StringViewHash.h"

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

// Read statements are prepared once per connection and reused: preparing costs more than a lookup by
// key. A statement in use stays in the cache, marked busy, so nested uses of the same text get their own
// (prepared for that use only).
class IndexStatementCache {
    struct Cached {
        SqliteStatement stmt;
        bool busy = false;
    };

public:
    explicit IndexStatementCache(sqlite3* db) : db_(db) {}

    // A statement of the cache for the life of the lease, given back reset afterwards.
    class Lease {
    public:
        Lease(IndexStatementCache& cache, std::string_view sql) {
            auto it = cache.statements_.find(sql);
            if (it == cache.statements_.end())
                it = cache.statements_.emplace(sql, Cached{SqliteStatement(cache.db_, sql, SQLITE_PREPARE_PERSISTENT)}).first;
            if (it->second.stmt && !it->second.busy) {
                cached_ = &it->second;
                cached_->busy = true;
            } else {
                own_ = SqliteStatement(cache.db_, sql, SQLITE_PREPARE_PERSISTENT);
            }
        }
        ~Lease() {
            if (!cached_) return;
            cached_->stmt.reset();
            cached_->stmt.clearBindings();
            cached_->busy = false;
        }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        SqliteStatement& operator*() { return cached_ ? cached_->stmt : own_; }
        SqliteStatement* operator->() { return &**this; }
        explicit operator bool() const { return cached_ || own_; }

    private:
        Cached* cached_ = nullptr; // (map nodes stay put while others are added)
        SqliteStatement own_;
    };

private:
    sqlite3* db_;
    std::unordered_map<std::string, Cached, StringViewHash, std::equal_to<>> statements_;
};

#include "index/IndexStatementCache.h"

#include <sqlite3.h>

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

namespace IndexStatementCacheTest {

// A statement in use is not handed out again: a nested use of the same text steps on its own, so the outer
// one keeps its place in its rows. Given back, the cached statement comes again reset, its bindings cleared.
TEST(IndexStatementCache, NestedUsesOfOneTextStepApart) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE t(x); INSERT INTO t VALUES (1), (2), (3);", nullptr, nullptr, nullptr),
              SQLITE_OK);
    {
        IndexStatementCache cache(db);
        const std::string sql = "SELECT x FROM t WHERE x >= ? ORDER BY x";
        {
            IndexStatementCache::Lease outer(cache, sql);
            ASSERT_TRUE(outer);
            outer->bind(1, int64_t{1});
            ASSERT_EQ(outer->step(), SQLITE_ROW);
            EXPECT_EQ(outer->int64(0), 1);
            {
                IndexStatementCache::Lease inner(cache, sql);
                ASSERT_TRUE(inner);
                EXPECT_NE(&*inner, &*outer);
                inner->bind(1, int64_t{3});
                ASSERT_EQ(inner->step(), SQLITE_ROW);
                EXPECT_EQ(inner->int64(0), 3);
            }
            ASSERT_EQ(outer->step(), SQLITE_ROW);
            EXPECT_EQ(outer->int64(0), 2);
        }
        for (int round = 0; round < 2; ++round) {
            IndexStatementCache::Lease again(cache, sql);
            EXPECT_EQ(again->step(), SQLITE_DONE) << round; // x >= NULL: no row
        }
        IndexStatementCache::Lease broken(cache, "SELECT nothing FROM nowhere");
        EXPECT_FALSE(broken);
    }
    sqlite3_close(db);
}

}  // namespace IndexStatementCacheTest

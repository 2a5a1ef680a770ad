#include "index/Index.h"
#include "platform/PreferencesStore.h"
#include "util/SqliteLibrary.h"

#include "TempDir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace SqliteLibraryTest {

// Each of the program's first connections, opened first thing in a fresh process (a child of the test), leaves
// the library without memory statistics: none of the memory its connection took is counted, so no allocation
// of any thread's connection takes the library's statistics lock.
TEST(SqliteLibrary, EveryFirstConnectionLeavesMemoryStatisticsOff) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Each opener hands back what holds its connection open while the statistics are read: with them on, the
    // memory of an open connection counts.
    struct Case { const char* opener; std::function<std::shared_ptr<void>(const TempDir&)> open; };
    for (const Case& c : std::vector<Case>{
             {"index file", [](const TempDir& dir) { return std::shared_ptr<void>(Index::create(dir / "scan.sqlite")); }},
             {"index in memory", [](const TempDir&) { return std::shared_ptr<void>(Index::createInMemory()); }},
             {"preferences", [](const TempDir& dir) {
                  auto store = std::make_shared<PreferencesStore>("com.tindlewick.test", dir / "prefs.sqlite");
                  store->setReal("sideWidth", 420);
                  return std::shared_ptr<void>(store);
              }},
         }) {
        const TempDir dir;
        EXPECT_EXIT(
            {
                const std::shared_ptr<void> open = c.open(dir);
                std::exit(SqliteLibrary::memoryStatisticsOff() && sqlite3_memory_used() == 0 ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "")
            << c.opener;
    }
}

// A connection opened before the set-up (here directly, as a test might) keeps the statistics on: the set-up is
// refused, not applied to a library already in use.
TEST(SqliteLibrary, LeavesALibraryAlreadyInUseAsItWas) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            sqlite3* db = nullptr;
            sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE, nullptr);
            SqliteLibrary::prepare();
            const bool counted = sqlite3_memory_used() > 0;
            sqlite3_close_v2(db);
            std::exit(!SqliteLibrary::memoryStatisticsOff() && counted ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace SqliteLibraryTest

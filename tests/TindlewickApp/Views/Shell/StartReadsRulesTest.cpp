// The reads of the program's start that run beside it: the index begun early is the one the model's first
// opening gets, and only that one; what opening it threw is thrown there; the suites and the rules come
// from the test's home.
#include "Shell/StartReads.h"

#include "index/Index.h"
#include "index/IndexError.h"
#include "platform/UserFolders.h"
#include "rules/LiveRules.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

namespace StartReadsRulesTest {

// An opener that counts its calls, hands out a fresh in-memory index for each, or throws when told.
struct CountingOpener {
    std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);
    bool throws = false;

    StartReads::IndexOpener function() const {
        return [calls = calls, throws = throws](const std::string&) -> std::shared_ptr<Index> {
            ++*calls;
            if (throws) throw IndexError::sqlite("cannot open it: file is not a database");
            return Index::createInMemory();
        };
    }
};

TEST(StartReads, TheFirstOpeningOfTheBegunPathTakesTheEarlyIndexAndNoOther) {
    TempDir dir;
    const std::string file = dir.write("scan.sqlite", 10);
    const std::string other = dir.write("other.sqlite", 10);
    struct Case {
        const char* what;
        bool fileThere;
        std::string firstAsked;
        int openedEarly;  // calls of the early opener
        int openedLater;  // calls of the model's own opener over both askings
    };
    const Case cases[] = {
        {"the begun path: taken, the second asking opens anew", true, file, 1, 1},
        {"another path: opened anew both times", true, other, 1, 2},
        {"no file: nothing begun, both askings open", false, dir / "missing.sqlite", 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartReads reads(UserFolders::canonicalHome());
        CountingOpener early, later;
        reads.openIndex(c.fileThere ? file : dir / "missing.sqlite", early.function());
        const StartReads::IndexOpener open = reads.indexOpener(later.function());
        const std::shared_ptr<Index> first = open(c.firstAsked);
        const std::shared_ptr<Index> second = open(c.firstAsked);
        ASSERT_TRUE(first && second);
        EXPECT_NE(first, second);
        EXPECT_EQ(*early.calls, c.openedEarly);
        EXPECT_EQ(*later.calls, c.openedLater);
    }
}

TEST(StartReads, WhatTheEarlyOpeningThrewIsThrownAtTheFirstAsking) {
    TempDir dir;
    const std::string file = dir.write("scan.sqlite", 10);
    StartReads reads(UserFolders::canonicalHome());
    CountingOpener early, later;
    early.throws = true;
    reads.openIndex(file, early.function());
    const StartReads::IndexOpener open = reads.indexOpener(later.function());
    EXPECT_THROW(open(file), IndexError);
    EXPECT_EQ(*later.calls, 0);
    // The next asking is the model's own again.
    EXPECT_TRUE(open(file));
    EXPECT_EQ(*later.calls, 1);
}

TEST(StartReads, TheSuitesAndTheRulesAreThoseOfTheHome) {
    StartReads reads(UserFolders::canonicalHome());
    const AppServices::Suites suites = reads.suites();
    EXPECT_TRUE(suites.shared);
    EXPECT_TRUE(suites.own);
    const std::shared_ptr<LiveRules> rules = reads.rules();
    ASSERT_TRUE(rules);
    EXPECT_EQ(rules->home(), UserFolders::canonicalHome());
    // Read once already: the model's first look finds the snapshot made beside the start.
    EXPECT_TRUE(rules->last());
    EXPECT_EQ(rules->current(), rules->last());
}

} // namespace StartReadsRulesTest

#pragma once
#include "platform/PreferencesStore.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

// Another process's hold on a preferences suite: a second connection to its file with a write transaction
// open (BEGIN IMMEDIATE) until release() or the end of the object. Writers of the suite wait meanwhile.
class PreferencesLock {
public:
    explicit PreferencesLock(const std::string& suite) {
        EXPECT_EQ(sqlite3_open(PreferencesStore::pathFor(suite).c_str(), &db_), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    ~PreferencesLock() { release(); }
    PreferencesLock(const PreferencesLock&) = delete;
    PreferencesLock& operator=(const PreferencesLock&) = delete;

    void release() {
        if (!db_) return;
        EXPECT_EQ(sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db_);
        db_ = nullptr;
    }

private:
    sqlite3* db_ = nullptr;
};

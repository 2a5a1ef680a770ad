#pragma once
#include <sqlite3.h>

#include <string>

// Lets a test reach the connection an Index opens (in-memory ones included) and run a setup statement
// on it the moment it opens: while an instance exists, every SQLite connection the process opens runs
// `onOpen` (when not empty) and the last one opened is remembered.
class CapturedConnection {
public:
    explicit CapturedConnection(std::string onOpen = {}) {
        setup() = std::move(onOpen);
        last() = nullptr;
        sqlite3_auto_extension(reinterpret_cast<void (*)(void)>(&entry));
    }
    ~CapturedConnection() { sqlite3_reset_auto_extension(); }
    CapturedConnection(const CapturedConnection&) = delete;
    CapturedConnection& operator=(const CapturedConnection&) = delete;

    sqlite3* db() const { return last(); }
    // Runs SQL on the captured connection; SQLite's result code.
    int exec(const std::string& sql) const { return sqlite3_exec(last(), sql.c_str(), nullptr, nullptr, nullptr); }

private:
    static std::string& setup() {
        static std::string s;
        return s;
    }
    static sqlite3*& last() {
        static sqlite3* db = nullptr;
        return db;
    }
    static int entry(sqlite3* db, const char**, const void*) {
        last() = db;
        if (!setup().empty()) sqlite3_exec(db, setup().c_str(), nullptr, nullptr, nullptr);
        return SQLITE_OK;
    }
};

#pragma once
#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

// Owns one prepared SQLite statement and finalises it when it goes. A statement that could not be
// prepared is empty (false); binding, stepping and reading an empty one do nothing and read as zero.
// Parameters and columns are numbered as SQLite numbers them: parameters from 1, columns from 0.
class SqliteStatement {
public:
    SqliteStatement() = default;
    // Prepares `sql` on `db`; `prepareFlags` as for sqlite3_prepare_v3 (SQLITE_PREPARE_PERSISTENT for
    // statements kept for reuse).
    SqliteStatement(sqlite3* db, std::string_view sql, unsigned prepareFlags = 0) {
        if (!db) return;
        if (sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), prepareFlags, &stmt_, nullptr) !=
            SQLITE_OK) {
            sqlite3_finalize(stmt_);
            stmt_ = nullptr;
        }
    }
    ~SqliteStatement() { sqlite3_finalize(stmt_); }
    SqliteStatement(SqliteStatement&& other) noexcept : stmt_(std::exchange(other.stmt_, nullptr)) {}
    SqliteStatement& operator=(SqliteStatement&& other) noexcept {
        if (this != &other) {
            sqlite3_finalize(stmt_);
            stmt_ = std::exchange(other.stmt_, nullptr);
        }
        return *this;
    }
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    explicit operator bool() const { return stmt_ != nullptr; }
    sqlite3_stmt* get() const { return stmt_; }

    void bind(int i, int64_t v) { sqlite3_bind_int64(stmt_, i, v); }
    void bind(int i, double v) { sqlite3_bind_double(stmt_, i, v); }
    // Text that SQLite copies: the caller's buffer may go right after the call.
    void bind(int i, std::string_view v) {
        sqlite3_bind_text64(stmt_, i, v.data(), v.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    // Text that SQLite reads where it is, without a copy: it must stay in place, unchanged, until the
    // statement is stepped for the last time with this binding (then reset, rebound or finalised).
    void bindInPlace(int i, std::string_view v) {
        sqlite3_bind_text64(stmt_, i, v.data(), v.size(), SQLITE_STATIC, SQLITE_UTF8);
    }
    // Text that lives as long as the program (a literal): not copied.
    void bindStatic(int i, const char* v) { sqlite3_bind_text(stmt_, i, v, -1, SQLITE_STATIC); }
    // A blob that SQLite copies; an empty one stays an empty blob, never NULL.
    void bindBlob(int i, const void* data, size_t size) {
        if (size == 0) sqlite3_bind_zeroblob(stmt_, i, 0);
        else sqlite3_bind_blob64(stmt_, i, data, size, SQLITE_TRANSIENT);
    }
    void bindNull(int i) { sqlite3_bind_null(stmt_, i); }

    // SQLite's result: SQLITE_ROW, SQLITE_DONE or an error code (SQLITE_MISUSE when empty).
    int step() { return stmt_ ? sqlite3_step(stmt_) : SQLITE_MISUSE; }
    // Ready to step again; the bindings stay.
    void reset() { sqlite3_reset(stmt_); }
    void clearBindings() { sqlite3_clear_bindings(stmt_); }

    int64_t int64(int col) const { return sqlite3_column_int64(stmt_, col); }
    double real(int col) const { return sqlite3_column_double(stmt_, col); }
    int type(int col) const { return sqlite3_column_type(stmt_, col); }
    bool isNull(int col) const { return type(col) == SQLITE_NULL; }
    std::string text(int col) const {
        const unsigned char* p = sqlite3_column_text(stmt_, col);
        if (!p) return {};
        return std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(sqlite3_column_bytes(stmt_, col)));
    }
    // The column's bytes as a blob (valid until the next step or reset).
    std::pair<const void*, size_t> blob(int col) const {
        const void* p = sqlite3_column_blob(stmt_, col);
        return {p, p ? static_cast<size_t>(sqlite3_column_bytes(stmt_, col)) : 0};
    }

private:
    sqlite3_stmt* stmt_ = nullptr;
};

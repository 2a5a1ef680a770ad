/*
 * Keeps typed preferences in one SQLite table, with a label beside each value that says which type
 * was written. The constructors settle the file path and open() makes the connection and the
 * table, or throws with the connection closed again. Every read and write then prepares its own
 * statement under one mutex, and the typed reads all go through value(). A value comes back only
 * when its label and the way SQLite stored it agree.
 */
#include "platform/PreferencesStore.h"

#include "platform/UserFolders.h"

#include "util/SqliteStatement.h"
#include "util/SqliteLibrary.h"

#include <cerrno>
#include <cstring>
#include <sqlite3.h>
#include <sys/stat.h>

namespace {

// Type labels in the "type" column.
constexpr const char* kBool = "bool";
// These labels are stored in the file, so changing one makes the rows already written under it
// read as absent.
constexpr const char* kInteger = "integer";
constexpr const char* kDouble = "double";
constexpr const char* kText = "text";
constexpr const char* kData = "data";

// The suite becomes part of a file name, so a slash, a control character or a name over 200 bytes
// is refused before any path is built from it.
bool validSuiteName(const std::string& suite) {
    if (suite.empty() || suite.size() > 200 || suite == "." || suite == "..") return false;
    for (unsigned char c : suite)
        if (c == '/' || c < 0x20 || c == 0x7f) return false;
    return true;
}

} // namespace

// The base class is built first, so the message still sees the whole name before it is moved into
// suite_.
PreferencesStore::OpenError::OpenError(std::string suite, const std::string& reason)
    : std::runtime_error("cannot open the preferences suite \"" + suite + "\": " + reason), suite_(std::move(suite)) {}

std::string PreferencesStore::pathFor(const std::string& suite) {
    return UserFolders::configHome() + "/tindlewick/" + suite + ".sqlite";
}

PreferencesStore::PreferencesStore(const std::string& suite) : suite_(suite) {
    if (!validSuiteName(suite)) throw OpenError(suite, "the name is not a plain file name");
    path_ = pathFor(suite);
    const std::string folder = UserFolders::configHome() + "/tindlewick";
    // makeFolders answers 0 on success, else an error number; mode 0700 is for the user alone.
    if (int err = UserFolders::makeFolders(folder, 0700))
        throw OpenError(suite, err == ENOTDIR ? folder + " is not a folder"
                                              : "cannot create " + folder + ": " + std::strerror(err));
    open();
}

// Neither checks a suite name nor makes a folder: the suite only labels errors here, and the path
// is used as given.
PreferencesStore::PreferencesStore(const std::string& suite, const std::string& filePath)
    : suite_(suite), path_(filePath) {
    open();
}

// sqlite3_close_v2 does nothing with a null handle.
PreferencesStore::~PreferencesStore() { sqlite3_close_v2(db_); }

void PreferencesStore::open() {
    SqliteLibrary::prepare();
    int rc = sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                             nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually hands out a handle even when opening fails, and the message is read from
        // it before it is closed. Without a handle the code's general text has to do.
        std::string why = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        // Closed here because the destructor does not run when a constructor throws.
        sqlite3_close_v2(db_);
        db_ = nullptr;
        throw OpenError(suite_, path_ + ": " + why);
    }
    // When another connection holds the file's lock, a call retries for up to 5000 ms before it
    // fails as busy.
    sqlite3_busy_timeout(db_, 5000);
    char* err = nullptr;
    // The value column has no declared type, so SQLite stores what is bound without converting it.
    // With a numeric type the text "12" would turn into an integer and no longer match its label.
    rc = sqlite3_exec(db_, "CREATE TABLE IF NOT EXISTS prefs(key TEXT PRIMARY KEY, type TEXT NOT NULL, value)",
                      nullptr, nullptr, &err);
    if (rc == SQLITE_OK) {
        // The table may predate us with another shape: make sure the columns we use are there.
        SqliteStatement probe(db_, "SELECT key, type, value FROM prefs LIMIT 0");
        // Preparing the statement is the whole test: it fails when a column is missing, and LIMIT
        // 0 means no row would be read.
        if (!probe) rc = SQLITE_ERROR;
    }
    if (rc != SQLITE_OK) {
        // err is set when the CREATE failed; after a failed probe it is null and the connection
        // holds the reason.
        std::string why = err ? err : sqlite3_errmsg(db_);
        sqlite3_free(err);
        sqlite3_close_v2(db_);
        db_ = nullptr;
        throw OpenError(suite_, path_ + ": " + why);
    }
}

std::optional<PreferencesStore::Value> PreferencesStore::value(const std::string& key) const {
    // Held until the row's columns are copied out, so a statement's steps are not mixed with those
    // of another thread on this connection.
    std::lock_guard<std::mutex> guard(lock_);
    SqliteStatement st(db_, "SELECT type, value FROM prefs WHERE key = ?1");
    if (!st) return std::nullopt;
    st.bind(1, key);
    if (st.step() != SQLITE_ROW) return std::nullopt;
    if (st.isNull(0)) return std::nullopt;
    const std::string type = st.text(0);
    const int storage = st.type(1);
    if (type == kBool && storage == SQLITE_INTEGER) {
        int64_t v = st.int64(1);
        // A stored 7 under the Boolean label is neither true nor false and falls through to no
        // value.
        if (v == 0 || v == 1) return Value{v == 1};
    } else if (type == kInteger && storage == SQLITE_INTEGER) {
        // An integer row must also be stored as an integer: the label alone is not believed, or
        // SQLite would quietly convert text to a number.
        return Value{st.int64(1)};
    } else if (type == kDouble && (storage == SQLITE_FLOAT || storage == SQLITE_INTEGER)) {
        // A whole number stored as an integer, such as 3, is taken too and read as 3.0.
        return Value{st.real(1)};
    } else if (type == kText && storage == SQLITE_TEXT) {
        return Value{st.text(1)};
    } else if (type == kData && storage == SQLITE_BLOB) {
        auto [bytes, size] = st.blob(1);
        const auto* first = static_cast<const uint8_t*>(bytes);
        // An empty blob comes back as a null pointer, which still has to give empty data and not
        // "no value".
        return Value{first ? Data(first, first + size) : Data{}};
    }
    return std::nullopt;  // a row this store did not write: treat as no value
}

// Looks for the row alone, so it can answer true where value() gives nothing because label and
// storage disagree.
bool PreferencesStore::contains(const std::string& key) const {
    std::lock_guard<std::mutex> guard(lock_);
    SqliteStatement st(db_, "SELECT 1 FROM prefs WHERE key = ?1");
    if (!st) return false;
    st.bind(1, key);
    return st.step() == SQLITE_ROW;
}

namespace {
template <typename T>
std::optional<T> as(const std::optional<PreferencesStore::Value>& v) {
    // No conversion between types: an integer 1 asked for as a Boolean gives nothing.
    if (v && std::holds_alternative<T>(*v)) return std::get<T>(*v);
    return std::nullopt;
}
} // namespace

std::optional<bool> PreferencesStore::boolValue(const std::string& key) const { return as<bool>(value(key)); }
std::optional<int64_t> PreferencesStore::integer(const std::string& key) const { return as<int64_t>(value(key)); }
std::optional<double> PreferencesStore::real(const std::string& key) const { return as<double>(value(key)); }
std::optional<std::string> PreferencesStore::string(const std::string& key) const {
    return as<std::string>(value(key));
}
std::optional<PreferencesStore::Data> PreferencesStore::data(const std::string& key) const {
    return as<Data>(value(key));
}

bool PreferencesStore::boolean(const std::string& key) const { return boolValue(key).value_or(false); }

bool PreferencesStore::set(const std::string& key, const Value& value) {
    // SQLite counts lengths in an int, so data or text over 2147483647 bytes is refused before
    // anything is locked or prepared.
    if (const auto* d = std::get_if<Data>(&value); d && d->size() > 0x7fffffff) return false;
    if (const auto* t = std::get_if<std::string>(&value); t && t->size() > 0x7fffffff) return false;
    std::lock_guard<std::mutex> guard(lock_);
    // Label and value are replaced in one statement, so a reader cannot meet a new label beside an
    // old value.
    SqliteStatement st(db_,
                 "INSERT INTO prefs(key, type, value) VALUES(?1, ?2, ?3) "
                 "ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value");
    if (!st) return false;
    st.bind(1, key);
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, bool>) {
                st.bindStatic(2, kBool);
                // Booleans are stored as 1 or 0, the two integers value() accepts under this
                // label.
                st.bind(3, int64_t{v ? 1 : 0});
            } else if constexpr (std::is_same_v<T, int64_t>) {
                st.bindStatic(2, kInteger);
                st.bind(3, v);
            } else if constexpr (std::is_same_v<T, double>) {
                st.bindStatic(2, kDouble);
                st.bind(3, v);
            } else if constexpr (std::is_same_v<T, std::string>) {
                st.bindStatic(2, kText);
                st.bind(3, std::string_view(v));
            } else {
                st.bindStatic(2, kData);
                st.bindBlob(3, v.data(), v.size());
            }
        },
        value);
    return st.step() == SQLITE_DONE;
}

bool PreferencesStore::remove(const std::string& key) {
    std::lock_guard<std::mutex> guard(lock_);
    SqliteStatement st(db_, "DELETE FROM prefs WHERE key = ?1");
    if (!st) return false;
    st.bind(1, key);
    // A DELETE that matches no row also ends in SQLITE_DONE, which is why an absent key answers
    // true.
    return st.step() == SQLITE_DONE;
}

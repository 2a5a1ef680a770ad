#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

struct sqlite3;

// A per-user, typed key-value store for one preferences suite: the SQLite file
// $XDG_CONFIG_HOME/tindlewick/<suite>.sqlite with the table prefs(key, type, value).
//
// Values keep their type (Boolean, integer, double, text, binary data). Nothing is cached: every read goes
// to the file, so a value another connection or another process wrote is seen on the next read. Writes go
// straight to the file. One store object may be used from any thread.
class PreferencesStore {
public:
    using Data = std::vector<uint8_t>;
    using Value = std::variant<bool, int64_t, double, std::string, Data>;

    // The suite could not be opened. what() names the suite and the reason.
    class OpenError : public std::runtime_error {
    public:
        OpenError(std::string suite, const std::string& reason);
        const std::string& suite() const { return suite_; }

    private:
        std::string suite_;
    };

    // The file that holds `suite`: configHome()/tindlewick/<suite>.sqlite.
    static std::string pathFor(const std::string& suite);

    // Opens (creating when needed) the suite's file; throws OpenError when the suite name is not a plain
    // file name, the folder cannot be made, or the file cannot be opened as a preferences store.
    explicit PreferencesStore(const std::string& suite);
    // The same, with the file given explicitly.
    PreferencesStore(const std::string& suite, const std::string& filePath);
    ~PreferencesStore();
    PreferencesStore(const PreferencesStore&) = delete;
    PreferencesStore& operator=(const PreferencesStore&) = delete;

    const std::string& suite() const { return suite_; }
    const std::string& filePath() const { return path_; }

    // The stored value with its type; nothing when the key is absent or its row cannot be read.
    std::optional<Value> value(const std::string& key) const;
    bool contains(const std::string& key) const;

    // Typed reads: the value when it is stored with exactly that type, else nothing.
    std::optional<bool> boolValue(const std::string& key) const;
    std::optional<int64_t> integer(const std::string& key) const;
    std::optional<double> real(const std::string& key) const;
    std::optional<std::string> string(const std::string& key) const;
    std::optional<Data> data(const std::string& key) const;

    // The platform's Boolean reading: a stored Boolean gives its value, anything else (absent included) false.
    bool boolean(const std::string& key) const;

    // Writes replace any earlier value of the key, whatever its type. They answer false when the file
    // could not be written; most callers have nothing better to do than go on.
    bool set(const std::string& key, const Value& value);
    bool setBool(const std::string& key, bool value) { return set(key, Value{value}); }
    bool setInteger(const std::string& key, int64_t value) { return set(key, Value{value}); }
    bool setReal(const std::string& key, double value) { return set(key, Value{value}); }
    bool setString(const std::string& key, const std::string& value) { return set(key, Value{value}); }
    bool setData(const std::string& key, const Data& value) { return set(key, Value{value}); }

    // Removes the key; true when it is gone afterwards (also when it was never there).
    bool remove(const std::string& key);

private:
    void open();

    std::string suite_;
    std::string path_;
    sqlite3* db_ = nullptr;
    mutable std::mutex lock_;
};

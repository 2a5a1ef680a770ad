// Reading the index: entries by id and by path, a folder's children, the size lists, the duplicate search's
// candidates, name search, the error rows and the summary.
#include "index/Index.h"

#include "index/IndexResolveCache.h"
#include "index/IndexSql.h"
#include "index/IndexStatementCache.h"
#include "util/PathText.h"
#include "util/SqliteStatement.h"

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using Statement = SqliteStatement;
using Lease = IndexStatementCache::Lease;

} // namespace

// Runs a SELECT of index_sql::columns and collects its rows, with the lock held from the lease to
// the last row. A statement that cannot be prepared gives an empty list; a step that fails ends
// the list at the rows read so far.
std::vector<EntryInfo> Index::queryEntries(const std::string& sql, const std::vector<Bind>& binds) const {
    std::vector<EntryInfo> result;
    std::lock_guard guard(lock_);
    Lease sLease(*statements_, sql);
    Statement& s = *sLease;
    if (!s) return result;
    for (size_t i = 0; i < binds.size(); ++i) {
        // SQLite numbers its parameters from 1, the vector from 0.
        int n = static_cast<int>(i + 1);
        if (binds[i].isText) s.bind(n, binds[i].text);
        else s.bind(n, binds[i].integer);
    }
    while (s.step() == SQLITE_ROW) result.push_back(index_sql::readEntry(s));
    return result;
}

// The caller holds lock_; none is taken here. The answer is empty both for an id without a row and
// for a failed statement.
std::optional<EntryInfo> Index::entryLocked(int64_t id) const {
    Lease sLease(*statements_, std::string("SELECT ") + index_sql::columns + " FROM entries WHERE id=?");
    Statement& s = *sLease;
    if (!s) return std::nullopt;
    s.bind(1, id);
    if (s.step() != SQLITE_ROW) return std::nullopt;
    return index_sql::readEntry(s);
}

std::optional<EntryInfo> Index::entry(int64_t id) const {
    std::lock_guard guard(lock_);
    return entryLocked(id);
}

// Climbs from the entry to the root by parent_id with one statement, reset for each step, then
// turns the names around and joins them: "a.txt", "docs", "/" become "/docs/a.txt".
std::string Index::path(int64_t of) const {
    std::vector<std::string> names;
    std::lock_guard guard(lock_);
    Lease sLease(*statements_, "SELECT parent_id,name FROM entries WHERE id=?");
    Statement& s = *sLease;
    if (!s) return {};
    std::optional<int64_t> current = of;
    while (current) {
        if (names.size() >= static_cast<size_t>(index_sql::maxDepth)) return {};  // a parent cycle in a damaged file
        s.reset();
        s.bind(1, *current);
        // A missing row ends the climb. For the first id that leaves no names and an empty path;
        // further up, the path is built from the names found so far.
        if (s.step() != SQLITE_ROW) break;
        names.push_back(s.text(1));
        current = s.isNull(0) ? std::nullopt : std::optional<int64_t>(s.int64(0));
    }
    if (names.empty()) return {};
    std::reverse(names.begin(), names.end());
    // A single name is given as stored, so a root "/" stays "/" and does not become the empty text
    // the next line would make of it.
    if (names.size() == 1) return names[0];
    std::string result = names[0] == "/" ? "" : names[0];
    for (size_t i = 1; i < names.size(); ++i) {
        result += '/';
        result += names[i];
    }
    return result;
}

// Gives one string per id, in the order asked, empty when the id has no row or too long a chain.
// Entries of one folder share its climb: the first reads every ancestor, the next reads its own
// row and finds the folder in `folders`.
std::vector<std::string> Index::paths(const std::vector<int64_t>& of) const {
    std::vector<std::string> result;
    result.reserve(of.size());
    std::lock_guard guard(lock_);
    Lease sLease(*statements_, "SELECT parent_id,name FROM entries WHERE id=?");
    Statement& s = *sLease;
    if (!s) {
        // The length is kept even without a statement, so results still match the ids by position.
        result.resize(of.size());
        return result;
    }
    // A folder's path with its number of names, as path builds it; no names when the folder has no row;
    // nothing when its chain is longer than a path may be (a parent cycle in a damaged file).
    struct Known {
        std::string path;
        size_t names = 0;
        bool tooDeep = false;
    };
    std::unordered_map<int64_t, Known> folders;
    constexpr size_t largest = 65'536; // folders kept before the memory starts over
    // (id, its parent if any, its name) from the way up, nearest first.
    struct Step {
        int64_t id;
        std::optional<int64_t> parent;
        std::string name;
    };
    std::vector<Step> way;
    for (const int64_t id : of) {
        // Cleared only between ids, because `above` points into the map while one id is worked on.
        // The map can therefore pass the limit by the folders of one climb.
        if (folders.size() > largest) folders.clear();
        way.clear();
        std::optional<int64_t> current = id;
        const Known* above = nullptr;
        Known none;
        bool tooDeep = false;
        while (current) {
            if (way.size() >= static_cast<size_t>(index_sql::maxDepth)) {
                tooDeep = true;
                break;
            }
            // The asked id is read from the table itself; from its parent on, a remembered folder
            // replaces the rest of the climb.
            if (!way.empty())
                if (auto known = folders.find(*current); known != folders.end()) {
                    above = &known->second;
                    break;
                }
            s.reset();
            s.bind(1, *current);
            if (s.step() != SQLITE_ROW) break;
            way.push_back({*current, s.isNull(0) ? std::nullopt : std::optional<int64_t>(s.int64(0)), s.text(1)});
            current = way.back().parent;
        }
        // With no remembered folder the path starts empty, with zero names.
        if (!above) above = &none;
        // Down again, the path built in place (in its full length at once): each folder on the way is kept
        // for the entries after, the entry itself is not.
        size_t length = above->path.size();
        // One more byte per name for its "/": "/a/b" with "c" and "d.txt" below it gives 4 + 2 + 6
        // = 12, the length of "/a/b/c/d.txt".
        for (const Step& step : way) length += 1 + step.name.size();
        std::string path;
        path.reserve(length);
        path = above->path;
        size_t names = above->names;
        tooDeep = above->tooDeep || tooDeep;
        // The way is nearest first, so counting down goes from the top to the entry: three steps
        // give i = 2, 1, 0.
        for (size_t i = way.size(); i-- > 0;) {
            if (!tooDeep) {
                // (A name below nothing stands alone; below "/" it follows that one "/".)
                if (path.empty()) {
                    path = way[i].name;
                } else {
                    if (path == "/") path.clear();
                    path += '/';
                    path += way[i].name;
                }
                // Counts the names of the whole path, those of the remembered folder included, so
                // a climb cut short by the memory meets the same depth limit as a full one.
                tooDeep = ++names > static_cast<size_t>(index_sql::maxDepth);
            }
            // The flag is kept along with the path, so entries below a folder marked too deep come
            // out empty too.
            if (i > 0) folders.insert_or_assign(way[i].id, Known{path, names, tooDeep});
        }
        result.push_back(tooDeep || names == 0 ? std::string() : std::move(path));
    }
    return result;
}

// Finds the root's text and id, then looks up one child by name per path component. The caller
// holds lock_. The answer is empty when the path is outside the root, a name is missing or a
// statement fails.
std::optional<int64_t> Index::resolveLocked(const std::string& path, ResolveCache* cache) const {
    if (!cache && readsShared_) cache = sharedResolves_.get();
    if (!cache || !cache->root) {
        std::string root;
        {
            Lease sLease(*statements_, "SELECT root FROM scan LIMIT 1");
            Statement& s = *sLease;
            if (!s || s.step() != SQLITE_ROW) return std::nullopt;
            root = s.text(0);
        }
        int64_t rootId;
        {
            Lease sLease(*statements_, "SELECT id FROM entries WHERE parent_id IS NULL LIMIT 1");
            Statement& s = *sLease;
            if (!s || s.step() != SQLITE_ROW) return std::nullopt;
            rootId = s.int64(0);
        }
        // Without a cache the call repeats itself with a local one. Its root is already set, so
        // the second pass skips this block and the recursion ends there.
        if (!cache) {
            ResolveCache once;
            once.root.emplace(std::move(root), rootId);
            return resolveLocked(path, &once);
        }
        cache->root.emplace(std::move(root), rootId);
    }
    const auto& [root, rootId] = *cache->root;
    std::string_view p = path;
    // One "/" at the end is dropped, so "/data/" equals the root "/data"; the path "/" alone is
    // left whole.
    if (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
    if (p == root) return rootId;
    // Below the root: after the root and a "/" (the root "/" is its own).
    const size_t below = root == "/" ? 1 : root.size() + 1;
    // The size test comes first to keep p[below - 1] in range. With the root "/data", below is 6:
    // "/data/x" has its "/" at index 5 and passes, while "/database" has a "b" there and is
    // refused.
    if (p.size() < below || !p.starts_with(root) || p[below - 1] != '/') return std::nullopt;

    Lease childLease(*statements_, "SELECT id FROM entries WHERE parent_id=? AND name=?");
    Statement& child = *childLease;
    if (!child) return std::nullopt;
    int64_t current = rootId;
    size_t pos = below;
    // The folder holding the last name, when an earlier answer of this transaction walked to it.
    if (const size_t last = p.rfind('/'); last != std::string_view::npos && last >= below)
        if (auto known = cache->folders.find(p.substr(0, last)); known != cache->folders.end()) {
            // Only the last name is left to look up: for "/data/a/b/c.txt" with "/data/a/b"
            // remembered, pos becomes 10 and one query replaces three.
            current = known->second;
            pos = last + 1;
        }
    // By now `current` is a copy of the remembered id, so emptying the map takes nothing from this
    // call.
    if (cache->folders.size() > ResolveCache::largest) cache->folders.clear();
    // The last name sets slash to p.size(), so pos ends one past it and the loop stops. Empty
    // names are skipped: "a//b" is looked up like "a/b".
    while (pos <= p.size()) {
        size_t slash = p.find('/', pos);
        if (slash == std::string_view::npos) slash = p.size();
        if (slash > pos) {
            child.reset();
            child.bind(1, current);
            child.bindInPlace(2, p.substr(pos, slash - pos)); // (`path` outlives the lease)
            if (child.step() != SQLITE_ROW) return std::nullopt;
            current = child.int64(0);
            // Keeps the folders on the way under their path text; the last name, which may be a
            // file, is not kept.
            if (slash < p.size()) cache->folders.emplace(std::string(p.substr(0, slash)), current);
        }
        pos = slash + 1;
    }
    return current;
}

std::optional<int64_t> Index::resolve(const std::string& path) const {
    std::lock_guard guard(lock_);
    return resolveLocked(path);
}

// Gives one answer per path, in order, all under one hold of the lock. Paths in the same folder
// share its lookups through the cache.
std::vector<std::optional<int64_t>> Index::resolveAll(const std::vector<std::string>& paths) const {
    std::vector<std::optional<int64_t>> ids;
    ids.reserve(paths.size());
    std::lock_guard guard(lock_);
    ResolveCache own;
    // Shared answers outlast this call; those in `own` go with it.
    ResolveCache* cache = readsShared_ ? sharedResolves_.get() : &own;
    for (const auto& path : paths) ids.push_back(resolveLocked(path, cache));
    return ids;
}

// Files and folders come in one list, largest total_alloc first. SQLite takes a negative limit as
// no limit.
std::vector<EntryInfo> Index::children(int64_t of, int64_t limit) const {
    return queryEntries(std::string("SELECT ") + index_sql::columns +
                            " FROM entries WHERE parent_id=? ORDER BY total_alloc DESC LIMIT ?",
                        {of, limit});
}

// Zero can mean no children or a failed statement.
int64_t Index::childCount(int64_t of) const {
    std::lock_guard guard(lock_);
    Lease sLease(*statements_, "SELECT COUNT(*) FROM entries WHERE parent_id=?");
    Statement& s = *sLease;
    if (!s) return 0;
    s.bind(1, of);
    return s.step() == SQLITE_ROW ? s.int64(0) : 0;
}

// SQLite's integers are signed, so the unsigned minimum goes through index_sql::clamped before it
// is bound.
std::vector<EntryInfo> Index::largeChildren(int64_t of, uint64_t minBytes, int64_t limit) const {
    return queryEntries(std::string("SELECT ") + index_sql::columns +
                            " FROM entries WHERE parent_id=? AND total_alloc>=? ORDER BY total_alloc DESC LIMIT ?",
                        {of, index_sql::clamped(minBytes), limit});
}

// The kind=0 condition and the alloc_size order match the partial index on files, which lets
// SQLite take the first rows from it without sorting the table. Changing either one loses that.
std::vector<EntryInfo> Index::largestFiles(int64_t limit) const {
    return queryEntries(std::string("SELECT ") + index_sql::columns + " FROM entries WHERE kind=0 ORDER BY alloc_size DESC LIMIT ?",
                        {limit});
}

// Ranks folders by self_alloc, not by the total of everything below them; kind=1 with this order
// matches the folders' partial index.
std::vector<EntryInfo> Index::densestDirectories(int64_t limit) const {
    return queryEntries(std::string("SELECT ") + index_sql::columns + " FROM entries WHERE kind=1 ORDER BY self_alloc DESC LIMIT ?",
                        {limit});
}

// The condition stands in both the outer and the inner query, so a file is not returned when its
// only partner in size fails the filter. Of sizes 10, 10 and 7, only the two tens come back, side
// by side because of the order.
std::vector<EntryInfo> Index::filesWithRepeatedSize(uint64_t minBytes) const {
    const char* condition = "kind=0 AND is_dup=0 AND alloc_size>=? AND raw_alloc<=alloc_size";
    std::string sql = std::string("SELECT ") + index_sql::columns + " FROM entries WHERE " + condition +
                      " AND logical_size IN (SELECT logical_size FROM entries WHERE " + condition +
                      " GROUP BY logical_size HAVING COUNT(*)>1) ORDER BY logical_size DESC";
    // Bound twice, once for each copy of the condition.
    return queryEntries(sql, {index_sql::clamped(minBytes), index_sql::clamped(minBytes)});
}

// Hands over rows one at a time, in no set order, while lock_ is held. One EntryInfo is reused for
// them all, so `visit` must copy what it keeps, and only the fields set in the loop carry the
// row's values.
void Index::forEachRepeatedSizeFile(uint64_t minBytes, const std::function<void(const EntryInfo&)>& visit) const {
    // A repeated link's own allocation is 0 (its blocks count at the first link), so it is measured by
    // what its inode has.
    const char* condition = "kind=0 AND (CASE WHEN is_dup THEN raw_alloc ELSE alloc_size END)>=? "
                            "AND (is_dup OR raw_alloc<=alloc_size)";
    const std::string sql = std::string("SELECT id,parent_id,name,logical_size,inode,nlink,is_dup FROM entries WHERE ") +
                            condition + " AND logical_size IN (SELECT logical_size FROM entries WHERE " + condition +
                            " GROUP BY logical_size HAVING COUNT(*)>1)";
    std::lock_guard guard(lock_);
    Lease sLease(*statements_, sql);
    Statement& s = *sLease;
    if (!s) return;
    s.bind(1, index_sql::clamped(minBytes));
    s.bind(2, index_sql::clamped(minBytes));
    EntryInfo e;
    while (s.step() == SQLITE_ROW) {
        e.id = s.int64(0);
        e.parentID = s.isNull(1) ? std::nullopt : std::optional<int64_t>(s.int64(1));
        const unsigned char* name = sqlite3_column_text(s.get(), 2);
        // The byte count is asked for after the text, since fetching the text may convert the
        // value. Assigning into the same string reuses its memory from row to row, and a NULL name
        // becomes empty.
        e.name.assign(name ? reinterpret_cast<const char*>(name) : "",
                      static_cast<size_t>(sqlite3_column_bytes(s.get(), 2)));
        e.logicalSize = static_cast<uint64_t>(s.int64(3));
        e.inode = static_cast<uint64_t>(s.int64(4));
        e.nlink = static_cast<uint32_t>(s.int64(5));
        e.isHardlinkDup = s.int64(6) != 0;
        visit(e);
    }
}

// Visits folders by rising id while lock_ is held. The name is a view of SQLite's own memory and
// lasts only until the next step, so `visit` must copy it to keep it.
void Index::forEachFolder(
    const std::function<void(int64_t id, std::optional<int64_t> parent, std::string_view name)>& visit) const {
    std::lock_guard guard(lock_);
    Lease sLease(*statements_, "SELECT id,parent_id,name FROM entries WHERE kind=1 ORDER BY id");
    Statement& s = *sLease;
    if (!s) return;
    while (s.step() == SQLITE_ROW) {
        const unsigned char* name = sqlite3_column_text(s.get(), 2);
        visit(s.int64(0), s.isNull(1) ? std::nullopt : std::optional<int64_t>(s.int64(1)),
              std::string_view(name ? reinterpret_cast<const char*>(name) : "",
                               static_cast<size_t>(sqlite3_column_bytes(s.get(), 2))));
    }
}

// Finds the text anywhere in a name. SQLite's LIKE ignores the case of ASCII letters by default,
// and an empty text matches every name.
std::vector<EntryInfo> Index::search(const std::string& name, uint64_t minSize, std::optional<EntryKind> kind,
                                     int64_t limit) const {
    std::string escaped;
    escaped.reserve(name.size() + 8);
    for (char c : name) {
        // These characters have a meaning in the LIKE pattern, the backslash as its escape sign,
        // so each gets a backslash to be matched as itself: "50%_a" becomes "50\%\_a".
        if (c == '\\' || c == '%' || c == '_') escaped += '\\';
        escaped += c;
    }
    std::string sql = std::string("SELECT ") + index_sql::columns + " FROM entries WHERE name LIKE ? ESCAPE '\\' AND total_alloc >= ?";
    std::vector<Bind> binds = {"%" + escaped + "%", index_sql::clamped(minSize)};
    if (kind) {
        // The placeholders are filled by position, so each condition and its value must be
        // appended in the same order, the limit last.
        sql += " AND kind=?";
        binds.emplace_back(static_cast<int64_t>(rawValue(*kind)));
    }
    sql += " ORDER BY total_alloc DESC LIMIT ?";
    binds.emplace_back(limit);
    return queryEntries(sql, binds);
}

std::vector<ScanErrorInfo> Index::errors(int64_t limit) const {
    std::vector<ScanErrorInfo> result;
    std::lock_guard guard(lock_);
    Lease sLease(*statements_, "SELECT path,code FROM errors LIMIT ?");
    Statement& s = *sLease;
    if (!s) return result;
    s.bind(1, limit);
    while (s.step() == SQLITE_ROW) result.push_back({s.text(0), static_cast<int32_t>(s.int64(1))});
    return result;
}

// Columns are read by their position in the SELECT, so the list and the numbers below must change
// together. Empty when the scan table has no row.
std::optional<ScanSummary> Index::summary() const {
    std::lock_guard guard(lock_);
    Statement s(db_,
                "SELECT root,started,duration,volume_total,volume_free,volume_free_important,entry_count,total_alloc,"
                "error_count FROM scan LIMIT 1");
    if (!s || s.step() != SQLITE_ROW) return std::nullopt;
    ScanSummary r;
    r.root = s.text(0);
    r.started = s.real(1);
    r.duration = s.real(2);
    r.volumeTotal = static_cast<uint64_t>(s.int64(3));
    r.volumeFree = static_cast<uint64_t>(s.int64(4));
    r.volumeFreeImportant = static_cast<uint64_t>(s.int64(5));
    r.entryCount = static_cast<uint64_t>(s.int64(6));
    r.totalAlloc = static_cast<uint64_t>(s.int64(7));
    r.errorCount = static_cast<uint64_t>(s.int64(8));
    return r;
}

// The root is the row without a parent.
std::optional<int64_t> Index::rootID() const {
    std::lock_guard guard(lock_);
    Lease sLease(*statements_, "SELECT id FROM entries WHERE parent_id IS NULL LIMIT 1");
    Statement& s = *sLease;
    if (!s || s.step() != SQLITE_ROW) return std::nullopt;
    return s.int64(0);
}

// A scan is identified by its start time. No lock is taken here, because summary takes it.
std::optional<double> Index::scanID() const {
    auto s = summary();
    if (!s) return std::nullopt;
    return s->started;
}

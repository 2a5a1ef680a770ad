#include "audit/AuditLog.h"
#include "audit/TrashListing.h"

#include "platform/SafeFile.h"
#include "platform/UserFolders.h"
#include "util/AsciiText.h"
#include "util/BoundedLineReader.h"
#include "util/PathText.h"
#include "util/SameTime.h"
#include "util/StringViewHash.h"
#include "util/UniqueFd.h"
#include "util/UtcDate.h"

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <list>
#include <optional>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

namespace {

using Chunk = std::vector<AuditRecord>;
using ChunkPtr = std::shared_ptr<const Chunk>;

struct UuidHash {
    size_t operator()(const Uuid& u) const {
        std::uint64_t a = 0, b = 0;
        std::memcpy(&a, u.bytes.data(), 8);
        std::memcpy(&b, u.bytes.data() + 8, 8);
        return static_cast<size_t>(a ^ (b * 0x9E3779B97F4A7C15ull));
    }
};

// ---- The decoded log ----------------------------------------------------------------------------

// What restorable() derives from the records alone, for one state of the file: the clean records of
// items moved to the Trash that were not restored and are the latest for their Trash location, in file
// order, each with its Trash folder and name there.
struct Candidates {
    struct Item {
        const AuditRecord* record;
        size_t folder;         // index into `folders`
        std::string_view name; // points into the record's trashedTo
    };
    std::vector<ChunkPtr> keepAlive; // the records the pointers point into
    std::vector<std::string> folders;
    std::vector<Item> items;
    // For each folder, its items by name (a name is never the latest for its location twice): a Trash
    // that holds few of a long history's items is matched name by name instead of item by item.
    std::vector<std::unordered_map<std::string_view, size_t, StringViewHash, std::equal_to<>>> byName;
};

// One state of the file: whole lines in immutable chunks (an append adds a chunk), and the record of a
// last line without line feed, if it reads.
struct Snapshot {
    std::vector<ChunkPtr> chunks;
    ChunkPtr fragment;
    std::uint64_t damaged = 0; // lines that are not records, the last line without line feed included

    template <class F> void forEach(F&& f) const {
        for (const auto& c : chunks)
            for (const auto& r : *c) f(r);
        if (fragment)
            for (const auto& r : *fragment) f(r);
    }
    size_t size() const {
        size_t n = fragment ? fragment->size() : 0;
        for (const auto& c : chunks) n += c->size();
        return n;
    }
};

std::shared_ptr<const Candidates> deriveCandidates(const Snapshot& snap) {
    auto out = std::make_shared<Candidates>();
    out->keepAlive = snap.chunks;
    if (snap.fragment) out->keepAlive.push_back(snap.fragment);

    std::unordered_set<Uuid, UuidHash> restored;
    std::vector<const AuditRecord*> all;
    all.reserve(snap.size());
    snap.forEach([&](const AuditRecord& r) {
        if (r.restoredRecord) restored.insert(*r.restoredRecord);
        all.push_back(&r);
    });
    // Walking backwards, the first clean record met for a location is its latest, and it is still alive
    // only when no purge or restore record for that location came after it: a purge ends an item's life
    // even when the file system gives the same inode number to a file trashed there later. Locations are
    // compared as bytes: "Report.txt" and "report.txt" are two items.
    auto keyOf = [](const std::string& location) -> std::string_view { return location; };
    std::vector<const AuditRecord*> candidates;
    std::unordered_set<std::string_view> locations, ended;
    locations.reserve(all.size());
    for (size_t i = all.size(); i-- > 0;) {
        const AuditRecord& r = *all[i];
        if (!r.trashedTo) continue;
        if (r.kind == "purge" || r.kind == "restore") {
            ended.insert(keyOf(*r.trashedTo));
            continue;
        }
        if (r.kind != "clean" || r.status != "done" || r.method != "trash" || restored.count(r.id)) continue;
        const std::string_view key = keyOf(*r.trashedTo);
        const bool latest = locations.insert(key).second;
        if (latest && !ended.count(key)) candidates.push_back(&r);
    }
    std::reverse(candidates.begin(), candidates.end());

    std::unordered_map<std::string, size_t> folderIndex;
    out->items.reserve(candidates.size());
    for (size_t i = 0; i < candidates.size(); ++i) {
        const AuditRecord* r = candidates[i];
        const std::string& to = *r->trashedTo;
        const auto slash = to.rfind('/');
        std::string folder = slash == std::string::npos ? std::string() : to.substr(0, slash);
        auto [it, added] = folderIndex.try_emplace(std::move(folder), out->folders.size());
        if (added) {
            out->folders.push_back(it->first);
            out->byName.emplace_back();
        }
        std::string_view name = slash == std::string::npos ? std::string_view(to) : std::string_view(to).substr(slash + 1);
        out->byName[it->second].emplace(name, out->items.size());
        out->items.push_back({r, it->second, name});
    }
    return out;
}

// Decodes the lines of an open file from `offset` to its end. Whole lines go into `out` (empty lines are
// skipped; lines that do not decode, or are longer than a record can be, are skipped and counted in
// `damaged`); `end` becomes the offset just past the last line feed, `stop` the end of what was read, and
// `fragment` holds what follows the last line feed (`fragmentTooLong` when that is longer than a record
// can be). False when reading fails.
bool decodeFile(int fd, off_t offset, Chunk& out, size_t& end, size_t& stop, std::string& fragment,
                bool& fragmentTooLong, std::uint64_t& damaged) {
    // A line that does not read and is followed by the mark of a cut line (see AuditLog::append) is what a
    // writer stopped midway left behind, not damage.
    bool lastBroken = false;
    BoundedLineReader::Result read =
        BoundedLineReader(AuditLog::lineLimit).read(fd, static_cast<std::uint64_t>(offset), [&](std::string_view line) {
            if (line.empty()) return;
            if (auto r = AuditRecord::fromJsonLine(line)) {
                const bool mark = r->kind == AuditLog::cutMarkKind; // the log's own, not a record for its readers
                if (mark && lastBroken && damaged > 0) --damaged;
                lastBroken = false;
                if (!mark) out.push_back(std::move(*r));
            } else {
                ++damaged;
                lastBroken = true;
            }
        });
    if (!read.ok) return false;
    damaged += read.overlong;
    end = static_cast<size_t>(read.end);
    stop = static_cast<size_t>(read.stop);
    fragment = std::move(read.tail);
    fragmentTooLong = read.tailTooLong;
    return true;
}

// The decoded file, kept while the file stays the same.
struct CachedLog {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};
    size_t consumed = 0;     // bytes up to and including the last line feed; 0: decode from the start
    std::uint64_t settledDamaged = 0; // lines up to `consumed` that are not records
    std::string fingerprint; // the bytes just before `consumed`, to notice a rewritten file
    std::string head;        // the file's first bytes and the bytes around the middle of `consumed`:
    std::string middle;      // a file rewritten with the same end is told apart by them
    std::optional<timespec> born; // the file's birth, where the file system tells it
    Snapshot snapshot;
    std::shared_ptr<const Candidates> candidates; // derived lazily
};

std::mutex cacheLock;
std::list<std::pair<std::string, CachedLog>> cache; // most recently used first
constexpr size_t cacheLimit = 4;
constexpr size_t fingerprintLength = 64;
constexpr size_t chunkLimit = 32;

std::optional<CachedLog> cached(const std::string& url) {
    std::lock_guard g(cacheLock);
    for (auto it = cache.begin(); it != cache.end(); ++it)
        if (it->first == url) {
            cache.splice(cache.begin(), cache, it);
            return it->second;
        }
    return std::nullopt;
}

void remember(const std::string& url, CachedLog entry) {
    std::lock_guard g(cacheLock);
    cache.remove_if([&](const auto& e) { return e.first == url; });
    cache.emplace_front(url, std::move(entry));
    while (cache.size() > cacheLimit) cache.pop_back();
}

void forget(const std::string& url) {
    std::lock_guard g(cacheLock);
    cache.remove_if([&](const auto& e) { return e.first == url; });
}

void rememberCandidates(const std::string& url, const Snapshot& snap, std::shared_ptr<const Candidates> candidates) {
    std::lock_guard g(cacheLock);
    for (auto& [key, entry] : cache)
        if (key == url && entry.snapshot.chunks == snap.chunks && entry.snapshot.fragment == snap.fragment)
            entry.candidates = std::move(candidates);
}

// `length` bytes of the file from `at`; fewer when the file ends before.
std::string samplesAt(int fd, off_t at, size_t length) {
    std::string out(length, '\0');
    const ssize_t n = ::pread(fd, out.data(), out.size(), at);
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return out;
}

// The file's birth time, where the file system keeps one: a file that reuses a removed one's inode number
// is born later.
std::optional<timespec> birthOf(int fd) {
    struct statx sx {};
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_BTIME, &sx) != 0 || !(sx.stx_mask & STATX_BTIME)) return std::nullopt;
    return timespec{static_cast<time_t>(sx.stx_btime.tv_sec), static_cast<long>(sx.stx_btime.tv_nsec)};
}

bool sameBirth(const std::optional<timespec>& a, const std::optional<timespec>& b) {
    if (!a || !b) return !a && !b;
    return a->tv_sec == b->tv_sec && a->tv_nsec == b->tv_nsec;
}

// The record of a last line without line feed, if it reads; counts it in `damaged` when it does not.
ChunkPtr decodeFragment(const std::string& fragment, bool tooLong, std::uint64_t& damaged) {
    if (tooLong) {
        ++damaged;
        return nullptr;
    }
    if (fragment.empty()) return nullptr;
    // A last line that does not read was cut short (or is being written): the next write ends it with a
    // mark, and then it is not damage either.
    auto last = AuditRecord::fromJsonLine(fragment);
    if (!last) return nullptr;
    return std::make_shared<const Chunk>(Chunk{std::move(*last)});
}

// Every record of the file, decoded without keeping anything.
std::vector<AuditRecord> decodeWhole(const std::string& url) {
    std::vector<AuditRecord> out;
    SafeFile::Opened file = SafeFile::open(url, SafeFile::unlimited);
    if (!file) return out;
    size_t end = 0, stop = 0;
    std::string fragment;
    bool fragmentTooLong = false;
    std::uint64_t damaged = 0;
    if (!decodeFile(file.fd.get(), 0, out, end, stop, fragment, fragmentTooLong, damaged)) return {};
    if (ChunkPtr last = decodeFragment(fragment, fragmentTooLong, damaged)) out.push_back(last->front());
    return out;
}

// The file's records, from the cache when the file is unchanged; decodes only what was appended when it
// grew. No records when the file cannot be read.
CachedLog load(const std::string& url) {
    // Read only as a regular file: a FIFO or a device in the log's place would hang or flood the reader.
    SafeFile::Opened file = SafeFile::open(url, SafeFile::unlimited);
    if (!file) {
        forget(url);
        return {};
    }
    const int fd = file.fd.get();
    const struct stat& st = file.status;
    auto old = cached(url);
    const std::optional<timespec> born = birthOf(fd);
    const bool sameFile = old && old->device == st.st_dev && old->inode == st.st_ino && sameBirth(old->born, born);
    if (sameFile && old->size == st.st_size && sameTime(old->modified, st.st_mtim) && sameTime(old->changed, st.st_ctim))
        return *old;

    // Go on from the end of the cached part when the file only grew after it.
    size_t start = 0;
    if (sameFile && old->consumed > 0 && static_cast<off_t>(old->consumed) <= st.st_size) {
        std::string check(old->fingerprint.size(), '\0');
        off_t at = static_cast<off_t>(old->consumed - old->fingerprint.size());
        if (::pread(fd, check.data(), check.size(), at) == static_cast<ssize_t>(check.size()) && check == old->fingerprint)
            start = old->consumed;
        if (start > 0 && (samplesAt(fd, 0, old->head.size()) != old->head ||
                          samplesAt(fd, static_cast<off_t>(old->consumed / 2), old->middle.size()) != old->middle))
            start = 0; // rewritten before its end: read anew
    }
    auto chunk = std::make_shared<Chunk>();
    size_t consumed = 0, stop = 0;
    std::string fragment;
    bool fragmentTooLong = false;
    std::uint64_t damaged = start > 0 ? old->settledDamaged : 0;
    if (!decodeFile(fd, static_cast<off_t>(start), *chunk, consumed, stop, fragment, fragmentTooLong, damaged)) {
        forget(url);
        return {};
    }

    CachedLog entry;
    entry.device = st.st_dev;
    entry.inode = st.st_ino;
    entry.born = born;
    entry.modified = st.st_mtim;
    entry.changed = st.st_ctim;
    entry.size = static_cast<off_t>(stop);
    entry.settledDamaged = damaged;
    if (start > 0) entry.snapshot.chunks = old->snapshot.chunks;
    if (!chunk->empty()) entry.snapshot.chunks.push_back(chunk);
    if (entry.snapshot.chunks.size() > chunkLimit) { // many small appends: make it one chunk again
        auto merged = std::make_shared<Chunk>();
        merged->reserve(entry.snapshot.size());
        for (const auto& c : entry.snapshot.chunks) merged->insert(merged->end(), c->begin(), c->end());
        entry.snapshot.chunks = {merged};
    }

    // Remember the bytes before the end of the last whole line (they may reach back into the part
    // decoded before); without them the next change is decoded from the start.
    const size_t from = consumed >= fingerprintLength ? consumed - fingerprintLength : 0;
    std::string fingerprint(consumed - from, '\0');
    if (!fingerprint.empty() &&
        ::pread(fd, fingerprint.data(), fingerprint.size(), static_cast<off_t>(from)) == static_cast<ssize_t>(fingerprint.size())) {
        entry.consumed = consumed;
        entry.fingerprint = std::move(fingerprint);
        entry.head = samplesAt(fd, 0, std::min(consumed, fingerprintLength));
        entry.middle = samplesAt(fd, static_cast<off_t>(consumed / 2), std::min(consumed - consumed / 2, fingerprintLength));
    }

    // A last line without its line feed still counts, but stays out of the part decoded for good.
    entry.snapshot.fragment = decodeFragment(fragment, fragmentTooLong, damaged);
    entry.snapshot.damaged = damaged;
    remember(url, entry);
    return entry;
}

} // namespace

AuditLog::AuditLog(std::string url, Clock now)
    : url_(std::move(url)), now_(now ? std::move(now) : Clock(&UtcDate::now)) {}

std::shared_ptr<AuditLog> AuditLog::standard() { return std::make_shared<AuditLog>(UserFolders::dataFile("audit.jsonl")); }

namespace {

// What ends a last line cut short: a line feed, then a record of its own that says so.
std::string cutMarkLine() {
    AuditRecord mark;
    mark.id = Uuid::random();
    mark.batch = mark.id;
    mark.date = std::floor(UtcDate::now());
    mark.kind = std::string(AuditLog::cutMarkKind);
    mark.method = "none";
    mark.status = "done";
    mark.error = "The line before this one was cut short when its writer stopped.";
    return "\n" + mark.toJsonLine().value_or("") + "\n";
}

} // namespace

void AuditLog::endCutLine() {
    std::lock_guard g(lock_);
    UniqueFd fd(::open(url_.c_str(), O_RDWR | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    struct stat st;
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    // Writers take turns here: a last line without line feed seen now is no write in progress.
    while (::flock(fd.get(), LOCK_EX) != 0 && errno == EINTR) {
    }
    char last = '\n';
    if (::fstat(fd.get(), &st) != 0 || st.st_size == 0 || ::pread(fd.get(), &last, 1, st.st_size - 1) != 1 || last == '\n')
        return;
    const std::string mark = cutMarkLine();
    size_t done = 0;
    while (done < mark.size()) {
        const ssize_t n = ::write(fd.get(), mark.data() + done, mark.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
    ::fdatasync(fd.get());
}

ActionResult AuditLog::append(const std::vector<AuditRecord>& batch, bool durable,
                              std::vector<size_t>* leftOutAt) {
    if (leftOutAt) leftOutAt->clear();
    if (batch.empty()) return ActionResult::done();
    // Every record counts as not written until the whole buffer is.
    auto allLeftOut = [&] {
        if (!leftOutAt) return;
        leftOutAt->resize(batch.size());
        for (size_t i = 0; i < batch.size(); ++i) (*leftOutAt)[i] = i;
    };
    std::lock_guard g(lock_);

    const std::string folder(PathText::parentOf(url_));
    if (folder == UserFolders::dataFolder()) {
        UserFolders::ensureDataFolder();
    } else if (!folder.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
    }

    std::string buffer;
    buffer.reserve(batch.size() * 384);
    size_t leftOut = 0;
    for (size_t i = 0; i < batch.size(); ++i) {
        if (batch[i].appendJsonLine(buffer)) {
            buffer += '\n';
        } else {
            ++leftOut;
            if (leftOutAt) leftOutAt->push_back(i);
        }
    }
    std::optional<std::string> failure;
    if (leftOut > 0)
        failure = std::to_string(leftOut) + " of " + std::to_string(batch.size()) +
                  " records name a path that is not valid UTF-8 and were left out of " + url_;
    if (buffer.empty()) return failure ? ActionResult::failed(*failure) : ActionResult::done();

    // Never through a link, never waiting on a FIFO: only a regular file takes the batch.
    UniqueFd fd(::open(url_.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644));
    if (!fd) {
        const int error = errno;
        allLeftOut();
        return ActionResult::failed("cannot open the audit log " + url_ + ": " + std::strerror(error));
    }
    struct stat st;
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        allLeftOut();
        return ActionResult::failed("the audit log " + url_ + " is not a regular file");
    }
    // An earlier write that failed midway leaves a last line without line feed: end it, so this batch's
    // first line stays readable. Our writers take turns here, so none mistakes another's write in
    // progress for such a line; a writer that does not take turns still lands its batch whole.
    while (::flock(fd.get(), LOCK_EX) != 0 && errno == EINTR) {
    }
    if (::fstat(fd.get(), &st) == 0 && st.st_size > 0) {
        char last = '\n';
        if (::pread(fd.get(), &last, 1, st.st_size - 1) == 1 && last != '\n') buffer.insert(0, cutMarkLine());
    }
    size_t done = 0;
    while (done < buffer.size()) {
        ssize_t n = ::write(fd.get(), buffer.data() + done, buffer.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const std::string why = n < 0 ? std::strerror(errno) : "nothing written";
            allLeftOut();
            return ActionResult::failed("writing the audit log " + url_ + " failed (" + why + "): " +
                                        std::to_string(done) + " of " + std::to_string(buffer.size()) + " bytes written");
        }
        done += static_cast<size_t>(n);
    }
    while (durable && ::fdatasync(fd.get()) != 0) {
        if (errno == EINTR) continue;
        if (errno == EINVAL || errno == EROFS) break; // a file that cannot be synchronised: written is all there is
        const int error = errno;
        allLeftOut();
        return ActionResult::failed("the audit log " + url_ + " could not be written to disk: " + std::strerror(error));
    }
    return failure ? ActionResult::failed(*failure) : ActionResult::done();
}

std::vector<AuditRecord> AuditLog::pendingIntents() {
    std::unordered_set<Uuid, UuidHash> completed;
    std::vector<AuditRecord> intents;
    forEachRecord([&](const AuditRecord& r) {
        if (r.intent) completed.insert(*r.intent);
        if (r.kind == "intent") intents.push_back(r);
    });
    std::erase_if(intents, [&](const AuditRecord& r) { return completed.count(r.id) > 0; });
    return intents;
}

std::string AuditLog::runsFolder() const { return url_ + ".runs"; }

namespace {

// The lock file of one run inside the runs folder, opened (and created when `create`) without following a link.
UniqueFd openRunLock(const std::string& folder, const Uuid& batch, bool create) {
    if (create) ::mkdir(folder.c_str(), 0700);
    const std::string path = folder + "/" + batch.toString();
    return UniqueFd(::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | (create ? O_CREAT : 0), 0600));
}

bool lockedNow(int fd, int how) {
    for (;;) {
        if (::flock(fd, how | LOCK_NB) == 0) return true;
        if (errno != EINTR) return false;
    }
}

} // namespace

AuditLog::RunHold AuditLog::holdRun(const Uuid& batch) {
    RunHold hold;
    hold.fd = std::make_shared<UniqueFd>(openRunLock(runsFolder(), batch, true));
    if (!*hold.fd || !lockedNow(hold.fd->get(), LOCK_EX)) hold.fd->reset();
    hold.path = runsFolder() + "/" + batch.toString();
    return hold;
}

void AuditLog::RunHold::release() {
    if (!fd || !*fd) return;
    ::unlink(path.c_str()); // while still held: nobody takes a lock on a file that is about to go
    fd->reset();
}

bool AuditLog::runIsLive(const Uuid& batch) {
    UniqueFd fd = openRunLock(runsFolder(), batch, false);
    if (!fd) return false;
    // The lock is held for as long as the run's process lives: taking it means nobody runs that batch.
    if (!lockedNow(fd.get(), LOCK_EX)) return errno == EWOULDBLOCK;
    ::unlink((runsFolder() + "/" + batch.toString()).c_str());
    return false;
}

UniqueFd AuditLog::settling() {
    ::mkdir(runsFolder().c_str(), 0700);
    UniqueFd fd(::open((runsFolder() + "/settling").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600));
    if (fd && !lockedNow(fd.get(), LOCK_EX)) fd.reset();
    return fd;
}

std::vector<AuditRecord> AuditLog::records() {
    std::lock_guard g(lock_);
    // A log nobody reads repeatedly is decoded straight into the answer; one that restorable() or
    // forEachRecord() keeps decoded is brought up to date and copied.
    if (!cached(url_)) return decodeWhole(url_);
    const Snapshot snap = load(url_).snapshot;
    std::vector<AuditRecord> out;
    out.reserve(snap.size());
    snap.forEach([&](const AuditRecord& r) { out.push_back(r); });
    return out;
}

std::uint64_t AuditLog::damagedLines() {
    std::lock_guard g(lock_);
    return load(url_).snapshot.damaged;
}

void AuditLog::forEachRecord(const std::function<void(const AuditRecord&)>& visit) {
    Snapshot snap;
    {
        std::lock_guard g(lock_);
        snap = load(url_).snapshot;
    }
    snap.forEach(visit);
}

std::vector<AuditRecord> AuditLog::restorable(std::optional<Uuid> batch) {
    CachedLog entry;
    {
        std::lock_guard g(lock_);
        entry = load(url_);
    }
    auto candidates = entry.candidates;
    if (!candidates) {
        candidates = deriveCandidates(entry.snapshot);
        rememberCandidates(url_, entry.snapshot, candidates);
    }

    // The Trash is examined outside the lock, folder by folder: its listing first, then only the items
    // found there (each examined through the folder opened once, which is what a lookup of its path does).
    std::vector<size_t> present; // indices into candidates->items
    for (size_t f = 0; f < candidates->folders.size(); ++f) {
        const auto& named = candidates->byName[f];
        const auto names = TrashListing::namesIn(candidates->folders[f], now_);
        if (!names) { // not listable: every item there is examined alone
            for (const auto& [name, i] : named) present.push_back(i);
            continue;
        }
        if (names->size() < named.size()) {
            for (const auto& name : *names)
                if (auto it = named.find(name); it != named.end()) present.push_back(it->second);
        } else {
            for (const auto& [name, i] : named)
                if (names->contains(name)) present.push_back(i);
        }
    }
    std::sort(present.begin(), present.end()); // file order

    std::vector<AuditRecord> out;
    TrashListing trash(candidates->folders, now_);
    for (const size_t i : present) {
        const auto& item = candidates->items[i];
        const AuditRecord& r = *item.record;
        if (batch && r.batch != *batch) continue;
        if (trash.holds(r, item.folder, item.name)) out.push_back(r);
    }
    return out;
}

std::optional<std::uint64_t> AuditLog::inode(const std::string& path) {
    struct stat st;
    if (path.find('\0') != std::string::npos || ::lstat(path.c_str(), &st) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(st.st_ino);
}

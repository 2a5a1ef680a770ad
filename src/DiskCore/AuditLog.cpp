#include "AuditLog.h"

#include "Trash.h"
#include "UserFolders.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <list>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

namespace {

struct UuidHash {
    size_t operator()(const Uuid& u) const {
        std::uint64_t a = 0, b = 0;
        std::memcpy(&a, u.bytes.data(), 8);
        std::memcpy(&b, u.bytes.data() + 8, 8);
        return static_cast<size_t>(a ^ (b * 0x9E3779B97F4A7C15ull));
    }
};

std::string parentOf(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Decodes complete lines of `text` from `from` on into `out`; returns the offset just past the last
// line feed. Empty lines and lines that do not decode are skipped.
size_t decodeLines(const std::string& text, size_t from, std::vector<AuditRecord>& out) {
    size_t pos = from;
    for (;;) {
        size_t eol = text.find('\n', pos);
        if (eol == std::string::npos) return pos;
        if (eol > pos)
            if (auto r = AuditRecord::fromJsonLine(std::string_view(text.data() + pos, eol - pos))) out.push_back(std::move(*r));
        pos = eol + 1;
    }
}

// What restorable() derives from the records alone: the candidates that are not restored and are the
// latest for their Trash location, in file order (indexes into the records).
using Candidates = std::vector<size_t>;

std::shared_ptr<const Candidates> latestCandidates(const std::vector<AuditRecord>& records) {
    std::unordered_set<Uuid, UuidHash> restored;
    for (const auto& r : records)
        if (r.restoredRecord) restored.insert(*r.restoredRecord);
    std::vector<size_t> candidates;
    for (size_t i = 0; i < records.size(); ++i) {
        const auto& r = records[i];
        if (r.kind == "clean" && r.status == "done" && r.method == "trash" && r.trashedTo && !restored.count(r.id))
            candidates.push_back(i);
    }
    // The latest candidate per Trash location, compared without letter case.
    std::unordered_map<std::string, size_t> latest;
    latest.reserve(candidates.size());
    for (size_t i : candidates) {
        std::string key = *records[i].trashedTo;
        for (char& c : key)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        latest[std::move(key)] = i;
    }
    auto out = std::make_shared<Candidates>();
    for (size_t i : candidates) {
        std::string key = *records[i].trashedTo;
        for (char& c : key)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (latest[key] == i) out->push_back(i);
    }
    return out;
}

// The decoded log, kept per file while the file stays the same; an append-only log that has grown is
// decoded from where the cached part ended.
struct CachedLog {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};
    size_t consumed = 0;      // bytes up to and including the last line feed
    std::string fingerprint;  // the bytes just before `consumed`, to notice a rewritten file
    std::shared_ptr<const std::vector<AuditRecord>> complete; // records of the lines before `consumed`
    std::shared_ptr<const std::vector<AuditRecord>> all;      // plus a last line without line feed
    std::shared_ptr<const Candidates> candidates;             // derived lazily from `all`
};

std::mutex cacheLock;
std::list<std::pair<std::string, CachedLog>> cache; // most recently used first
constexpr size_t cacheLimit = 4;
constexpr size_t fingerprintLength = 64;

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
    for (auto it = cache.begin(); it != cache.end(); ++it)
        if (it->first == url) {
            cache.erase(it);
            break;
        }
    cache.emplace_front(url, std::move(entry));
    while (cache.size() > cacheLimit) cache.pop_back();
}

void forget(const std::string& url) {
    std::lock_guard g(cacheLock);
    cache.remove_if([&](const auto& e) { return e.first == url; });
}

bool sameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

bool readAt(int fd, off_t offset, std::string& out) {
    char buf[1 << 16];
    for (;;) {
        ssize_t n = ::pread(fd, buf, sizeof buf, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        out.append(buf, static_cast<size_t>(n));
        offset += n;
    }
}

// The decoded file, from the cache when it is unchanged. Empty when the file cannot be read.
CachedLog load(const std::string& url) {
    int fd = ::open(url.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        forget(url);
        CachedLog none;
        none.all = std::make_shared<const std::vector<AuditRecord>>();
        return none;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        forget(url);
        CachedLog none;
        none.all = std::make_shared<const std::vector<AuditRecord>>();
        return none;
    }
    auto old = cached(url);
    const bool sameFile = old && old->device == st.st_dev && old->inode == st.st_ino;
    if (sameFile && old->size == st.st_size && sameTime(old->modified, st.st_mtim) && sameTime(old->changed, st.st_ctim)) {
        ::close(fd);
        return *old;
    }

    // Decode from the end of the cached part when the file only grew after it.
    size_t start = 0;
    if (sameFile && old->consumed > 0 && static_cast<off_t>(old->consumed) <= st.st_size) {
        std::string check;
        check.resize(old->fingerprint.size());
        off_t at = static_cast<off_t>(old->consumed - old->fingerprint.size());
        ssize_t n = ::pread(fd, check.data(), check.size(), at);
        if (n == static_cast<ssize_t>(check.size()) && check == old->fingerprint) start = old->consumed;
    }
    std::string text;
    if (!readAt(fd, static_cast<off_t>(start), text)) {
        ::close(fd);
        forget(url);
        CachedLog none;
        none.all = std::make_shared<const std::vector<AuditRecord>>();
        return none;
    }
    CachedLog entry;
    entry.device = st.st_dev;
    entry.inode = st.st_ino;
    entry.modified = st.st_mtim;
    entry.changed = st.st_ctim;
    entry.size = static_cast<off_t>(start + text.size());
    auto complete = std::make_shared<std::vector<AuditRecord>>();
    if (start > 0) {
        complete->reserve(old->complete->size() + text.size() / 256);
        *complete = *old->complete;
    }
    const size_t tail = decodeLines(text, 0, *complete);
    entry.complete = complete;

    // Remember the bytes before the end of the last whole line (they may reach back into the part
    // decoded before); without them the next read starts from the beginning.
    const size_t consumed = start + tail;
    const size_t from = consumed >= fingerprintLength ? consumed - fingerprintLength : 0;
    std::string fingerprint(consumed - from, '\0');
    if (!fingerprint.empty() &&
        ::pread(fd, fingerprint.data(), fingerprint.size(), static_cast<off_t>(from)) == static_cast<ssize_t>(fingerprint.size())) {
        entry.consumed = consumed;
        entry.fingerprint = std::move(fingerprint);
    }
    ::close(fd);

    // A last line without its line feed still counts, but stays out of the part decoded for good.
    std::optional<AuditRecord> lastRecord;
    if (tail < text.size()) lastRecord = AuditRecord::fromJsonLine(std::string_view(text.data() + tail, text.size() - tail));
    if (lastRecord) {
        auto all = std::make_shared<std::vector<AuditRecord>>(*complete);
        all->push_back(std::move(*lastRecord));
        entry.all = all;
    } else {
        entry.all = complete;
    }
    remember(url, entry);
    return entry;
}

void setCandidates(const std::string& url, const CachedLog& entry, std::shared_ptr<const Candidates> candidates) {
    std::lock_guard g(cacheLock);
    for (auto& e : cache)
        if (e.first == url && e.second.all == entry.all) e.second.candidates = std::move(candidates);
}

} // namespace

AuditLog::AuditLog(std::string url) : url_(std::move(url)) {}

std::shared_ptr<AuditLog> AuditLog::standard() { return std::make_shared<AuditLog>(UserFolders::dataFile("audit.jsonl")); }

void AuditLog::append(const std::vector<AuditRecord>& batch) {
    if (batch.empty()) return;
    std::lock_guard g(lock_);

    const std::string folder = parentOf(url_);
    if (folder == UserFolders::dataFolder()) {
        UserFolders::ensureDataFolder();
    } else if (!folder.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
    }

    std::string buffer;
    for (const auto& record : batch) {
        if (auto line = record.toJsonLine()) {
            buffer += *line;
            buffer += '\n';
        } else {
            std::fprintf(stderr, "Tindlewick: audit record %s for a path that is not valid UTF-8 was left out of %s\n",
                         record.id.toString().c_str(), url_.c_str());
        }
    }
    if (buffer.empty()) return;

    int fd = ::open(url_.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::fprintf(stderr, "Tindlewick: cannot open the audit log %s: %s; a batch of %zu records is lost\n",
                     url_.c_str(), std::strerror(errno), batch.size());
        return;
    }
    // An earlier write that failed midway leaves a last line without line feed: end it, so this batch's
    // first line stays readable. Our writers take turns here, so none mistakes another's write in
    // progress for such a line; a writer that does not take turns still lands its batch whole.
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    struct stat st;
    if (::fstat(fd, &st) == 0 && st.st_size > 0) {
        char last = '\n';
        if (::pread(fd, &last, 1, st.st_size - 1) == 1 && last != '\n') buffer.insert(buffer.begin(), '\n');
    }
    size_t done = 0;
    while (done < buffer.size()) {
        ssize_t n = ::write(fd, buffer.data() + done, buffer.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            std::fprintf(stderr, "Tindlewick: writing the audit log %s failed: %s; %zu of %zu bytes written\n",
                         url_.c_str(), n < 0 ? std::strerror(errno) : "nothing written", done, buffer.size());
            break;
        }
        done += static_cast<size_t>(n);
    }
    ::close(fd);
}

std::shared_ptr<const std::vector<AuditRecord>> AuditLog::sharedRecords() {
    std::lock_guard g(lock_);
    return load(url_).all;
}

std::vector<AuditRecord> AuditLog::records() { return *sharedRecords(); }

std::vector<AuditRecord> AuditLog::restorable(std::optional<Uuid> batch) {
    CachedLog entry;
    {
        std::lock_guard g(lock_);
        entry = load(url_);
    }
    const auto& records = *entry.all;
    auto candidates = entry.candidates;
    if (!candidates) {
        candidates = latestCandidates(records);
        setCandidates(url_, entry, candidates);
    }

    // The Trash is examined outside the lock.
    std::vector<AuditRecord> out;
    for (size_t i : *candidates) {
        const auto& r = records[i];
        if (batch && r.batch != *batch) continue;
        struct stat st;
        if (::lstat(r.trashedTo->c_str(), &st) != 0) continue;
        if (r.trashedInode && static_cast<std::uint64_t>(st.st_ino) != *r.trashedInode) continue;
        // Inode numbers are reused: the Trash's own record of the item must name the same original.
        if (!Trash::infoNames(*r.trashedTo, r.path)) continue;
        out.push_back(r);
    }
    return out;
}

std::optional<std::uint64_t> AuditLog::inode(const std::string& path) {
    struct stat st;
    if (path.find('\0') != std::string::npos || ::lstat(path.c_str(), &st) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(st.st_ino);
}

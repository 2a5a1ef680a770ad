// The duplicate finder of Suggester: equal sizes from the index, then a hash of each file's two ends,
// then a hash of whole files. Hashing runs on several threads (whole files only when the home folder's
// disk does not spin); results are gathered in the order a single thread would produce them. What is
// kept per candidate is small (no paths, no full records): paths are put together from a compact folder
// table when a file is opened, and only the files of the groups found are read back as whole records.
#include "analysis/Suggester.h"
#include "platform/UserFolders.h"

#include "index/Index.h"
#include "platform/ReadOnlyOpen.h"
#include "util/AsciiText.h"
#include "util/Sha256.h"
#include "util/UniqueFd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fstream>
#include <limits>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <unordered_map>

namespace {

constexpr size_t endBytes = 65'536;          // hashed at each end of a file in the partial pass
constexpr size_t chunkBytes = 262'144;       // read size of the whole-file pass (a buffer per thread: reads
                                             // larger than this hash no faster from the page cache or an SSD)

// Opens a candidate for reading without changing it and without getting stuck: the path may hold
// something else than at scan time. Never follows a final link, never blocks on a FIFO or device, does
// not update the access time where the system allows that (ReadOnlyOpen, which also reaches paths
// beyond the system's length limit), and only accepts a regular file.
UniqueFd openForHashing(const std::string& path) {
    UniqueFd fd = ReadOnlyOpen::open(path, O_NOFOLLOW | O_NONBLOCK);
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    return fd;
}

// Reads up to `length` bytes at `offset`, stopping early only at the end of the file; -1 on failure.
ssize_t readAt(int fd, char* into, size_t length, off_t offset) {
    size_t got = 0;
    while (got < length) {
        const ssize_t n = ::pread(fd, into + got, length - got, offset + static_cast<off_t>(got));
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(got);
}

// The digest of a file's first 64 KiB and, for files above 128 KiB, of its last 64 KiB after them.
// Nothing when the file cannot be opened or its start not read.
// The device and inode of the file read, so two links of one file are known as one.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

std::optional<Sha256::Digest> endsDigest(const std::string& path, uint64_t logicalSize, std::vector<char>& buffer,
                                         FileIdentity& identity) {
    const UniqueFd fd = openForHashing(path);
    if (!fd) return std::nullopt;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return std::nullopt;
    identity = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    Sha256 hash;
    const ssize_t head = readAt(fd.get(), buffer.data(), endBytes, 0);
    if (head <= 0) return std::nullopt;
    hash.update(buffer.data(), static_cast<size_t>(head));
    if (logicalSize > 2 * endBytes) {
        const ssize_t tail = readAt(fd.get(), buffer.data(), endBytes, static_cast<off_t>(logicalSize - endBytes));
        if (tail > 0) hash.update(buffer.data(), static_cast<size_t>(tail));
    }
    return hash.finish();
}

// The digest of the whole file in 1 MiB reads; nothing when it cannot be opened or a read fails.
std::optional<Sha256::Digest> wholeDigest(const std::string& path, std::vector<char>& buffer) {
    const UniqueFd fd = openForHashing(path);
    if (!fd) return std::nullopt;
    ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    Sha256 hash;
    off_t offset = 0;
    for (;;) {
        const ssize_t n = readAt(fd.get(), buffer.data(), chunkBytes, offset);
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        hash.update(buffer.data(), static_cast<size_t>(n));
        offset += n;
    }
    return hash.finish();
}

// Whether the disk holding `folder` says it spins. Reading several large files at once there makes the
// head jump between them; small reads gain from being queued together either way.
bool onSpinningDisk(const std::string& folder) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || major(st.st_dev) == 0) return false;
    const std::string dev =
        "/sys/dev/block/" + std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev));
    for (const char* queue : {"/queue/rotational", "/../queue/rotational"}) {  // a disk, or a partition of one
        std::ifstream in(dev + queue);
        char flag = 0;
        if (in >> flag) return flag == '1';
    }
    return false;
}

size_t processorThreads() {
    const unsigned cpus = std::thread::hardware_concurrency();
    return std::clamp<size_t>(cpus == 0 ? 1 : cpus, 1, 16);
}

// Runs work(i) for i in 0..<count, up to `threads` at once, and announce(k) on the calling thread for
// every k with (k + 1) a multiple of `every`, in order, once items 0..<k are done (announce(0) before
// any work starts). With one thread this is exactly the plain loop: announce(k) if due, then work(k).
// Each thread reads into a buffer of its own of `bufferBytes`.
template <typename Work, typename Announce>
void runInOrder(size_t count, size_t threads, size_t every, size_t bufferBytes, Work work, Announce announce) {
    auto due = [every](size_t k) { return (k + 1) % every == 0; };
    if (threads <= 1 || count <= 1) {
        std::vector<char> buffer(bufferBytes);
        for (size_t i = 0; i < count; ++i) {
            if (due(i)) announce(i);
            work(i, buffer);
        }
        return;
    }
    if (due(0)) announce(0);
    std::atomic<size_t> next{0};
    std::atomic<bool> stop{false};
    std::unique_ptr<std::atomic<bool>[]> done(new std::atomic<bool>[count]);
    for (size_t i = 0; i < count; ++i) done[i] = false;
    std::atomic<size_t> waitingFor{count};  // the item the calling thread sleeps on; `count` when awake
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::thread> pool;
    struct Joiner {
        std::vector<std::thread>& pool;
        std::atomic<bool>& stop;
        ~Joiner() {  // left early by an exception: finish the items in hand, start no more
            stop = true;
            for (auto& t : pool) t.join();
        }
    } joiner{pool, stop};
    for (size_t t = 0; t < std::min(threads, count); ++t) {
        pool.emplace_back([&] {
            std::vector<char> buffer(bufferBytes);
            for (;;) {
                const size_t i = next.fetch_add(1);
                if (i >= count || stop) return;
                work(i, buffer);
                done[i] = true;
                if (waitingFor == i) {
                    std::lock_guard<std::mutex> g(m);
                    cv.notify_one();
                }
            }
        });
    }
    size_t prefix = 0;  // items 0..<prefix are done
    for (size_t k = every - 1; k < count; k += every) {
        if (k == 0) continue;
        while (prefix < k) {
            if (done[prefix]) {
                ++prefix;
                continue;
            }
            std::unique_lock<std::mutex> g(m);
            waitingFor = prefix;
            cv.wait(g, [&] { return done[prefix].load(); });
            waitingFor = count;
        }
        announce(k);
    }
    for (auto& t : pool) t.join();  // every item runs; only an exception from announce stops early
    pool.clear();
}

// The index's folders, compactly: parent position and name (in one arena) in id order, and each
// folder's standing towards the home folder, decided once per folder: outside it, the user's own content
// (the home folder or below it with no part that fails the user-content test), or below such a part.
class FolderTable {
public:
    enum class Standing : uint8_t { unknown, outside, content, excluded };
    static constexpr uint32_t none = UINT32_MAX;

    FolderTable(const Index& index, std::string home, std::optional<int64_t> homeID)
        : home_(std::move(home)), homeID_(homeID) {
        std::vector<int64_t> parents;
        index.forEachFolder([&](int64_t id, std::optional<int64_t> parent, std::string_view name) {
            folders_.push_back({id, none, names_.size(), static_cast<uint32_t>(name.size()), Standing::unknown});
            parents.push_back(parent.value_or(-1));
            names_.append(name);
        });
        for (size_t i = 0; i < folders_.size(); ++i)
            if (parents[i] >= 0) folders_[i].parent = find(parents[i]).value_or(none);
    }

    // The position of folder `id`, or nothing.
    std::optional<uint32_t> find(int64_t id) const {
        auto it = std::lower_bound(folders_.begin(), folders_.end(), id,
                                   [](const Folder& f, int64_t key) { return f.id < key; });
        if (it == folders_.end() || it->id != id) return std::nullopt;
        return static_cast<uint32_t>(it - folders_.begin());
    }

    Standing standing(uint32_t at) {
        // Climb to a folder already decided (or the top), then decide the way down.
        std::vector<uint32_t> chain;
        for (uint32_t f = at; f != none && folders_[f].standing == Standing::unknown; f = folders_[f].parent) {
            if (chain.size() > folders_.size()) return Standing::outside;  // a parent cycle in a damaged file
            chain.push_back(f);
        }
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            Folder& f = folders_[*it];
            if (f.parent == none) {
                f.standing = topStanding(f);
                continue;
            }
            switch (folders_[f.parent].standing) {
            case Standing::content:
                f.standing = Suggester::isUserContent(name(f)) ? Standing::content : Standing::excluded;
                break;
            case Standing::excluded: f.standing = Standing::excluded; break;
            default: f.standing = homeID_ && f.id == *homeID_ ? Standing::content : Standing::outside;
            }
        }
        return folders_[at].standing;
    }

    // The folder's full path, the same as Index::path gives it.
    void path(uint32_t at, std::string& into) const {
        std::vector<uint32_t> chain;
        for (uint32_t f = at; f != none && chain.size() <= folders_.size(); f = folders_[f].parent) chain.push_back(f);
        into.clear();
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            const std::string_view part = name(folders_[*it]);
            if (it == chain.rbegin()) {
                if (part != "/" || chain.size() == 1) into.append(part);
                continue;
            }
            into += '/';
            into.append(part);
        }
    }

private:
    struct Folder {
        int64_t id;
        uint32_t parent;  // position of the parent, or none
        size_t nameAt;
        uint32_t nameLength;
        Standing standing;
    };

    std::string_view name(const Folder& f) const { return std::string_view(names_).substr(f.nameAt, f.nameLength); }

    // A folder without a parent row: the scanned root, whose name is its path (or a damaged row).
    Standing topStanding(const Folder& f) const {
        if (f.parent == none && homeID_ && f.id == *homeID_) return Standing::content;
        const std::string_view path = name(f);
        if (!UserFolders::isCleanableHome(home_)) return Standing::outside;
        if (path == home_) return Standing::content;
        if (UserFolders::isInsideHome(path, home_))
            return Suggester::isUserContent(path.substr(home_.size() + 1)) ? Standing::content : Standing::excluded;
        return Standing::outside;
    }

    std::string home_;
    std::optional<int64_t> homeID_;
    std::vector<Folder> folders_;
    std::string names_;
};

// What the search keeps of one candidate file: 24 bytes, as a large disk holds hundreds of thousands.
struct Candidate {
    int64_t id = 0;
    uint64_t size = 0;    // logical size
    uint32_t nameAt = 0;  // in a names arena, where each name ends with a NUL
    uint32_t folder = 0;  // position in the folder table
};

// The names of the candidates, each followed by a NUL, with positions that fit a Candidate. Kept in blocks
// of 64 KiB, so the arena grows without copying itself (a doubling string holds up to twice its text while
// it moves). A name is at most NAME_MAX bytes, so it always fits in one block.
class NameArena {
public:
    static constexpr size_t blockBytes = 65'536;

    // Where `name` (at most NAME_MAX bytes, no NUL) now starts; throws when the arena would outgrow its
    // positions: tens of millions of names, beyond what the candidates beside them leave room for.
    uint32_t add(std::string_view name) {
        if (blocks_.empty() || used_ + name.size() + 1 > blockBytes) {
            if (blocks_.size() >= (size_t{UINT32_MAX} + 1) / blockBytes) throw std::length_error("too many candidate names");
            blocks_.push_back(std::make_unique<char[]>(blockBytes));
            used_ = 0;
        }
        char* into = blocks_.back().get() + used_;
        std::memcpy(into, name.data(), name.size());
        into[name.size()] = '\0';
        const auto at = static_cast<uint32_t>((blocks_.size() - 1) * blockBytes + used_);
        used_ += name.size() + 1;
        return at;
    }
    const char* at(uint32_t position) const { return blocks_[position / blockBytes].get() + position % blockBytes; }
    void release() {
        std::vector<std::unique_ptr<char[]>>().swap(blocks_);
        used_ = 0;
    }

private:
    std::vector<std::unique_ptr<char[]>> blocks_;
    size_t used_ = 0;
};

// Gives a container's room back at once (assigning {} keeps its capacity).
template <typename T>
void release(T& container) {
    T().swap(container);
}

struct DigestHash {
    size_t operator()(const Sha256::Digest& d) const noexcept {
        size_t h;
        std::memcpy(&h, d.data(), sizeof h);
        return h;
    }
};

// What the partial pass keeps of a file's ends digest: its first eight bytes, never 0 (0: no digest). Two
// files that agree on them are read whole, where the whole digest tells them apart: a mere coincidence of
// these bytes costs a read, never a wrong group.
uint64_t endsKey(const std::optional<Sha256::Digest>& digest) {
    if (!digest) return 0;
    uint64_t key;
    std::memcpy(&key, digest->data(), sizeof key);
    return key == 0 ? 1 : key;
}

// Positions of `members` grouped by their ends key (those without one left out), keys in order of first
// appearance and members in their order.
std::vector<std::vector<size_t>> groupByKey(const std::vector<size_t>& members, const std::vector<uint64_t>& keys) {
    std::vector<std::vector<size_t>> groups;
    std::unordered_map<uint64_t, size_t> at;
    for (size_t i : members) {
        if (keys[i] == 0) continue;
        auto [it, added] = at.try_emplace(keys[i], groups.size());
        if (added) groups.emplace_back();
        groups[it->second].push_back(i);
    }
    return groups;
}

// Positions of `members` grouped by digest (those without one left out), keys in order of first
// appearance and members in their order.
std::vector<std::vector<size_t>> groupByDigest(const std::vector<size_t>& members,
                                               const std::vector<std::optional<Sha256::Digest>>& digests) {
    std::vector<std::vector<size_t>> groups;
    std::unordered_map<Sha256::Digest, size_t, DigestHash> at;
    for (size_t i : members) {
        if (!digests[i]) continue;
        auto [it, added] = at.try_emplace(*digests[i], groups.size());
        if (added) groups.emplace_back();
        groups[it->second].push_back(i);
    }
    return groups;
}

} // namespace

bool Suggester::isUserContent(std::string_view relative) {
    static constexpr std::array<std::string_view, 7> folders = {"Library", "node_modules", "Pods", "venv",
                                                               "DerivedData", "build",        "target"};
    static constexpr std::array<std::string_view, 8> suffixes = {".app",      ".photoslibrary", ".musiclibrary",
                                                                ".tvlibrary", ".framework",     ".bundle",
                                                                ".sparsebundle", ".xcodeproj"};
    size_t start = 0;
    while (start <= relative.size()) {
        size_t end = relative.find('/', start);
        if (end == std::string_view::npos) end = relative.size();
        const std::string_view part = relative.substr(start, end - start);
        start = end + 1;
        if (part.empty()) continue;
        if (part.front() == '.') return false;
        if (std::find(folders.begin(), folders.end(), part) != folders.end()) return false;
        const std::string lower = AsciiText::lowered(part);
        for (auto suffix : suffixes)
            if (lower.ends_with(suffix)) return false;
    }
    return true;
}

std::optional<std::string> Suggester::fullHash(const std::string& path) {
    std::vector<char> buffer(chunkBytes);
    if (auto d = wholeDigest(path, buffer)) return Sha256::hex(*d);
    return std::nullopt;
}

std::vector<DuplicateGroup> Suggester::duplicates(uint64_t minBytes, const ProgressFunction& progress) const {
    auto report = [&](const DuplicateStage& stage) {
        if (progress) progress(stage);
    };
    report(DuplicateStage::collecting());

    // Candidates of the home folder's own content: the folder's standing and the file's own name decide,
    // whichever link of a hard-linked file the index counted. Empty files are never read.
    // A home of "/" holds nothing of the user's own to compare.
    FolderTable folders(*index_, home_, UserFolders::isCleanableHome(home_) ? index_->resolve(home_) : std::nullopt);
    // A deque grows by blocks, without holding an old copy beside a new one.
    std::deque<Candidate> kept;
    NameArena names;
    index_->forEachRepeatedSizeFile(minBytes, [&](const EntryInfo& e) {
        if (e.logicalSize == 0 || !e.parentID || !Suggester::isUserContent(e.name)) return;
        if (e.name.size() > NAME_MAX || e.name.find_first_of(std::string_view("/\0", 2)) != std::string::npos) return;
        const std::optional<uint32_t> folder = folders.find(*e.parentID);
        if (!folder || folders.standing(*folder) != FolderTable::Standing::content) return;
        kept.push_back({e.id, e.logicalSize, names.add(e.name), *folder});
    });
    // Largest first; within a size, in index order. Then only sizes held by two or more kept files, size
    // set after size set.
    std::sort(kept.begin(), kept.end(), [](const Candidate& a, const Candidate& b) {
        return a.size != b.size ? a.size > b.size : a.id < b.id;
    });
    std::vector<size_t> sizeSetEnds;  // end position in `kept` of each size set
    {
        size_t to = 0;
        for (size_t begin = 0; begin < kept.size();) {
            size_t end = begin + 1;
            while (end < kept.size() && kept[end].size == kept[begin].size) ++end;
            if (end - begin >= 2) {
                to = static_cast<size_t>(std::move(kept.begin() + static_cast<ptrdiff_t>(begin),
                                                   kept.begin() + static_cast<ptrdiff_t>(end),
                                                   kept.begin() + static_cast<ptrdiff_t>(to)) -
                                         kept.begin());  // moves down, never onto what is still to move
                sizeSetEnds.push_back(to);
            }
            begin = end;
        }
        kept.resize(to);
        kept.shrink_to_fit();
    }
    auto pathOf = [&](const Candidate& c, const NameArena& arena, std::string& into) {
        folders.path(c.folder, into);
        if (into != "/") into += '/';
        into.append(arena.at(c.nameAt));
    };
    const size_t threads = processorThreads();

    // Partial pass: both ends of every file (reads of at most 128 KiB each, worth running side by side on
    // any disk).
    const int firstTotal = static_cast<int>(kept.size());
    std::vector<uint64_t> partial(kept.size());
    std::vector<FileIdentity> identities(kept.size());
    runInOrder(
        kept.size(), threads, 25, endBytes,
        [&](size_t i, std::vector<char>& buffer) {
            const Candidate& c = kept[i];
            thread_local std::string path;
            pathOf(c, names, path);
            partial[i] = endsKey(endsDigest(path, c.size, buffer, identities[i]));
        },
        [&](size_t k) { report(DuplicateStage::partialHash(static_cast<int>(k) + 1, firstTotal)); });

    // Files whose size and ends agree with another file, key set after key set; of several links of one
    // file, only the first one met. They are copied out with their names, and what the partial pass held
    // of every other file is given back before the whole files are read.
    std::vector<Candidate> matched;
    NameArena matchedNames;
    std::vector<size_t> keySetEnds;  // end position in `matched` of each key set
    {
        std::vector<size_t> members;
        size_t begin = 0;
        for (size_t end : sizeSetEnds) {
            members.clear();
            for (size_t i = begin; i < end; ++i) members.push_back(i);
            for (auto& set : groupByKey(members, partial)) {
                std::vector<size_t> distinct;
                for (size_t i : set)
                    if (std::none_of(distinct.begin(), distinct.end(),
                                     [&](size_t d) { return identities[d] == identities[i]; }))
                        distinct.push_back(i);
                if (distinct.size() < 2) continue;
                for (size_t i : distinct) {
                    Candidate c = kept[i];
                    c.nameAt = matchedNames.add(names.at(c.nameAt));
                    matched.push_back(c);
                }
                keySetEnds.push_back(matched.size());
            }
            begin = end;
        }
    }
    release(partial);
    release(identities);
    release(sizeSetEnds);
    release(kept);
    names.release();

    // Whole-file pass.
    const int secondTotal = static_cast<int>(matched.size());
    const size_t wholeFileThreads = onSpinningDisk(home_) ? 1 : threads;
    std::vector<std::optional<Sha256::Digest>> whole(matched.size());
    runInOrder(
        matched.size(), wholeFileThreads, 1, chunkBytes,
        [&](size_t i, std::vector<char>& buffer) {
            thread_local std::string path;
            pathOf(matched[i], matchedNames, path);
            whole[i] = wholeDigest(path, buffer);
        },
        [&](size_t k) { report(DuplicateStage::fullHash(static_cast<int>(k) + 1, secondTotal)); });

    // Only the files of the groups found are read back whole from the index.
    std::vector<DuplicateGroup> groups;
    std::vector<size_t> members;
    size_t begin = 0;
    for (size_t end : keySetEnds) {
        members.clear();
        for (size_t i = begin; i < end; ++i) members.push_back(i);
        for (const auto& set : groupByDigest(members, whole)) {
            if (set.size() < 2) continue;
            DuplicateGroup g;
            g.hash = Sha256::hex(*whole[set.front()]);
            g.size = matched[set.front()].size;
            for (size_t i : set) {
                const Candidate& c = matched[i];
                std::optional<EntryInfo> entry = index_->entry(c.id);
                if (!entry) continue;  // forgotten meanwhile
                DuplicateFile f{std::move(*entry), {}};
                pathOf(c, matchedNames, f.path);
                g.files.push_back(std::move(f));
            }
            if (g.files.size() < 2) continue;
            std::sort(g.files.begin(), g.files.end(),
                      [](const DuplicateFile& a, const DuplicateFile& b) { return a.path < b.path; });
            groups.push_back(std::move(g));
        }
        begin = end;
    }
    std::stable_sort(groups.begin(), groups.end(), [](const DuplicateGroup& a, const DuplicateGroup& b) {
        return a.wastedBytes() > b.wastedBytes();
    });
    return groups;
}

// The duplicate finder of Suggester: equal sizes from the index, then a hash of each file's two ends,
// then a hash of whole files. Hashing runs on several threads (whole files only when the home folder's
// disk does not spin); results are gathered in the order a single thread would produce them.
#include "analysis/Suggester.h"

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
#include <condition_variable>
#include <fstream>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>

namespace {

constexpr size_t endBytes = 65'536;          // hashed at each end of a file in the partial pass
constexpr size_t chunkBytes = 1'048'576;     // read size of the whole-file pass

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
std::optional<Sha256::Digest> endsDigest(const std::string& path, uint64_t logicalSize, std::vector<char>& buffer) {
    const UniqueFd fd = openForHashing(path);
    if (!fd) return std::nullopt;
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
template <typename Work, typename Announce>
void runInOrder(size_t count, size_t threads, size_t every, Work work, Announce announce) {
    auto due = [every](size_t k) { return (k + 1) % every == 0; };
    if (threads <= 1 || count <= 1) {
        std::vector<char> buffer(chunkBytes);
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
            std::vector<char> buffer(chunkBytes);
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

struct Candidate {
    EntryInfo entry;
    std::string path;
};

// The full paths of the folders that hold the candidates, each built once, the same as Index::path gives
// them. With few folders each is asked of the index; with many, all folder rows are read in one query
// and the paths are put together from them, which saves one lookup per level per folder.
class FolderPaths {
public:
    FolderPaths(const Index& index, const std::vector<EntryInfo>& files) : index_(index) {
        std::unordered_set<int64_t> parents;
        for (const auto& f : files)
            if (f.parentID) parents.insert(*f.parentID);
        if (parents.size() < 2'000) return;
        for (auto& d : index.search("", 0, EntryKind::directory, std::numeric_limits<int64_t>::max()))
            rows_.emplace(d.id, Link{d.parentID, std::move(d.name)});
    }

    const std::string& path(int64_t id) {
        if (auto it = memo_.find(id); it != memo_.end()) return it->second;
        // Climb to a folder already known (or the root), then build the paths on the way down.
        std::vector<int64_t> chain;
        for (int64_t at = id;;) {
            if (memo_.count(at)) break;
            auto row = rows_.find(at);
            if (row == rows_.end() || chain.size() > 100'000) return memo_[id] = index_.path(id);
            chain.push_back(at);
            if (!row->second.parent) break;
            at = *row->second.parent;
        }
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            const Link& link = rows_.at(*it);
            if (!link.parent) {
                memo_[*it] = link.name;
                continue;
            }
            const std::string& above = memo_.at(*link.parent);
            memo_[*it] = above == "/" ? "/" + link.name : above + "/" + link.name;
        }
        return memo_.at(id);
    }

private:
    struct Link {
        std::optional<int64_t> parent;
        std::string name;
    };
    const Index& index_;
    std::unordered_map<int64_t, Link> rows_;
    std::unordered_map<int64_t, std::string> memo_;
};

// Groups item indices by key, keeping keys in order of first appearance and items in their order.
template <typename Key>
std::vector<std::vector<size_t>> groupInOrder(const std::vector<std::optional<Key>>& keys) {
    std::vector<std::vector<size_t>> groups;
    std::unordered_map<Key, size_t> at;
    for (size_t i = 0; i < keys.size(); ++i) {
        if (!keys[i]) continue;
        auto [it, added] = at.try_emplace(*keys[i], groups.size());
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

    // Candidates of the home folder's own content.
    const std::string prefix = home_ + "/";
    std::vector<EntryInfo> candidates = index_->filesWithRepeatedSize(minBytes);
    FolderPaths folders(*index_, candidates);
    std::vector<Candidate> kept;
    for (auto& e : candidates) {
        std::string path;
        if (e.parentID) {
            const std::string& folder = folders.path(*e.parentID);
            if (folder.empty()) continue;  // the folder's row is gone
            path = folder == "/" ? "/" + e.name : folder + "/" + e.name;
        } else {
            path = index_->path(e.id);
        }
        if (path.size() <= prefix.size() || !path.starts_with(prefix)) continue;
        if (!isUserContent(std::string_view(path).substr(prefix.size()))) continue;
        kept.push_back({std::move(e), std::move(path)});
    }
    candidates.clear();

    // Sizes held by two or more kept files (positions in `kept`, set after set).
    std::vector<size_t> sized;
    {
        std::vector<std::optional<uint64_t>> sizes;
        sizes.reserve(kept.size());
        for (const auto& c : kept) sizes.push_back(c.entry.logicalSize);
        for (const auto& set : groupInOrder(sizes))
            if (set.size() >= 2) sized.insert(sized.end(), set.begin(), set.end());
    }
    // Both ends of many files: reads of at most 128 KiB each, worth running side by side on any disk.
    const size_t threads = processorThreads();

    // Partial pass: both ends of every file.
    const int firstTotal = static_cast<int>(sized.size());
    std::vector<std::optional<std::string>> partialKeys(sized.size());
    runInOrder(
        sized.size(), threads, 25,
        [&](size_t i, std::vector<char>& buffer) {
            const Candidate& c = kept[sized[i]];
            if (auto d = endsDigest(c.path, c.entry.logicalSize, buffer))
                partialKeys[i] = std::to_string(c.entry.logicalSize) + "-" + Sha256::hex(*d);
        },
        [&](size_t k) { report(DuplicateStage::partialHash(static_cast<int>(k) + 1, firstTotal)); });

    // Files whose size and ends agree with another file, key set after key set.
    std::vector<size_t> matched;
    std::vector<size_t> keySetEnds;  // end position in `matched` of each key set
    for (const auto& set : groupInOrder(partialKeys)) {
        if (set.size() < 2) continue;
        for (size_t i : set) matched.push_back(sized[i]);
        keySetEnds.push_back(matched.size());
    }

    // Whole-file pass.
    const int secondTotal = static_cast<int>(matched.size());
    const size_t wholeFileThreads = onSpinningDisk(home_) ? 1 : threads;
    std::vector<std::optional<std::string>> fullHashes(matched.size());
    runInOrder(
        matched.size(), wholeFileThreads, 1,
        [&](size_t i, std::vector<char>& buffer) {
            if (auto d = wholeDigest(kept[matched[i]].path, buffer)) fullHashes[i] = Sha256::hex(*d);
        },
        [&](size_t k) { report(DuplicateStage::fullHash(static_cast<int>(k) + 1, secondTotal)); });

    std::vector<DuplicateGroup> groups;
    size_t begin = 0;
    for (size_t end : keySetEnds) {
        std::vector<std::optional<std::string>> hashes(fullHashes.begin() + static_cast<ptrdiff_t>(begin),
                                                       fullHashes.begin() + static_cast<ptrdiff_t>(end));
        for (const auto& set : groupInOrder(hashes)) {
            if (set.size() < 2) continue;
            DuplicateGroup g;
            g.hash = *hashes[set.front()];
            g.size = kept[matched[begin + set.front()]].entry.logicalSize;
            for (size_t i : set) {
                Candidate& c = kept[matched[begin + i]];
                g.files.push_back({std::move(c.entry), std::move(c.path)});
            }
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

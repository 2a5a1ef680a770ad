#include "scan/DiskScanner.h"

#include "util/AsciiText.h"
#include "util/PathText.h"
#include "util/UtcDate.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <sys/stat.h>
#include <pthread.h>
#include <thread>

#include <tbb/task_arena.h>
#include <tbb/task_group.h>

namespace {

// Lower-case extensions of folders that are shown as one item (bundles, libraries, archives).
const std::unordered_set<std::string>& packageExtensions() {
    static const std::unordered_set<std::string> set = {
        "app", "photoslibrary", "musiclibrary", "tvlibrary", "bundle", "framework", "plugin", "kext",
        "xcodeproj", "xcworkspace", "xcarchive", "playground", "sparsebundle", "sparseimage", "dmg", "pkg",
        "rtfd", "download", "lproj", "appex", "prefpane", "saver", "qlgenerator"};
    return set;
}

bool isPackageName(const std::string& name) {
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot + 1 == name.size()) return false;
    return packageExtensions().count(AsciiText::lowered(std::string_view(name).substr(dot + 1))) != 0;
}

uint64_t nonNegative(int64_t v) { return v < 0 ? 0 : static_cast<uint64_t>(v); }


} // namespace

size_t DiskScanner::HardKeyHash::operator()(const HardKey& k) const noexcept {
    uint64_t h = k.id * 0x9E3779B97F4A7C15ull;
    h ^= (k.dev + (k.isClone ? 0xD6E8FEB86659FD93ull : 0)) * 0xC2B2AE3D27D4EB4Full;
    h ^= h >> 29;
    return static_cast<size_t>(h);
}

struct DiskScanner::DirTask {
    std::string path;
    int64_t id = 0;
    std::optional<int64_t> parentID;
    std::string name;
    int depth = 0;
    double mtime = 0, atime = 0;
    uint32_t uid = 0, flags = 0;
    uint64_t inode = 0;
    bool isPackage = false;
};

struct DiskScanner::Totals {
    uint64_t alloc = 0;     // counted bytes of the subtree
    uint64_t files = 0;     // non-folder entries of the subtree
    uint64_t selfAlloc = 0; // counted bytes of the folder's own non-folder entries
};

struct DiskScanner::Expansion {
    Totals own;
    std::vector<DirTask> subfolders;
    int32_t error = 0;
};

// A folder being walked: expanded, and waiting for its subfolders before its row can be written. A node
// is owned by the task that walks it and by its subfolders' nodes (through `parent`), so it goes when
// its row is written, and nothing is left behind when a task throws.
struct DiskScanner::Node {
    DirTask task;
    std::shared_ptr<Node> parent;
    Totals own;
    int32_t error = 0;
    std::atomic<uint64_t> childAlloc{0};
    std::atomic<uint64_t> childFiles{0};
    std::atomic<size_t> pending{0};
    // Part of its subtree went to another task, so the folder may be completed by any task.
    std::atomic<bool> shared{false};
};

// Hands finished batches to the index on one thread of its own, so walking threads never wait for
// SQLite. The queue holds a bounded number of rows; a walker that finds it full waits, and waiting
// walkers are woken together once the writer has drained it to a quarter, not after every batch.
class DiskScanner::RowWriter {
public:
    RowWriter(Index& index, std::function<void()> onWriteError,
              std::function<void(const std::vector<Row>&)> observer)
        : index_(index), onWriteError_(std::move(onWriteError)), observer_(std::move(observer)),
          thread_([this] { loop(); }) {}
    ~RowWriter() { close(); }

    // True while the writer waits for rows: a walker then hands over what it has.
    bool idle() const { return idle_.load(std::memory_order_relaxed); }

    // Queues the batch and gives back an emptied one to fill next, with the memory of a batch the
    // writer has written when there is one (a batch that grows from nothing again and again costs the
    // walkers more than the rows themselves).
    std::vector<Row> push(std::vector<Row>&& batch) {
        std::unique_lock guard(lock_);
        if (queuedRows_ != 0 && queuedRows_ + batch.size() > capacityRows) {
            ++waitingWalkers_;
            spaceFreed_.wait(guard, [&] { return queuedRows_ == 0 || queuedRows_ + batch.size() <= capacityRows; });
            --waitingWalkers_;
        }
        queuedRows_ += batch.size();
        queue_.push_back(std::move(batch));
        if (idle_.load(std::memory_order_relaxed)) available_.notify_one();
        if (spares_.empty()) return {};
        std::vector<Row> spare = std::move(spares_.back());
        spares_.pop_back();
        spareRows_ -= spare.capacity();
        return spare;
    }

    // Writes what is queued and stops the thread.
    void close() {
        {
            std::lock_guard guard(lock_);
            if (closed_) return;
            closed_ = true;
        }
        available_.notify_one();
        thread_.join();
    }

private:
    // Rows waiting for the writer, at most (a larger single batch is let through alone), and the level
    // to which the writer drains a full queue before it wakes the walkers that wait.
    static constexpr size_t capacityRows = 8 * taskBatchRows;
    static constexpr size_t wakeRows = capacityRows / 4;
    // Room for rows in the written batches kept for reuse, at most (as many as the queue holds: a row takes
    // 168 bytes, so that is under 3 MB). Batches are handed over far more often than the writer takes them, so
    // a few spares would leave most walkers to grow a batch from nothing again, in memory new to the process.
    static constexpr size_t maxSpareRows = capacityRows;

    // Takes everything queued at once: when the writer falls behind, it writes larger groups of rows,
    // which SQLite inserts more cheaply; when it keeps up, rows reach the index as soon as they come.
    void loop() {
        pthread_setname_np(pthread_self(), "scan-writer");
        for (;;) {
            std::vector<std::vector<Row>> batches;
            {
                std::unique_lock guard(lock_);
                if (queue_.empty() && !closed_) {
                    idle_.store(true, std::memory_order_relaxed);
                    available_.wait(guard, [&] { return !queue_.empty() || closed_; });
                    idle_.store(false, std::memory_order_relaxed);
                }
                if (queue_.empty()) return;
                batches.reserve(queue_.size());
                for (auto& batch : queue_) batches.push_back(std::move(batch));
                queue_.clear();
            }
            size_t n = 0;
            for (const auto& batch : batches) {
                n += batch.size();
                if (observer_) observer_(batch);
            }
            std::vector<std::vector<Row>> emptied = index_.write(std::move(batches));
            if (!reported_ && index_.writeError()) {
                reported_ = true;
                onWriteError_();
            }
            std::lock_guard guard(lock_);
            for (auto& batch : emptied) {
                if (batch.capacity() == 0 || spareRows_ + batch.capacity() > maxSpareRows) continue;
                spareRows_ += batch.capacity();
                spares_.push_back(std::move(batch));
            }
            queuedRows_ -= n;
            if (waitingWalkers_ != 0 && queuedRows_ <= wakeRows) spaceFreed_.notify_all();
        }
    }

    Index& index_;
    std::function<void()> onWriteError_;
    std::function<void(const std::vector<Row>&)> observer_;
    std::mutex lock_;
    std::condition_variable available_;
    std::condition_variable spaceFreed_;
    std::deque<std::vector<Row>> queue_;
    std::vector<std::vector<Row>> spares_;
    size_t queuedRows_ = 0;
    size_t spareRows_ = 0; // capacity of the spares
    size_t waitingWalkers_ = 0;
    std::atomic<bool> idle_{false};
    bool closed_ = false;
    bool reported_ = false;
    std::thread thread_;
};

// The rows one walking task has made and not yet handed to the writer, in the order it made them.
class DiskScanner::TaskBatch {
public:
    // The batch grows as rows come, or starts from the memory of one the writer has written.
    TaskBatch(RowWriter& writer, size_t limit) : writer_(writer), limit_(limit) {}

    std::vector<Row> rows;

    void flush() {
        if (rows.empty()) return;
        rows = writer_.push(std::move(rows));
    }
    // Hands the rows over when the batch is full, or early when the writer has nothing to do. A task that
    // filled a batch is likely to fill the next: that one gets room for all its rows at once, since a
    // batch that grows by doubling moves its rows again and again.
    void flushIfDue() {
        if (rows.size() >= limit_) {
            flush();
            if (rows.capacity() < limit_) rows.reserve(limit_);
        } else if (rows.size() >= limit_ / 16 && writer_.idle()) {
            flush();
        }
    }

private:
    RowWriter& writer_;
    size_t limit_;
};

struct DiskScanner::Pool {
    tbb::task_group group;
    std::atomic<int> outstanding{0};
    int concurrency = 1;
    std::unique_ptr<RowWriter> writer;
    Totals rootTotals;
};

DiskScanner::DiskScanner(ScanOptions options, std::shared_ptr<Index> index, ProgressFunction onProgress,
                         FolderReader reader)
    : options_(std::move(options)), index_(std::move(index)), onProgress_(std::move(onProgress)),
      reader_(std::move(reader)) {
    options_.root = normalizedRoot(options_.root);
    if (options_.enteredMounts) {
        enteredMounts_ = *options_.enteredMounts;
    } else if (auto home = ScanOptions::homeMountPoint()) {
        enteredMounts_.push_back(*home);
    }
}

DiskScanner::~DiskScanner() = default;

std::string DiskScanner::normalizedRoot(const std::string& root) {
    std::string r = root;
    while (r.size() > 1 && r.back() == '/') r.pop_back();
    return r;
}

bool DiskScanner::isExcluded(const std::string& path) const {
    for (const auto& prefix : options_.excluded) {
        if (PathText::isInside(path, prefix)) return true;
    }
    return false;
}

bool DiskScanner::isEnteredMount(const std::string& path) const {
    return std::find(enteredMounts_.begin(), enteredMounts_.end(), path) != enteredMounts_.end();
}

void DiskScanner::report(uint64_t files, uint64_t dirs, uint64_t bytes) {
    constexpr auto relaxed = std::memory_order_relaxed;
    fileCount_.fetch_add(files, relaxed);
    dirCount_.fetch_add(dirs, relaxed);
    byteCount_.fetch_add(bytes, relaxed);
    // The walker whose files take the count past the mark reports and starts the next count, unless files of
    // another walker came meanwhile: then that one does (the last to add finds the count it made, unless a
    // report has started the next count since). The report has the figures of every walker whose files it
    // counts (their additions come before theirs to this count); one adding at the same moment may be in one
    // figure and not yet in another, and the next report has it.
    uint64_t since = sinceReport_.fetch_add(files, std::memory_order_acq_rel) + files;
    if (since <= 4'999 || !sinceReport_.compare_exchange_strong(since, 0, std::memory_order_acq_rel)) return;
    if (onProgress_) onProgress_(ScanProgress{fileCount_.load(relaxed), dirCount_.load(relaxed), byteCount_.load(relaxed)});
}

DiskScanner::Expansion DiskScanner::expand(const DirTask& task, std::vector<Row>& rows) {
    Expansion x;
    if (aborted_.load(std::memory_order_relaxed)) return x;
    // The real reader is told the folder's owner, so it asks to keep the access time only where it may.
    BulkDir::Result read = reader_ ? reader_(task.path) : BulkDir::read(task.path, BulkDir::Method::statx, task.uid);
    if (read.error != 0) {
        index_->recordError(task.path, read.error);
        std::lock_guard guard(stateLock_);
        ++errorCount_;
    }
    x.error = read.error;
    const int64_t base = nextID_.fetch_add(static_cast<int64_t>(read.entries.size()), std::memory_order_relaxed);

    const std::string prefix = task.path == "/" ? std::string("/") : task.path + "/";
    // A folder larger than the batch's room gets room for all its rows at once (and its own row, which may
    // follow), not by doubling, which for a folder of many thousands of entries would hold the old rows and
    // up to twice the new ones at the same time.
    if (const size_t needed = rows.size() + read.entries.size() + 1; needed > rows.capacity())
        rows.reserve(std::max(needed, 2 * rows.capacity()));
    uint64_t skippedFolders = 0;
    for (size_t i = 0; i < read.entries.size(); ++i) {
        RawEntry& e = read.entries[i];
        const int64_t id = base + static_cast<int64_t>(i);
        if (e.type == RawEntry::typeDirectory) {
            std::string childPath = prefix + e.name;
            const bool excluded = isExcluded(childPath);
            if (excluded || (e.isMountPoint && !isEnteredMount(childPath))) {
                Row& row = rows.emplace_back();
                row.id = id;
                row.parentID = task.id;
                row.name = std::move(e.name);
                row.kind = EntryKind::directory;
                row.mtime = e.modTime;
                row.atime = e.accTime;
                row.uid = e.uid;
                row.flags = e.flags;
                row.inode = e.fileID;
                row.skipKind = excluded ? SkipKind::excluded : SkipKind::mountPoint;
                ++skippedFolders;
                continue;
            }
            DirTask sub;
            sub.path = std::move(childPath);
            sub.id = id;
            sub.parentID = task.id;
            sub.isPackage = isPackageName(e.name);
            sub.name = std::move(e.name);
            sub.depth = task.depth + 1;
            sub.mtime = e.modTime;
            sub.atime = e.accTime;
            sub.uid = e.uid;
            sub.flags = e.flags;
            sub.inode = e.fileID;
            x.subfolders.push_back(std::move(sub));
            continue;
        }

        const uint64_t raw = nonNegative(e.allocSize);
        uint64_t counted = raw;
        bool duplicate = false;
        EntryKind kind = EntryKind::other;
        if (e.type == RawEntry::typeRegular) {
            kind = EntryKind::file;
            if (e.linkCount >= 2) {
                std::lock_guard guard(stateLock_);
                if (!seenLinks_.insert(HardKey{e.devID, e.fileID, false}).second) {
                    counted = 0;
                    duplicate = true;
                }
            }
            if (!duplicate && e.hasCloneInfo && e.cloneID != 0 && nonNegative(e.privateSize) < raw) {
                std::lock_guard guard(stateLock_);
                if (!seenLinks_.insert(HardKey{e.devID, e.cloneID, true}).second) counted = nonNegative(e.privateSize);
            }
        } else if (e.type == RawEntry::typeSymlink) {
            kind = EntryKind::symlink;
        }
        x.own.selfAlloc += counted;
        x.own.files += 1;

        // Made in place in the batch: a row is large, and each entry would otherwise be written twice.
        Row& row = rows.emplace_back();
        row.id = id;
        row.parentID = task.id;
        row.name = std::move(e.name);
        row.kind = kind;
        row.allocSize = counted;
        row.logicalSize = nonNegative(e.dataLength);
        row.totalAlloc = counted;
        row.fileCount = 1;
        row.mtime = e.modTime;
        row.atime = e.accTime;
        row.uid = e.uid;
        row.flags = e.flags;
        row.inode = e.fileID;
        row.nlink = e.linkCount;
        row.isHardlinkDup = duplicate;
        row.rawAlloc = raw;
        row.cloneID = e.cloneID;
    }
    x.own.alloc = x.own.selfAlloc;
    report(x.own.files, 1 + skippedFolders, x.own.selfAlloc);
    return x;
}

void DiskScanner::spawn(std::shared_ptr<Node> node) {
    pool_->outstanding.fetch_add(1, std::memory_order_relaxed);
    pool_->group.run([this, node = std::move(node)] {
        walk(node);
        pool_->outstanding.fetch_sub(1, std::memory_order_relaxed);
    });
}

// Gives a folder to a task of its own. Its ancestors may from now on be completed by either task, so
// they are marked shared, and what this task made so far goes to the writer first: every row of a
// subtree then reaches the writer before the folder's row, whichever task writes that.
void DiskScanner::handOver(std::shared_ptr<Node> node, TaskBatch& batch) {
    // Each hand-over marks the whole chain itself, so the new task (and every task it hands work to)
    // sees the marks of all its ancestors.
    for (Node* up = node->parent.get(); up; up = up->parent.get())
        if (!up->shared.load(std::memory_order_relaxed)) up->shared.store(true, std::memory_order_relaxed);
    batch.flush();
    spawn(std::move(node));
}

// Walks depth-first from `start` on the current thread. Folders shallower than the parallel depth give
// each subfolder a task of its own; deeper ones are walked here, except that the oldest waiting folder
// is handed to a new task whenever the pool has fewer tasks than threads, so one huge subtree is still
// shared out.
void DiskScanner::walk(std::shared_ptr<Node> start) {
    TaskBatch batch(*pool_->writer, taskBatchRows_);
    std::deque<std::shared_ptr<Node>> stack;
    stack.push_back(std::move(start));
    while (!stack.empty()) {
        std::shared_ptr<Node> node = std::move(stack.back());
        stack.pop_back();
        // The folder's own entries go into the batch at once; only its row waits for the subtree.
        Expansion x = expand(node->task, batch.rows);
        node->own = x.own;
        node->error = x.error;
        if (x.subfolders.empty()) {
            complete(std::move(node), batch);
        } else {
            node->pending.store(x.subfolders.size(), std::memory_order_relaxed);
            const bool parallel = node->task.depth < options_.parallelDepth;
            std::vector<std::shared_ptr<Node>> children;
            children.reserve(x.subfolders.size());
            for (auto& sub : x.subfolders) {
                auto child = std::make_shared<Node>();
                child->task = std::move(sub);
                child->parent = node;
                children.push_back(std::move(child));
            }
            if (parallel) {
                for (auto& child : children) handOver(std::move(child), batch);
            } else {
                // Reversed, so the first subfolder read is the next one walked.
                for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(std::move(*it));
            }
        }
        while (stack.size() > 1 && pool_->outstanding.load(std::memory_order_relaxed) < pool_->concurrency) {
            std::shared_ptr<Node> oldest = std::move(stack.front());
            stack.pop_front();
            handOver(std::move(oldest), batch);
        }
        batch.flushIfDue();
    }
    batch.flush();
}

// Writes a folder's row once its whole subtree is written (for a folder without subfolders, right after
// its files and skipped subfolders), and passes its sums up; the last subfolder of a parent to complete
// completes the parent. Before a task passes its sums to a shared parent that another task may complete,
// it hands its rows to the writer, so they are queued before that parent's row.
void DiskScanner::complete(std::shared_ptr<Node> node, TaskBatch& batch) {
    while (node) {
        Totals sums;
        sums.alloc = node->own.alloc + node->childAlloc.load(std::memory_order_relaxed);
        sums.files = node->own.files + node->childFiles.load(std::memory_order_relaxed);
        sums.selfAlloc = node->own.selfAlloc;

        Row& row = batch.rows.emplace_back();
        row.id = node->task.id;
        row.parentID = node->task.parentID;
        row.name = std::move(node->task.name);
        row.kind = EntryKind::directory;
        row.totalAlloc = sums.alloc;
        row.fileCount = sums.files;
        row.selfAlloc = sums.selfAlloc;
        row.mtime = node->task.mtime;
        row.atime = node->task.atime;
        row.uid = node->task.uid;
        row.flags = node->task.flags;
        row.inode = node->task.inode;
        row.isPackage = node->task.isPackage;
        row.err = node->error;

        std::shared_ptr<Node> parent = std::move(node->parent);
        node.reset();
        if (!parent) {
            pool_->rootTotals = sums;
            return;
        }
        parent->childAlloc.fetch_add(sums.alloc, std::memory_order_relaxed);
        parent->childFiles.fetch_add(sums.files, std::memory_order_relaxed);
        // Only the children decrease `pending`, one each: seeing 1 means this is the last one.
        if (parent->shared.load(std::memory_order_relaxed) && parent->pending.load(std::memory_order_acquire) != 1)
            batch.flush();
        if (parent->pending.fetch_sub(1, std::memory_order_acq_rel) == 1) node = std::move(parent);
    }
}

ScanSummary DiskScanner::run() {
    const double started = UtcDate::now();
    const std::string& root = options_.root;

    struct statx stx {};
    if (::statx(AT_FDCWD, root.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_BASIC_STATS, &stx) != 0) {
        const int error = errno;
        struct stat st {};
        if (error != ENOSYS || ::lstat(root.c_str(), &st) != 0)
            throw IndexError::sqlite("cannot stat " + root + ": " + std::strerror(error == ENOSYS ? errno : error));
        stx.stx_mtime.tv_sec = st.st_mtim.tv_sec;
        stx.stx_atime.tv_sec = st.st_atim.tv_sec;
        stx.stx_uid = st.st_uid;
        stx.stx_ino = st.st_ino;
    }

    auto rootNode = std::make_shared<Node>();
    rootNode->task.id = nextID_.fetch_add(1, std::memory_order_relaxed);
    rootNode->task.path = root;
    rootNode->task.name = root;
    rootNode->task.mtime = static_cast<double>(stx.stx_mtime.tv_sec);
    rootNode->task.atime = static_cast<double>(stx.stx_atime.tv_sec);
    rootNode->task.uid = stx.stx_uid;
    rootNode->task.flags = BulkDir::flagsFromAttributes(stx.stx_attributes & stx.stx_attributes_mask);
    rootNode->task.inode = stx.stx_ino;

    // A walker on every core: the writer thread only encodes rows (about a twentieth of the scan's
    // processor time) and keeps up with them while sharing the cores.
    const int threads = std::max(1, tbb::this_task_arena::max_concurrency());
    tbb::task_arena arena(threads);
    pool_ = std::make_unique<Pool>();
    pool_->concurrency = threads;
    pool_->writer = std::make_unique<RowWriter>(*index_, [this] { aborted_.store(true, std::memory_order_relaxed); },
                                                batchObserver_);
    try {
        arena.execute([&] {
            spawn(std::move(rootNode));
            pool_->group.wait();
        });
    } catch (...) {
        arena.execute([&] { pool_->group.wait(); });
        pool_->writer->close();
        pool_.reset();
        throw;
    }
    pool_->writer->close();
    const Totals totals = pool_->rootTotals;
    pool_.reset();

    const VolumeStats volume = volumeStats(root);
    ScanSummary summary;
    summary.root = root;
    summary.started = started;
    summary.duration = UtcDate::now() - started;
    summary.volumeTotal = volume.total;
    summary.volumeFree = volume.free;
    summary.volumeFreeImportant = volume.important;
    {
        std::lock_guard guard(stateLock_);
        summary.entryCount = fileCount_.load() + dirCount_.load();
        summary.errorCount = errorCount_;
    }
    summary.totalAlloc = totals.alloc;
    index_->finish(summary);
    return summary;
}

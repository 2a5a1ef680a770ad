#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/BulkDir.h"
#include "index/Index.h"
#include "scan/ScanOptions.h"
#include "scan/ScanProgress.h"
#include "scan/ScanResult.h"
#include "index/ScanSummary.h"

// Walks one folder tree into an index, for one run: every file and folder becomes a row, sizes roll up
// the folder chain, hard links count once, excluded paths and mount points get a row but are not entered.
// Folders are read in bulk, expanded in parallel on oneTBB's work-stealing pool (no task ever waits for
// its children: the last child to finish completes its parent), a thread for each core, and rows reach
// the index through one writer thread beside them. Each walking task collects its rows in a batch of its
// own and hands whole batches to the writer. Progress is reported every 5,000 files.
class DiskScanner {
public:
    using ProgressFunction = std::function<void(const ScanProgress&)>;
    // Reads one folder; BulkDir::read unless a test puts in its own.
    using FolderReader = std::function<BulkDir::Result(const std::string& path)>;

    // A volume's size figures in bytes.
    struct VolumeStats {
        uint64_t total = 0;     // the volume's size
        uint64_t free = 0;      // space available to unprivileged users
        uint64_t important = 0; // free space for important usage: the same as `free` on Linux
        bool operator==(const VolumeStats&) const = default;
    };

    // Below this much free space in the index's folder, a resilient scan builds its index in memory.
    static constexpr uint64_t minFreeForOnDiskIndex = 536'870'912;

    // What a resilient scan uses of the system; each member left empty takes the real thing.
    struct Environment {
        FolderReader reader;                                        // BulkDir::read
        std::function<uint64_t(const std::string&)> availableBytes; // DiskScanner::availableBytes
        // Called on the on-disk index right after it was created (tests cap its size there).
        std::function<void(Index&)> prepareOnDiskIndex;
        // Largest size in bytes an in-memory index may reach; 0: half of the memory available now.
        uint64_t inMemoryLimit = 0;
    };

    DiskScanner(ScanOptions options, std::shared_ptr<Index> index, ProgressFunction onProgress = {},
                FolderReader reader = {});
    ~DiskScanner();
    DiskScanner(const DiskScanner&) = delete;
    DiskScanner& operator=(const DiskScanner&) = delete;

    // Sees every batch of rows just before it is written to the index, in the order they are handed
    // over, on the writer thread (for tests of the row order).
    void observeBatches(std::function<void(const std::vector<Row>&)> observer) { batchObserver_ = std::move(observer); }

    // Rows a walking task collects before it hands them to the writer (it hands them earlier when the
    // writer has nothing to do, or when its work goes on in another task).
    static constexpr size_t taskBatchRows = 2048;
    // Another batch size (tests use tiny ones to make every hand-over happen).
    void setTaskBatchRows(size_t rows) { taskBatchRows_ = rows == 0 ? 1 : rows; }

    // Walks the tree, finishes the index with the summary and returns it. Throws IndexError: "cannot
    // stat <root>: <reason>" when the root cannot be read, else the index's write error or finishing error.
    ScanSummary run();

    // The one scan entry point of the program: scans into "<indexPath>.new" and moves it over the
    // index path once complete; scans into memory instead when the folder has less than 512 MiB free or
    // the disk fills up, and saves that only when entryCount * 200 + 256 MiB bytes are free.
    static ScanResult scanResilient(const ScanOptions& options, const std::string& indexPath,
                                    ProgressFunction onProgress = {});
    static ScanResult scanResilient(const ScanOptions& options, const std::string& indexPath,
                                    ProgressFunction onProgress, const Environment& environment);

    // The figures of the volume holding `path`; all 0 when they cannot be read.
    static VolumeStats volumeStats(const std::string& path);
    // Free bytes of the volume that holds `directory`, which need not exist yet (the nearest existing
    // ancestor is measured); 0 when that cannot be answered.
    static uint64_t availableBytes(const std::string& directory);

    // "a/b/" -> "a/b"; "/" stays "/".
    static std::string normalizedRoot(const std::string& root);

private:
    struct HardKey {
        uint64_t dev;
        uint64_t id;
        bool isClone;
        bool operator==(const HardKey&) const = default;
    };
    struct HardKeyHash {
        size_t operator()(const HardKey& k) const noexcept;
    };
    struct DirTask;
    struct Totals;
    struct Node;
    struct Expansion;
    class RowWriter;
    class TaskBatch;

    Expansion expand(const DirTask& task, std::vector<Row>& rows);
    void walk(std::shared_ptr<Node> start);
    void spawn(std::shared_ptr<Node> node);
    void handOver(std::shared_ptr<Node> node, TaskBatch& batch);
    void complete(std::shared_ptr<Node> node, TaskBatch& batch);
    bool isExcluded(const std::string& path) const;
    bool isEnteredMount(const std::string& path) const;
    void report(uint64_t files, uint64_t dirs, uint64_t bytes);

    ScanOptions options_;
    std::shared_ptr<Index> index_;
    ProgressFunction onProgress_;
    FolderReader reader_;
    std::function<void(const std::vector<Row>&)> batchObserver_;
    size_t taskBatchRows_ = taskBatchRows;
    std::vector<std::string> enteredMounts_;

    // Taken by each folder's walk without a lock: many walkers read folders at once.
    std::atomic<int64_t> nextID_{1};
    std::atomic<bool> aborted_{false};

    // Counted by every walker once a folder, without a lock: one taken that often made them wait on each
    // other (and on one that held it when the system took its core away).
    std::atomic<uint64_t> fileCount_{0};
    std::atomic<uint64_t> dirCount_{0};
    std::atomic<uint64_t> byteCount_{0};
    std::atomic<uint64_t> sinceReport_{0};

    std::mutex stateLock_;
    std::unordered_set<HardKey, HardKeyHash> seenLinks_;
    uint64_t errorCount_ = 0;

    // Walk machinery, valid during run().
    struct Pool;
    std::unique_ptr<Pool> pool_;
};

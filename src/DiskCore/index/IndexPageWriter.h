#pragma once
#include "index/EntryInfo.h"
#include "util/HugePageAllocator.h"
#include "util/UniqueFd.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

namespace index_pages {
class PageSink;
}

// Writes a fresh index's entries table and its three secondary indexes straight into the database
// file as SQLite b-tree pages, in the format SQLite reads (records, varints, cells, interior levels),
// instead of inserting row by row and building each index afterwards with a sort of its own.
//
// Rows are encoded as they are added, in any order, into two streams cut into buckets: each row's record
// goes to the bucket of its id (`bucketBits` low bits of the id apart), and its (parent_id, name) key to the
// bucket of its parent. Buckets keep their bytes in memory, in chunks, while all of them together with the
// size keys (below) take at most `keptBytes` (and a sixth of it is left to the buckets however many size
// keys there are); past that the largest are written, in large sequential writes, to an unnamed
// temporary file in the folder given (the system's page cache holds them, not the process), by a thread of
// its own while the rows go on coming, so that adding rows seldom waits for the file. So a small scan
// never writes the file, and a large one holds nothing per row but one bit (the repeated-id check), each
// file's and folder's size key (16 bytes) and a bounded share of its bytes. `writeInto`
// then reads the buckets back one by one, on all cores: a record bucket is put in id order by its ids' low
// bits and filled into table leaves; a key bucket is sorted and filled into index leaves; the size keys are
// sorted whole. The interior levels are built bottom up and the pages appended to the file, the four
// trees side by side (in parallel); each tree's root goes to the root page SQLite gave the (then empty)
// tree, so the schema stays SQLite's own. The trees:
//   entries                        rowid = id, every column in table order
//   (parent_id, name)              every row
//   (alloc_size DESC)  kind = 0    files
//   (self_alloc DESC)  kind = 1    folders
// Values are stored as SQLite stores them: integers in their shortest serial type (0 and 1 without a
// body), reals that are whole numbers of fewer than 48 bits as integers, NaN as NULL, text as given.
// Payloads too large for a page's local share spill into overflow pages. A bucket's last leaf may be
// left partly empty: SQLite asks no page to be full.
//
// With `writeEarly`, a record bucket whose every id has come is filled into its table leaves at once, on a
// thread of its own, and its pages go into the file (and on their way to the disk) while the scan goes on:
// most of the table is in the file, and most of it on the disk, by the time the walk ends. Nothing else may
// write the file from then on until `writeInto`.
class IndexPageWriter {
public:
    // A file's or folder's key in its size index.
    struct SizeKey {
        int64_t value;
        int64_t id;
    };

    // Root pages of the four trees, as the schema names them.
    struct Roots {
        uint32_t entries = 0;
        uint32_t byParent = 0;
        uint32_t filesBySize = 0;
        uint32_t foldersBySize = 0;
    };

    // Bytes of encoded rows and size keys kept in memory, at most: a scan of up to about 35,000 rows writes
    // no temporary file. More saves no time: what goes to the file sits in the system's page cache, and the
    // chunks it leaves are reused, where rows kept would each take memory new to the process.
    static constexpr uint64_t keptInMemory = uint64_t{4} << 20;

    // Budgets of at least this many bytes have their buckets written to the temporary file in the background:
    // once the buckets hold half the budget, the largest go to the file while rows fill the other half. A
    // smaller budget writes them at once, once they pass it.
    static constexpr uint64_t backgroundFrom = uint64_t{64} << 10;

    // Ids of one bucket differ in this many low bits.
    static constexpr int defaultBucketBits = 13;

    // The temporary file goes into `spillFolder` (best on the file system of the database), made when the
    // rows first pass `keptBytes`. `bucketBits` (1 to 16): tests use small buckets to make many of them.
    IndexPageWriter(uint32_t pageSize, const std::string& spillFolder, uint64_t keptBytes = keptInMemory,
                    int bucketBits = defaultBucketBits);
    ~IndexPageWriter();
    IndexPageWriter(const IndexPageWriter&) = delete;
    IndexPageWriter& operator=(const IndexPageWriter&) = delete;

    // Encodes one row. False, and nothing kept, when a row with the same id was added before. Throws
    // std::bad_alloc when memory runs out (or the records would pass a terabyte).
    bool add(const Row& row);
    uint64_t rows() const { return rows_; }
    // The error number of the first failure to create or write the temporary file, or 0. Once set, the
    // rows are no longer kept and `writeInto` returns it.
    int error() const { return spillError_ ? spillError_ : backgroundError_.load(std::memory_order_relaxed); }
    // Pages the entries table needs at the least (its records alone, packed without any overhead).
    uint64_t pagesAtLeast() const { return recordBytes_ / pageSize_ + 1; }

    // Writes the four trees into the SQLite database open at `fd` (no connection may be inside a
    // transaction meanwhile): every page beyond the file's current end, each root into its page, then
    // the header's page count and change counter, so connections drop what they cached. The table's
    // pages are flushed to the disk while the indexes' pages are made (a failed flush fails the pages).
    // The file may hold at most `maxPages` pages. 0 when written; else the error number (EFBIG when the pages would
    // pass `maxPages`, EEXIST for a repeated id, EINVAL for a file that is no database of this page size
    // or one that reserves bytes at the end of its pages; the temporary file's own failure).
    int writeInto(int fd, const Roots& roots, uint64_t maxPages);

    // From now on, complete record buckets go into the database open at `fd` (a duplicate is kept) as they
    // come, past the file's current end; no other writer may touch the file until `writeInto`, which checks
    // that none did. False, and nothing changed, when the file is no database of this page size, or no
    // thread can be had; the rows then wait for `writeInto` as before.
    bool writeEarly(int fd);
    bool writesEarly() const { return early_ != nullptr; }

private:
    // A piece of a bucket in the temporary file.
    struct Segment {
        uint64_t offset;
        uint64_t bytes;
    };
    // A piece of a bucket in memory, a mapping of its own: filled from the front, never moved (a bucket grows
    // by more chunks), and given back to the system when it goes.
    struct Chunk {
        uint8_t* bytes = nullptr;
        size_t used = 0;
        size_t capacity = 0;
        Chunk() = default;
        explicit Chunk(size_t bytes); // throws std::bad_alloc
        Chunk(Chunk&& other) noexcept;
        Chunk& operator=(Chunk&& other) noexcept;
        ~Chunk();
    };
    // Bytes of a chunk, unless one item needs more.
    static constexpr size_t chunkBytes = size_t{16} << 10;
    // Chunks mapped at once (each is given back on its own).
    static constexpr size_t slabChunks = 16;
    struct Bucket {
        std::vector<Chunk> held;        // bytes not yet in the file, in order
        uint64_t heldBytes = 0;         // used in `held`
        std::vector<Segment> segments;  // the bytes before them, in the file, in order
        uint64_t bytes = 0;             // in all
        uint64_t items = 0;
    };
    using Buckets = std::map<int64_t, Bucket>;
    // The buckets of one stream, and the one that took the last item (rows come in runs of one bucket).
    struct Stream {
        Buckets buckets;
        int64_t lastKey = 0;
        Bucket* last = nullptr;
    };
    // Room for `bytes` more at the end of the bucket `key` of `stream`.
    uint8_t* append(Stream& stream, int64_t key, size_t bytes);
    // Writes the largest held buckets to the file once more than `keep` bytes are held (in the background:
    // more than half of it) until at most half of `keep` are (a quarter), the chunks of those in the file
    // and on their way there counted against `keep` too.
    void spill(uint64_t keep);
    // Chunks that go to the file in one write at `offset`; `bytes`: their capacity; `end`: where their bytes end.
    struct SpillJob {
        std::vector<Chunk> chunks;
        uint64_t offset = 0;
        uint64_t bytes = 0;
        uint64_t end = 0;
    };
    // The table leaves of one record bucket: their pages' numbers and the largest id in each.
    struct Leaves {
        std::vector<uint32_t> pages;
        std::vector<int64_t> lastIds;
    };
    struct Early;
    // Hands a complete record bucket to the early writer.
    void writeBucketEarly(int64_t key, Bucket& bucket);
    // The early writer's thread: fills each bucket it is given into table leaves.
    void earlyLoop();
    // Waits until the early writer has written every bucket it was given (with `cancel`, has dropped them),
    // and ends it.
    void finishEarly(bool cancel);
    // A bucket's bytes into `into`, in the order they came, those in the temporary file read back from `spill`;
    // the first read's error number, or 0.
    static int loadBucket(const Bucket& bucket, int spill, uint8_t* into);
    // Fills a record bucket's rows into table leaves; its spilled bytes are read from `spill`.
    static int bucketLeaves(int64_t key, const Bucket& bucket, int spill, int bucketBits, uint32_t root,
                            index_pages::PageSink& sink, Leaves& out, std::vector<uint8_t, HugePageAllocator<uint8_t>>& bytes);
    // Hands the job to the background thread (started on the first one); false when no thread can be had.
    bool spillInBackground(SpillJob&& job);
    // The background thread: writes each job, then gives its chunks back as spares.
    void spillLoop();
    // From another thread: a written job's or an early bucket's chunks go back for the next rows (a chunk of
    // one item's own goes now), `alsoLocked` run under the same lock.
    void giveBack(std::vector<Chunk>& chunks, const std::function<void()>& alsoLocked);
    // Takes the chunks the background thread has written into the spares, and its failure; gives the bytes
    // still on their way to the file.
    uint64_t collectSpilled();
    // Waits until the background thread has written every job, and ends it.
    void finishSpills();
    // The temporary file failed: the rows are no longer kept.
    void failSpill(int error);
    // Bytes the buckets may hold now: what the size keys leave of `keptBytes_`.
    uint64_t heldLimit() const;
    // Gives back spare chunks while they and the held ones take more than `keep` bytes (by a chunk's worth
    // at least, so that memory goes back in runs, not a chunk at a time).
    void trimSpares(uint64_t keep);
    // Gives the chunks' memory back at once, neighbouring chunks in one call: every call makes each core
    // that runs one of the program's threads drop its cached mappings.
    static void unmap(std::vector<Chunk*>& chunks);
    // Marks the id as taken; false when it already was.
    bool take(int64_t id);

    uint32_t pageSize_;
    std::string spillFolder_;
    uint64_t keptBytes_;
    int bucketBits_;
    Stream records_; // by id >> bucketBits: [low bits of the id, 2 bytes][record size, varint][record]
    Stream names_;   // by parent_id >> bucketBits (no parent: its own key first): [payload size, varint][payload]
    uint64_t heldBytes_ = 0; // capacity of the buckets' held chunks
    // Chunks written to the file, for the next rows (memory already the process's costs no page faults).
    std::vector<Chunk> spareChunks_;
    uint64_t spareBytes_ = 0;
    UniqueFd spillFile_;
    uint64_t spillEnd_ = 0;
    int spillError_ = 0;
    // The background writing: jobs, the written chunks coming back, the bytes still on their way.
    std::thread spillThread_;
    std::mutex spillLock_;
    std::condition_variable spillWork_;
    std::condition_variable spillDone_;
    std::deque<SpillJob> spillJobs_;
    std::vector<Chunk> spillReturned_;
    uint64_t spillingBytes_ = 0;
    bool spillStop_ = false;
    std::atomic<int> backgroundError_{0};
    uint64_t spillWritten_ = 0; // the file's bytes up to here are written (guarded by spillLock_)
    std::unique_ptr<Early> early_;
    uint64_t recordBytes_ = 0; // of the entries table's records
    uint64_t rows_ = 0;
    // Ids taken: bits for ids below 2^27, in blocks made as ids reach them; a set for any other.
    static constexpr int idBlockBits = 18;
    std::vector<std::unique_ptr<uint64_t[]>> takenBlocks_;
    std::unordered_set<int64_t> takenOther_;
    // The files' and the folders' size keys, as the rows come, in blocks: the first ones small, each twice the
    // one before, up to `sizeBlock`. (A block of a huge page's size or more is resident whole once touched, so
    // a few thousand keys in blocks of `sizeBlock` would take megabytes.)
    static constexpr size_t firstSizeBlock = size_t{1} << 13;
    static constexpr size_t sizeBlock = size_t{1} << 17;
    using SizeBlock = std::vector<SizeKey, HugePageAllocator<SizeKey>>;
    std::vector<SizeBlock> fileSizes_;
    std::vector<SizeBlock> folderSizes_;
    uint64_t sizeKeyBytes_ = 0; // room of the blocks
};

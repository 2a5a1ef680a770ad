#pragma once
#include "index/EntryInfo.h"
#include "util/HugePageAllocator.h"
#include "util/UniqueFd.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

// Writes a fresh index's entries table and its three secondary indexes straight into the database
// file as SQLite b-tree pages, in the format SQLite reads (records, varints, cells, interior levels),
// instead of inserting row by row and building each index afterwards with a sort of its own.
//
// Rows are encoded into records as they are added, in any order. A small scan's records stay in memory; a
// large one's go at once, in large sequential writes, to an unnamed temporary file in the folder given (the
// system's page cache holds them, not the process). Memory keeps per row a short key: where its record
// lies, its size key (files and folders), its parent and its name, placed by id as the rows come (the
// scanner's ids are dense), so they need no sort by id afterwards; each file's and folder's size key also
// goes to a list of its kind as it comes. `writeInto` then sorts the index keys by their index's order,
// reads the records back in ranges (from the file), fills leaf pages in key order, builds the interior
// levels bottom up and appends the pages to the file, the four trees side by side (in parallel); each
// tree's root goes to the root page SQLite gave the (then empty) tree, so the schema stays SQLite's own.
// The trees:
//   entries                        rowid = id, every column in table order
//   (parent_id, name)              every row
//   (alloc_size DESC)  kind = 0    files
//   (self_alloc DESC)  kind = 1    folders
// Values are stored as SQLite stores them: integers in their shortest serial type (0 and 1 without a
// body), reals that are whole numbers of fewer than 48 bits as integers, NaN as NULL, text as given.
// Payloads too large for a page's local share spill into overflow pages.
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

    // Bytes of records kept in memory, at most: a scan of up to about 400,000 rows writes no temporary file.
    static constexpr uint64_t keptInMemory = uint64_t{32} << 20;

    // The temporary file goes into `spillFolder` (best on the file system of the database). The records are
    // kept in memory while they take at most `keptBytes`; once they would take more, they all go to the
    // file, and every later one as it comes.
    IndexPageWriter(uint32_t pageSize, const std::string& spillFolder, uint64_t keptBytes = keptInMemory);
    ~IndexPageWriter();
    IndexPageWriter(const IndexPageWriter&) = delete;
    IndexPageWriter& operator=(const IndexPageWriter&) = delete;

    // Encodes one row. False, and nothing kept, when a row with the same id was added before. Throws
    // std::bad_alloc when memory runs out (or the records would pass a terabyte).
    bool add(const Row& row);
    uint64_t rows() const { return rows_; }
    // The error number of the first failure to create or write the temporary file, or 0. Once set, the
    // rows are no longer kept and `writeInto` returns it.
    int error() const { return spillError_; }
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

private:
    struct RowRef {
        RowRef() {} // left unset: `writeInto` fills a million of them at once, in parallel
        RowRef(int64_t id, const uint8_t* key) : id(id), key(key) {}
        int64_t id;
        const uint8_t* key; // in `chunks_`: the record's place in the file, its parent and name
    };

    uint8_t* reserve(size_t bytes);
    void spill();
    // Every row's id and key in id order, into `refs_`; false for a repeated id.
    bool gatherRefs();

    uint32_t pageSize_;
    // The row keys, in chunks mapped whole (given back to the system as soon as the writer goes).
    std::vector<std::vector<uint8_t, HugePageAllocator<uint8_t>>> chunks_;
    size_t chunkUsed_ = 0;
    size_t chunkSize_ = 0;
    uint64_t recordBytes_ = 0; // records in `kept_`, or in the file and in `pending_`
    uint64_t keptBytes_;
    std::vector<uint8_t, HugePageAllocator<uint8_t>> kept_; // every record so far, until `spilled_`
    bool spilled_ = false;
    UniqueFd spillFile_;
    int spillError_ = 0;
    std::vector<uint8_t> pending_; // records not yet written
    uint64_t rows_ = 0;
    uint32_t longestName_ = 0;
    // The keys of the ids below `denseIds`, by id, in blocks of `slotsPerBlock` made as ids reach them
    // (a null slot: no row of that id yet); the rows of other ids (none, from the scanner) in the order
    // they came, their ids in a set for the repeated-id check.
    // A block is mapped whole (2 MiB), so it starts zeroed and faults in as one huge page.
    static constexpr int slotBits = 18;
    static constexpr size_t slotsPerBlock = size_t{1} << slotBits;
    struct Unmap {
        void operator()(const uint8_t** block) const;
    };
    using SlotBlock = std::unique_ptr<const uint8_t*[], Unmap>;
    std::vector<SlotBlock> slots_;
    std::vector<RowRef> sparse_;
    std::unordered_set<int64_t> sparseIds_;
    std::vector<RowRef, HugePageAllocator<RowRef>> refs_; // made by `writeInto`
    // The files' and the folders' size keys, as the rows come.
    std::vector<SizeKey, HugePageAllocator<SizeKey>> fileSizes_;
    std::vector<SizeKey, HugePageAllocator<SizeKey>> folderSizes_;
};

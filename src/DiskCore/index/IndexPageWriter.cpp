#include "index/IndexPageWriter.h"
#include "util/Log.h"


#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <mutex>
#include <new>
#include <sys/mman.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_invoke.h>
#include <tbb/parallel_sort.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>

namespace {

// Gives a container's memory back. (`c = {}` would only empty it: that assigns an empty list and keeps the
// capacity.)
template <class Container>
void release(Container& c) {
    Container().swap(c);
}

constexpr size_t chunkBytes = size_t{4} << 20;
constexpr size_t hugePage = size_t{2} << 20;
// Records are written to the temporary file in blocks of about this size.
constexpr size_t spillBytes = size_t{1} << 20;
// A record's place in the temporary file takes five bytes of its key.
constexpr int offsetBytes = 5;
constexpr uint64_t spillLimit = uint64_t{1} << (8 * offsetBytes);
// Records this close together in the file are read back in one read, the bytes between them with them.
constexpr uint64_t readGap = 1024;
// Rows of ids below this are kept in slots by id; the rest (none, from the scanner) in a list of their own.
constexpr int64_t denseIds = int64_t{1} << 27;

// ---------------------------------------------------------------- SQLite's encodings

inline int varintLength(uint64_t v) {
    if (v <= 0x7f) return 1;
    if (v > 0x00ff'ffff'ffff'ffffULL) return 9;
    int n = 1;
    while (v > 0x7f) {
        v >>= 7;
        ++n;
    }
    return n;
}

// Big-endian groups of 7 bits, the high bit set on all but the last; a ninth byte carries 8 bits.
int putVarint(uint8_t* p, uint64_t v) {
    if (v <= 0x7f) {
        p[0] = static_cast<uint8_t>(v);
        return 1;
    }
    if (v > 0x00ff'ffff'ffff'ffffULL) {
        p[8] = static_cast<uint8_t>(v);
        v >>= 8;
        for (int i = 7; i >= 0; --i) {
            p[i] = static_cast<uint8_t>((v & 0x7f) | 0x80);
            v >>= 7;
        }
        return 9;
    }
    uint8_t reversed[9];
    int n = 0;
    do {
        reversed[n++] = static_cast<uint8_t>((v & 0x7f) | 0x80);
        v >>= 7;
    } while (v != 0);
    reversed[0] &= 0x7f;
    for (int i = 0; i < n; ++i) p[i] = reversed[n - 1 - i];
    return n;
}

int getVarint(const uint8_t* p, uint64_t& v) {
    v = 0;
    for (int i = 0; i < 8; ++i) {
        v = (v << 7) | (p[i] & 0x7f);
        if ((p[i] & 0x80) == 0) return i + 1;
    }
    v = (v << 8) | p[8];
    return 9;
}

// The low `bytes` bytes of `v` (at most 8), most significant first.
inline void putBigEndian(uint8_t* p, uint64_t v, int bytes) {
    if (bytes <= 0) return;
    const uint64_t swapped = __builtin_bswap64(v << (64 - 8 * bytes));
    std::memcpy(p, &swapped, static_cast<size_t>(bytes));
}

uint64_t getBigEndian(const uint8_t* p, int bytes) {
    uint64_t v = 0;
    for (int k = 0; k < bytes; ++k) v = (v << 8) | p[k];
    return v;
}

// One column value of a record: its serial type and body.
struct Value {
    uint64_t type = 0; // 0 NULL
    uint32_t bytes = 0;
    uint64_t bits = 0;
    const char* text = nullptr;
};

// The shortest serial type that holds the integer; 0 and 1 have no body (schema format 4).
// Chosen by the number of significant bits of the value (or of its complement, when negative): a type of
// n bytes holds values of up to 8n - 1 such bits.
inline Value integer(int64_t i) {
    const auto bits = static_cast<uint64_t>(i);
    if (bits <= 1) return {8 + bits, 0, 0, nullptr};
    const uint64_t u = i < 0 ? ~bits : bits;
    static constexpr uint8_t typeOf[65] = {1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3,
                                           3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5,
                                           5, 5, 5, 5, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6};
    static constexpr uint8_t bytesOf[7] = {0, 1, 2, 3, 4, 6, 8};
    const int significant = u == 0 ? 0 : 64 - __builtin_clzll(u);
    const uint8_t type = typeOf[significant];
    return {type, bytesOf[type], bits, nullptr};
}

// A real for a column of REAL affinity: NaN is NULL, a whole number that fits in six bytes is kept as an
// integer (and read back as a real), anything else is an 8-byte IEEE double.
Value real(double r) {
    if (std::isnan(r)) return {};
    if (r >= -140'737'488'355'328.0 && r <= 140'737'488'355'327.0) {
        const auto i = static_cast<int64_t>(r);
        if (static_cast<double>(i) == r) return integer(i);
    }
    uint64_t bits;
    std::memcpy(&bits, &r, sizeof bits);
    return {7, 8, bits, nullptr};
}

Value text(const std::string& s) { return {13 + 2 * static_cast<uint64_t>(s.size()), static_cast<uint32_t>(s.size()), 0, s.data()}; }

// Body bytes of a serial type of one byte's worth (integers, NULL, the constants).
int integerBytes(uint64_t type) {
    static constexpr int bytes[10] = {0, 1, 2, 3, 4, 6, 8, 8, 0, 0};
    return type < 10 ? bytes[type] : 0;
}

int64_t integerValue(uint64_t type, const uint8_t* body) {
    if (type == 8 || type == 9) return static_cast<int64_t>(type - 8);
    const int n = integerBytes(type);
    if (n == 0) return 0;
    uint64_t v = getBigEndian(body, n);
    if (n < 8 && (v >> (8 * n - 1)) != 0) v |= ~uint64_t{0} << (8 * n); // sign extension
    return static_cast<int64_t>(v);
}

// Header then bodies; the header is short here (at most 21 serial types), so its length takes one byte.
size_t recordSize(const Value* values, size_t count) {
    size_t header = 1;
    size_t body = 0;
    for (size_t i = 0; i < count; ++i) {
        header += static_cast<size_t>(varintLength(values[i].type));
        body += values[i].bytes;
    }
    return header + body;
}

void putRecord(uint8_t* out, const Value* values, size_t count) {
    size_t header = 1;
    for (size_t i = 0; i < count; ++i) header += static_cast<size_t>(varintLength(values[i].type));
    out[0] = static_cast<uint8_t>(header);
    uint8_t* h = out + 1;
    uint8_t* b = out + header;
    for (size_t i = 0; i < count; ++i) {
        const Value& v = values[i];
        if (v.type <= 0x7f) *h++ = static_cast<uint8_t>(v.type);
        else h += putVarint(h, v.type);
        // Text is copied as it is; any other body (integers, an 8-byte real) is the value big-endian.
        if (v.text) std::memcpy(b, v.text, v.bytes);
        else putBigEndian(b, v.bits, static_cast<int>(v.bytes));
        b += v.bytes;
    }
}

// The parent and name of an entries record, as the (parent_id, name) index needs them.
struct ParentName {
    uint64_t parentType;
    const uint8_t* parent; // body of parent_id, the name's bytes right after it
    uint64_t nameType;
    const uint8_t* name;
    uint32_t nameLength;
};

using SizeKey = IndexPageWriter::SizeKey;
using SizeKeys = std::vector<SizeKey, HugePageAllocator<SizeKey>>;

// Which size index a row goes to.
enum SizeIndex : uint8_t { filesBySize = 0, foldersBySize = 1, noSizeIndex = 2 };

// What memory keeps of a row besides its id, packed: the record's offset in the temporary file (five
// bytes, big-endian), the record's size (varint), its size index (one byte) and, for the two that have
// one, its size (varint), parent_id's serial type (one byte), name's serial type (varint), then
// parent_id's body and the name's bytes as the record holds them. Its parts are decoded each alone,
// where they are needed: the sorts and the pages read them again and again.

// The bytes after a varint.
const uint8_t* pastVarint(const uint8_t* p) {
    for (int i = 0; i < 8; ++i)
        if ((p[i] & 0x80) == 0) return p + i + 1;
    return p + 9;
}

// The row's parent and name.
ParentName parentName(const uint8_t* key) {
    const uint8_t* p = pastVarint(key + offsetBytes);
    if (*p++ != noSizeIndex) p = pastVarint(p);
    ParentName n;
    n.parentType = *p++;
    p += getVarint(p, n.nameType);
    n.parent = p;
    n.name = p + integerBytes(n.parentType);
    n.nameLength = static_cast<uint32_t>((n.nameType - 13) / 2);
    return n;
}

// Where the record lies in the temporary file, and its size.
std::pair<uint64_t, uint32_t> recordPlace(const uint8_t* key) {
    uint64_t size = 0;
    getVarint(key + offsetBytes, size);
    return {getBigEndian(key, offsetBytes), static_cast<uint32_t>(size)};
}

// The bytes of the key of a record of `size` bytes.
size_t keySize(const uint8_t* record, size_t size, SizeIndex sizeIndex, int64_t sizeValue) {
    uint64_t nameType = 0;
    const int nameTypeBytes = getVarint(record + 3, nameType);
    return offsetBytes + static_cast<size_t>(varintLength(size)) + 1 +
           (sizeIndex != noSizeIndex ? static_cast<size_t>(varintLength(static_cast<uint64_t>(sizeValue))) : 0) + 1 +
           static_cast<size_t>(nameTypeBytes) + static_cast<size_t>(integerBytes(record[2])) + (nameType - 13) / 2;
}

// Writes that key into `out`.
void putKey(uint8_t* out, const uint8_t* record, size_t size, uint64_t offset, SizeIndex sizeIndex, int64_t sizeValue) {
    // record[0]: the header's length; record[1]: the id column, NULL (the rowid holds it); record[2]:
    // parent_id's serial type, one byte; then name's.
    uint64_t nameType = 0;
    const int nameTypeBytes = getVarint(record + 3, nameType);
    putBigEndian(out, offset, offsetBytes);
    out += offsetBytes;
    out += putVarint(out, size);
    *out++ = sizeIndex;
    if (sizeIndex != noSizeIndex) out += putVarint(out, static_cast<uint64_t>(sizeValue));
    *out++ = record[2];
    std::memcpy(out, record + 3, static_cast<size_t>(nameTypeBytes));
    out += nameTypeBytes;
    std::memcpy(out, record + record[0], static_cast<size_t>(integerBytes(record[2])) + (nameType - 13) / 2);
}

// ---------------------------------------------------------------- pages

// Page images and records read back: every byte is written before it is read, so they grow without being
// zeroed first (for fresh buffers the zeros cost about as much as filling them).
using Bytes = std::vector<uint8_t, HugePageAllocator<uint8_t>>;
// Sizes and sort keys, one for each row: large arrays, each element written before it is read.
using Sizes = std::vector<uint32_t, HugePageAllocator<uint32_t>>;

bool readAll(int fd, uint8_t* p, size_t n, off_t at) {
    while (n > 0) {
        const ssize_t got = ::pread(fd, p, n, at);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        p += got;
        n -= static_cast<size_t>(got);
        at += got;
    }
    return true;
}


// What fits where: the payload bytes of a cell kept on its page, the rest in overflow pages.
struct Geometry {
    uint32_t usable;
    uint32_t tableMaxLocal;
    uint32_t indexMaxLocal;
    uint32_t minLocal;

    explicit Geometry(uint32_t u)
        : usable(u), tableMaxLocal(u - 35), indexMaxLocal((u - 12) * 64 / 255 - 23), minLocal((u - 12) * 32 / 255 - 23) {}

    uint32_t local(uint64_t payload, uint32_t maxLocal) const {
        if (payload <= maxLocal) return static_cast<uint32_t>(payload);
        const uint64_t k = minLocal + (payload - minLocal) % (usable - 4);
        return k <= maxLocal ? static_cast<uint32_t>(k) : minLocal;
    }
    // Local bytes plus the overflow pointer, if any.
    uint32_t stored(uint64_t payload, uint32_t maxLocal) const {
        const uint32_t l = local(payload, maxLocal);
        return l + (l < payload ? 4 : 0);
    }
    uint32_t overflowPages(uint64_t payload, uint32_t maxLocal) const {
        const uint64_t rest = payload - local(payload, maxLocal);
        return static_cast<uint32_t>((rest + usable - 5) / (usable - 4));
    }
};

// Hands out page numbers past the file's end and writes runs of consecutive pages, each from the thread
// that filled it, and sets each run on its way to the disk at once, so that the flush before the file is
// renamed finds little left to do. (A writing thread of its own fell behind the threads filling pages on
// a busy machine, where it got a share of a core: copying a run into the page cache takes far less than
// filling it, and the file system orders writes of one file by itself.)
class PageSink {
public:
    PageSink(int fd, uint32_t pageSize, uint32_t firstFree) : fd_(fd), pageSize_(pageSize), next_(firstFree) {}

    // `count` consecutive page numbers; from any thread.
    uint32_t allocate(uint32_t count) { return next_.fetch_add(count, std::memory_order_relaxed); }
    uint32_t pageCount() const { return next_.load(std::memory_order_relaxed) - 1; }

    // An empty buffer to fill, with the memory of one already written when there is one.
    Bytes buffer() {
        std::lock_guard guard(lock_);
        if (spares_.empty()) return {};
        Bytes b = std::move(spares_.back());
        spares_.pop_back();
        return b;
    }
    // Writes `pages` (whole pages) into the file at page `first` onwards; from any thread. After a failure
    // nothing more is written.
    void write(uint32_t first, Bytes&& pages) {
        if (pages.empty()) return;
        if (error_.load(std::memory_order_relaxed) == 0) put(first, pages);
        pages.clear();
        std::lock_guard guard(lock_);
        if (spares_.size() < maxSpares) spares_.push_back(std::move(pages));
    }
    // The first failure's error number, or 0.
    int error() const { return error_.load(); }

private:
    // Written buffers kept for reuse, at most: one for each thread that fills pages, about.
    static constexpr size_t maxSpares = 16;

    void put(uint32_t first, const Bytes& pages) {
        const off_t at = static_cast<off_t>(first - 1) * pageSize_;
        const uint8_t* p = pages.data();
        size_t left = pages.size();
        off_t to = at;
        while (left > 0) {
            const ssize_t n = ::pwrite(fd_, p, left, to);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                int expected = 0;
                error_.compare_exchange_strong(expected, n < 0 ? errno : EIO);
                return;
            }
            p += n;
            left -= static_cast<size_t>(n);
            to += n;
        }
        ::sync_file_range(fd_, at, static_cast<off_t>(pages.size()), SYNC_FILE_RANGE_WRITE);
    }

    int fd_;
    uint32_t pageSize_;
    std::atomic<uint32_t> next_;
    std::mutex lock_;
    std::vector<Bytes> spares_;
    std::atomic<int> error_{0};
};

// Writes one b-tree page into `bytes`: header, cell pointers from the front, cells packed at the end.
class PageImage {
public:
    enum Kind : uint8_t { indexInterior = 2, tableInterior = 5, indexLeaf = 10, tableLeaf = 13 };

    static bool isInterior(Kind kind) { return kind == indexInterior || kind == tableInterior; }
    // Bytes a page offers its cells and their 2-byte pointers.
    static uint32_t room(uint32_t usable, Kind kind) { return usable - (isInterior(kind) ? 12 : 8); }

    // `cells` bytes of cells will follow, `count` of them.
    PageImage(uint8_t* bytes, uint32_t usable, Kind kind, uint32_t count, uint32_t cells) : bytes_(bytes) {
        const uint32_t header = isInterior(kind) ? 12 : 8;
        std::memset(bytes, 0, header);
        bytes[0] = kind;
        putBigEndian(bytes + 3, count, 2);
        const uint32_t content = usable - cells;
        putBigEndian(bytes + 5, content == 65'536 ? 0 : content, 2);
        pointer_ = header;
        next_ = content;
        std::memset(bytes + header + 2 * count, 0, content - header - 2 * count); // the unused middle
    }
    void setRightMost(uint32_t page) { putBigEndian(bytes_ + 8, page, 4); }
    // Room for the next cell of `size` bytes; its pointer is recorded.
    uint8_t* cell(uint32_t size) {
        putBigEndian(bytes_ + pointer_, next_, 2);
        pointer_ += 2;
        uint8_t* at = bytes_ + next_;
        next_ += size;
        return at;
    }

private:
    uint8_t* bytes_;
    uint32_t pointer_;
    uint32_t next_;
};

// Items [begin, end) of one page.
struct Range {
    size_t begin;
    size_t end;
};

// Packs items into as few pages as the order allows: each page takes items while they fit (a cell costs
// its bytes and a 2-byte pointer). With `lift`, the item after each page but the last goes up to the
// parent level (an index b-tree keeps every key once, the dividers in the interior pages); should that
// leave the last page empty, the page before gives up its last item instead. Zero items make one empty
// page, the root of an empty tree.
std::vector<Range> pack(const Sizes& sizes, uint32_t room, bool lift) {
    const size_t n = sizes.size();
    std::vector<Range> pages;
    size_t i = 0;
    for (;;) {
        const size_t begin = i;
        uint64_t used = 0;
        while (i < n && used + sizes[i] + 2 <= room) used += sizes[i++] + 2;
        pages.push_back({begin, i});
        if (i >= n) break;
        if (lift && ++i == n) {
            // The divider was the last item: it becomes the last page, and the item before it divides.
            pages.back().end -= 1;
            pages.push_back({n - 1, n});
            break;
        }
    }
    return pages;
}

// Table interior pages: a page covering children [begin, end] holds a cell for each child but its last,
// which is the right-most pointer; no page is left with a right-most pointer alone.
std::vector<Range> packChildren(const Sizes& sizes, uint32_t room) {
    const size_t m = sizes.size();
    std::vector<Range> pages;
    size_t a = 0;
    while (a < m) {
        uint64_t used = 0;
        size_t j = a;
        while (j + 1 < m && used + sizes[j] + 2 <= room) used += sizes[j++] + 2;
        pages.push_back({a, j});
        a = j + 1;
    }
    if (pages.size() > 1 && pages.back().begin == pages.back().end) {
        pages[pages.size() - 2].end -= 1;
        pages.back().begin -= 1;
    }
    return pages;
}

// Writes a payload's local part at `out` and the rest into overflow pages at `overflow`, numbered from
// `first` on, each holding the next one's number; gives the number of overflow pages.
uint32_t putPayload(uint8_t* out, const uint8_t* payload, uint64_t size, uint32_t maxLocal, const Geometry& g,
                    uint8_t* overflow, uint32_t first) {
    const uint32_t local = g.local(size, maxLocal);
    std::memcpy(out, payload, local);
    if (local == size) return 0;
    const uint32_t pages = g.overflowPages(size, maxLocal);
    putBigEndian(out + local, first, 4);
    const uint32_t perPage = g.usable - 4;
    for (uint32_t k = 0; k < pages; ++k) {
        uint8_t* page = overflow + static_cast<size_t>(k) * g.usable;
        std::memset(page, 0, g.usable);
        putBigEndian(page, k + 1 < pages ? first + k + 1 : 0, 4);
        const uint64_t from = local + static_cast<uint64_t>(k) * perPage;
        std::memcpy(page + 4, payload + from, std::min<uint64_t>(perPage, size - from));
    }
    return pages;
}

// The cells of one level. `Cells` gives, for item i: overflowPages(i); and open(begin, end), what the
// items from `begin` to `end` need in memory, with put(i, out, overflow, first) that writes the cell (its
// size known from `sizes`) and its overflow pages. `rightMost(range)` gives an interior page's right-most
// child.
template <class Cells, class RightMost>
std::vector<uint32_t> writeLevel(const std::vector<Range>& ranges, const Sizes& sizes,
                                 PageImage::Kind kind, const Cells& cells, const RightMost& rightMost,
                                 uint32_t root, const Geometry& g, PageSink& sink) {
    const size_t count = ranges.size();
    std::vector<uint32_t> overflow(count, 0);
    tbb::parallel_for(size_t{0}, count, [&](size_t k) {
        for (size_t i = ranges[k].begin; i < ranges[k].end; ++i) overflow[k] += cells.overflowPages(i);
    });
    auto fill = [&](const auto& source, size_t k, uint8_t* page, uint8_t* overflowPages, uint32_t firstOverflow) {
        const Range& r = ranges[k];
        uint32_t bytes = 0;
        for (size_t i = r.begin; i < r.end; ++i) bytes += sizes[i];
        PageImage image(page, g.usable, kind, static_cast<uint32_t>(r.end - r.begin), bytes);
        if (PageImage::isInterior(kind)) image.setRightMost(rightMost(r));
        uint32_t used = 0;
        for (size_t i = r.begin; i < r.end; ++i)
            used += source.put(i, image.cell(sizes[i]), overflowPages + static_cast<size_t>(used) * g.usable,
                               firstOverflow + used);
    };

    std::vector<uint32_t> numbers(count);
    if (count == 1) {
        Bytes buffer;
        // The top of the tree goes to its root page; its overflow pages, if any, past the end.
        numbers[0] = root;
        const uint32_t firstOverflow = sink.allocate(overflow[0]);
        Bytes page(g.usable);
        buffer.resize(static_cast<size_t>(overflow[0]) * g.usable);
        fill(cells.open(ranges[0].begin, ranges[0].end), 0, page.data(), buffer.data(), firstOverflow);
        sink.write(root, std::move(page));
        sink.write(firstOverflow, std::move(buffer));
        return numbers;
    }
    // Each page followed by its overflow pages, in runs of consecutive pages; each run is filled by one
    // task into a buffer of its own and goes to the file whenever it is done (runs may land in any order).
    // The level's pages are numbered in one piece: other trees take numbers meanwhile.
    uint32_t levelPages = 0;
    for (size_t k = 0; k < count; ++k) levelPages += 1 + overflow[k];
    for (size_t k = 0, next = sink.allocate(levelPages); k < count; next += 1 + overflow[k++]) numbers[k] = static_cast<uint32_t>(next);
    // At most 16 pages to a run, and fewer in a small level, so that every core gets several runs.
    const auto cores = static_cast<uint32_t>(std::max(1, tbb::this_task_arena::max_concurrency()));
    const uint32_t runPages = std::clamp<uint32_t>(levelPages / (4 * cores), 1, 16);
    std::vector<Range> runs;
    for (size_t k = 0; k < count;) {
        const size_t from = k;
        uint32_t pages = 0;
        while (k < count && (pages == 0 || pages + 1 + overflow[k] <= runPages)) pages += 1 + overflow[k++];
        runs.push_back({from, k});
    }
    tbb::parallel_for(size_t{0}, runs.size(), [&](size_t r) {
        const uint32_t first = numbers[runs[r].begin];
        const uint32_t last = numbers[runs[r].end - 1] + overflow[runs[r].end - 1];
        Bytes buffer = sink.buffer();
        buffer.resize(static_cast<size_t>(last - first + 1) * g.usable);
        const auto& source = cells.open(ranges[runs[r].begin].begin, ranges[runs[r].end - 1].end);
        for (size_t j = runs[r].begin; j < runs[r].end; ++j) {
            uint8_t* page = buffer.data() + static_cast<size_t>(numbers[j] - first) * g.usable;
            fill(source, j, page, page + g.usable, numbers[j] + 1);
        }
        sink.write(first, std::move(buffer));
    });
    return numbers;
}

template <class F>
Sizes sizesOf(size_t n, const F& size) {
    Sizes sizes(n);
    tbb::parallel_for(tbb::blocked_range<size_t>(0, n, 4096), [&](const tbb::blocked_range<size_t>& r) {
        for (size_t i = r.begin(); i < r.end(); ++i) sizes[i] = size(i);
    });
    return sizes;
}

// A table b-tree (rows by rowid) over `n` rows given in rowid order by `rowAt(i)` (id, offset and size of
// the record in `memory`, or in the file `records` when `memory` is null). A failed read of the records is
// kept in `readError` (the pages are written all the same).
template <class RowAt>
void buildTable(size_t n, const RowAt& rowAt, const uint8_t* memory, int records, std::atomic<int>& readError,
                uint32_t root, const Geometry& g, PageSink& sink) {
    struct Leaves {
        const RowAt& rowAt;
        const Geometry& g;
        const uint8_t* memory;
        int records;
        std::atomic<int>& readError;
        std::vector<Bytes>& scratch; // by thread, for the records of one run
        struct Loaded {
            const Leaves& leaves;
            size_t begin;
            const uint8_t* bytes;
            std::vector<size_t> at; // of each row's record in `bytes`
            Bytes own; // holds `bytes` when read outside the pool's threads
            uint32_t put(size_t i, uint8_t* out, uint8_t* overflow, uint32_t first) const {
                const auto row = leaves.rowAt(i);
                out += putVarint(out, row.size);
                out += putVarint(out, static_cast<uint64_t>(row.id));
                return putPayload(out, bytes + at[i - begin], row.size, leaves.g.tableMaxLocal, leaves.g, overflow, first);
            }
        };
        uint32_t overflowPages(size_t i) const { return g.overflowPages(rowAt(i).size, g.tableMaxLocal); }
        Loaded open(size_t begin, size_t end) const {
            Loaded loaded{*this, begin, memory, std::vector<size_t>(end - begin), {}};
            if (memory) {
                for (size_t k = 0; k < loaded.at.size(); ++k) loaded.at[k] = rowAt(begin + k).offset;
                return loaded;
            }
            // The rows by their records' places (mostly in that order already).
            struct Place {
                uint64_t offset;
                uint64_t size;
                size_t k;
                bool operator<(const Place& other) const { return offset < other.offset; }
            };
            std::vector<Place> order(end - begin);
            for (size_t k = 0; k < order.size(); ++k) {
                const auto row = rowAt(begin + k);
                order[k] = {row.offset, row.size, k};
            }
            if (!std::is_sorted(order.begin(), order.end())) std::sort(order.begin(), order.end());
            // Spans of the file: [from, to) read to `bytes` at `into`.
            struct Span {
                uint64_t from;
                uint64_t to;
                size_t into;
            };
            std::vector<Span> spans;
            size_t total = 0;
            for (const Place& row : order) {
                if (spans.empty() || row.offset > spans.back().to + readGap) {
                    total += spans.empty() ? 0 : spans.back().to - spans.back().from;
                    spans.push_back({row.offset, row.offset, total});
                }
                Span& span = spans.back();
                span.to = std::max<uint64_t>(span.to, row.offset + row.size);
                loaded.at[row.k] = span.into + (row.offset - span.from);
            }
            if (!spans.empty()) total += spans.back().to - spans.back().from;
            // The records go to a buffer of the thread's own, kept from run to run (they are used before
            // the thread takes other work): a fresh one for each run would be mapped and faulted in page
            // by page, at a cost near that of the read itself.
            const int thread = tbb::this_task_arena::current_thread_index();
            Bytes& buffer =
                thread >= 0 && static_cast<size_t>(thread) < scratch.size() ? scratch[static_cast<size_t>(thread)] : loaded.own;
            if (buffer.size() < total) buffer.resize(total);
            loaded.bytes = buffer.data();
            for (const Span& span : spans) {
                if (!readAll(records, buffer.data() + span.into, span.to - span.from, static_cast<off_t>(span.from))) {
                    int expected = 0;
                    readError.compare_exchange_strong(expected, errno ? errno : EIO);
                }
            }
            return loaded;
        }
    };
    Sizes sizes = sizesOf(n, [&](size_t i) {
        const auto row = rowAt(i);
        return static_cast<uint32_t>(varintLength(row.size) + varintLength(static_cast<uint64_t>(row.id))) +
               g.stored(row.size, g.tableMaxLocal);
    });
    std::vector<Range> ranges = pack(sizes, PageImage::room(g.usable, PageImage::tableLeaf), false);
    std::vector<Bytes> scratch(static_cast<size_t>(tbb::this_task_arena::max_concurrency()));
    std::vector<uint32_t> children = writeLevel(ranges, sizes, PageImage::tableLeaf, Leaves{rowAt, g, memory, records, readError, scratch},
                                                [](const Range&) { return 0u; }, root, g, sink);
    release(scratch);
    std::vector<int64_t> keys(ranges.size()); // the largest rowid below each child
    for (size_t k = 0; k < ranges.size(); ++k) keys[k] = ranges[k].end > ranges[k].begin ? rowAt(ranges[k].end - 1).id : 0;

    struct Interior {
        const std::vector<uint32_t>& children;
        const std::vector<int64_t>& keys;
        uint32_t overflowPages(size_t) const { return 0; }
        const Interior& open(size_t, size_t) const { return *this; }
        uint32_t put(size_t j, uint8_t* out, uint8_t*, uint32_t) const {
            putBigEndian(out, children[j], 4);
            putVarint(out + 4, static_cast<uint64_t>(keys[j]));
            return 0;
        }
    };
    while (children.size() > 1) {
        sizes.assign(children.size(), 0);
        for (size_t j = 0; j < children.size(); ++j) sizes[j] = 4 + static_cast<uint32_t>(varintLength(static_cast<uint64_t>(keys[j])));
        ranges = packChildren(sizes, PageImage::room(g.usable, PageImage::tableInterior));
        std::vector<uint32_t> up = writeLevel(ranges, sizes, PageImage::tableInterior, Interior{children, keys},
                                              [&](const Range& r) { return children[r.end]; }, root, g, sink);
        std::vector<int64_t> upKeys(ranges.size());
        for (size_t k = 0; k < ranges.size(); ++k) upKeys[k] = keys[ranges[k].end];
        children = std::move(up);
        keys = std::move(upKeys);
    }
}

// An index b-tree over `n` keys in index order: `payloadSize(i)` gives the size of key i's record and
// `encode(i, out)` writes it (at most `maxPayload` bytes).
template <class PayloadSize, class Encode>
void buildIndex(size_t n, const PayloadSize& payloadSize, const Encode& encode, size_t maxPayload, uint32_t root,
                const Geometry& g, PageSink& sink) {
    // Items of a level: keys by position; in interior levels each with its left child.
    struct Cells {
        const std::vector<size_t>* keys; // null: the leaves, key i is item i
        const std::vector<uint32_t>* children;
        const PayloadSize& payloadSize;
        const Encode& encode;
        size_t maxPayload;
        const Geometry& g;
        size_t key(size_t i) const { return keys ? (*keys)[i] : i; }
        uint32_t overflowPages(size_t i) const { return g.overflowPages(payloadSize(key(i)), g.indexMaxLocal); }
        const Cells& open(size_t, size_t) const { return *this; }
        uint32_t put(size_t i, uint8_t* out, uint8_t* overflow, uint32_t first) const {
            if (children) {
                putBigEndian(out, (*children)[i], 4);
                out += 4;
            }
            const uint64_t size = payloadSize(key(i));
            out += putVarint(out, size);
            if (size <= g.indexMaxLocal) {
                encode(key(i), out);
                return 0;
            }
            std::vector<uint8_t> payload(maxPayload);
            encode(key(i), payload.data());
            return putPayload(out, payload.data(), size, g.indexMaxLocal, g, overflow, first);
        }
        uint32_t size(size_t i) const {
            const uint64_t p = payloadSize(key(i));
            return (children ? 4u : 0u) + static_cast<uint32_t>(varintLength(p)) + g.stored(p, g.indexMaxLocal);
        }
    };

    Cells leaves{nullptr, nullptr, payloadSize, encode, maxPayload, g};
    Sizes sizes = sizesOf(n, [&](size_t i) { return leaves.size(i); });
    std::vector<Range> ranges = pack(sizes, PageImage::room(g.usable, PageImage::indexLeaf), true);
    std::vector<uint32_t> children = writeLevel(ranges, sizes, PageImage::indexLeaf, leaves,
                                                [](const Range&) { return 0u; }, root, g, sink);
    std::vector<size_t> dividers; // the key between each two children
    for (size_t k = 1; k < ranges.size(); ++k) dividers.push_back(ranges[k].begin - 1);
    while (children.size() > 1) {
        Cells interior{&dividers, &children, payloadSize, encode, maxPayload, g};
        sizes = sizesOf(dividers.size(), [&](size_t j) { return interior.size(j); });
        ranges = pack(sizes, PageImage::room(g.usable, PageImage::indexInterior), true);
        std::vector<uint32_t> up = writeLevel(ranges, sizes, PageImage::indexInterior, interior,
                                              [&](const Range& r) { return children[r.end]; }, root, g, sink);
        std::vector<size_t> upDividers;
        for (size_t k = 1; k < ranges.size(); ++k) upDividers.push_back(dividers[ranges[k].begin - 1]);
        children = std::move(up);
        dividers = std::move(upDividers);
    }
}

bool writeAll(int fd, const uint8_t* p, size_t n, off_t at) {
    while (n > 0) {
        const ssize_t put = ::pwrite(fd, p, n, at);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            if (put == 0) errno = EIO;
            return false;
        }
        p += put;
        n -= static_cast<size_t>(put);
        at += put;
    }
    return true;
}

} // namespace

IndexPageWriter::IndexPageWriter(uint32_t pageSize, const std::string& spillFolder, uint64_t keptBytes)
    : pageSize_(pageSize), keptBytes_(keptBytes) {
    // Unnamed from the start where the file system allows; else named for a moment and unlinked at once.
    spillFile_.reset(::open(spillFolder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (!spillFile_) {
        std::string name = spillFolder + "/.index-records-XXXXXX";
        spillFile_.reset(::mkostemp(name.data(), O_CLOEXEC));
        if (spillFile_) ::unlink(name.c_str());
    }
    if (!spillFile_) spillError_ = errno ? errno : EIO;
}

void IndexPageWriter::spill() {
    if (pending_.empty()) return;
    if (spillError_ == 0 &&
        !writeAll(spillFile_.get(), pending_.data(), pending_.size(), static_cast<off_t>(recordBytes_ - pending_.size())))
        spillError_ = errno ? errno : EIO;
    pending_.clear();
}

IndexPageWriter::~IndexPageWriter() = default;

void IndexPageWriter::Unmap::operator()(const uint8_t** block) const {
    HugePageAllocator<const uint8_t*>().deallocate(block, slotsPerBlock);
}

uint8_t* IndexPageWriter::reserve(size_t bytes) {
    if (chunks_.empty() || chunkUsed_ + bytes > chunkSize_) {
        // Whole huge pages where the system offers them: a scan's row keys take tens of megabytes, and
        // a fault per 4 KiB page would cost the writer thread more than encoding them.
        chunkSize_ = (std::max(chunkBytes, bytes) + hugePage - 1) / hugePage * hugePage;
        chunks_.emplace_back(chunkSize_);
        chunkUsed_ = 0;
    }
    uint8_t* at = chunks_.back().data() + chunkUsed_;
    chunkUsed_ += bytes;
    return at;
}

bool IndexPageWriter::add(const Row& row) {
    if (spillError_) return true;
    const uint8_t** slot = nullptr;
    if (row.id >= 0 && row.id < denseIds) {
        const auto id = static_cast<size_t>(row.id);
        if (id >> slotBits >= slots_.size()) slots_.resize((id >> slotBits) + 1);
        SlotBlock& block = slots_[id >> slotBits];
        if (!block) {
            block.reset(HugePageAllocator<const uint8_t*>().allocate(slotsPerBlock));
            std::fill_n(block.get(), slotsPerBlock, nullptr);
        }
        slot = &block[id & (slotsPerBlock - 1)];
        if (*slot) return false;
    } else if (!sparseIds_.insert(row.id).second) {
        return false;
    }

    const Value values[] = {
        {}, // id: the rowid
        row.parentID ? integer(*row.parentID) : Value{},
        text(row.name),
        integer(rawValue(row.kind)),
        integer(static_cast<int64_t>(row.allocSize)),
        integer(static_cast<int64_t>(row.logicalSize)),
        integer(static_cast<int64_t>(row.totalAlloc)),
        integer(static_cast<int64_t>(row.fileCount)),
        integer(static_cast<int64_t>(row.selfAlloc)),
        real(row.mtime),
        real(row.atime),
        integer(row.uid),
        integer(row.flags),
        integer(static_cast<int64_t>(row.inode)),
        integer(row.nlink),
        integer(row.isPackage ? 1 : 0),
        integer(row.isHardlinkDup ? 1 : 0),
        integer(row.skipKind),
        integer(row.err),
        integer(static_cast<int64_t>(row.rawAlloc)),
        integer(static_cast<int64_t>(row.cloneID)),
    };
    const size_t size = recordSize(values, std::size(values));
    if (size > std::numeric_limits<uint32_t>::max() || recordBytes_ + size > spillLimit) throw std::bad_alloc();
    uint8_t* record = nullptr;
    if (!spilled_ && recordBytes_ + size <= keptBytes_) {
        // Room for all the records the writer keeps at once: the mapping is only reserved, and its pages
        // are faulted in as the records fill them.
        if (kept_.capacity() < keptBytes_) kept_.reserve(keptBytes_);
        const size_t at = kept_.size();
        kept_.resize(at + size);
        record = kept_.data() + at;
    } else {
        if (!spilled_) {
            // Past what memory keeps: the records so far go to the file, and all later ones as they come.
            spilled_ = true;
            if (!kept_.empty() && !writeAll(spillFile_.get(), kept_.data(), kept_.size(), 0)) spillError_ = errno ? errno : EIO;
            release(kept_);
        }
        if (pending_.capacity() < spillBytes) pending_.reserve(spillBytes);
        const size_t at = pending_.size();
        pending_.resize(at + size);
        record = pending_.data() + at;
    }
    putRecord(record, values, std::size(values));
    const SizeIndex sizeIndex = rawValue(row.kind) == 0   ? filesBySize
                                : rawValue(row.kind) == 1 ? foldersBySize
                                                          : noSizeIndex;
    const auto sizeValue = static_cast<int64_t>(sizeIndex == filesBySize ? row.allocSize : row.selfAlloc);
    uint8_t* key = reserve(keySize(record, size, sizeIndex, sizeValue));
    putKey(key, record, size, recordBytes_, sizeIndex, sizeValue);
    if (sizeIndex == filesBySize) fileSizes_.push_back({sizeValue, row.id});
    else if (sizeIndex == foldersBySize) folderSizes_.push_back({sizeValue, row.id});
    recordBytes_ += size;
    if (pending_.size() >= spillBytes) spill();
    if (slot) *slot = key;
    else sparse_.push_back({row.id, key});
    ++rows_;
    longestName_ = std::max(longestName_, static_cast<uint32_t>(std::min<size_t>(row.name.size(), UINT32_MAX)));
    return true;
}

bool IndexPageWriter::gatherRefs() {
    std::sort(sparse_.begin(), sparse_.end(), [](const RowRef& a, const RowRef& b) { return a.id < b.id; });
    for (size_t i = 1; i < sparse_.size(); ++i)
        if (sparse_[i].id == sparse_[i - 1].id) return false;
    const auto firstDense = std::partition_point(sparse_.begin(), sparse_.end(), [](const RowRef& r) { return r.id < 0; });
    // The slots in parts of this many, so that even a scan of one or two blocks is gathered on all cores.
    constexpr int partBits = 12;
    constexpr size_t partsPerBlock = slotsPerBlock >> partBits;
    const size_t parts = slots_.size() * partsPerBlock;
    auto partSlots = [&](size_t p) -> const uint8_t** {
        const SlotBlock& block = slots_[p / partsPerBlock];
        return block ? block.get() + ((p % partsPerBlock) << partBits) : nullptr;
    };
    // Rows of each part, then where each part's rows start: the negative ids first, the large ones last.
    std::vector<size_t> at(parts + 1, 0);
    tbb::parallel_for(size_t{0}, parts, [&](size_t p) {
        const uint8_t** slots = partSlots(p);
        if (!slots) return;
        size_t n = 0;
        for (size_t k = 0; k < (size_t{1} << partBits); ++k) n += slots[k] != nullptr;
        at[p + 1] = n;
    });
    at[0] = static_cast<size_t>(firstDense - sparse_.begin());
    for (size_t p = 0; p < parts; ++p) at[p + 1] += at[p];
    refs_.resize(rows_);
    std::copy(sparse_.begin(), firstDense, refs_.begin());
    std::copy(firstDense, sparse_.end(), refs_.begin() + static_cast<ptrdiff_t>(at[parts]));
    tbb::parallel_for(size_t{0}, parts, [&](size_t p) {
        const uint8_t** slots = partSlots(p);
        if (!slots) return;
        RowRef* out = refs_.data() + at[p];
        const auto first = static_cast<int64_t>(p << partBits);
        for (size_t k = 0; k < (size_t{1} << partBits); ++k)
            if (slots[k]) *out++ = {first + static_cast<int64_t>(k), slots[k]};
    });
    slots_.clear();
    slots_.shrink_to_fit();
    release(sparse_);
    return true;
}

int IndexPageWriter::writeInto(int fd, const Roots& roots, uint64_t maxPages) {
    spill();
    release(pending_);
    if (spillError_) return spillError_;
    uint8_t header[100];
    struct stat st {};
    if (::fstat(fd, &st) != 0) return errno;
    if (!readAll(fd, header, sizeof header, 0)) return errno ? errno : EINVAL;
    if (std::memcmp(header, "SQLite format 3", 16) != 0) return EINVAL;
    const uint32_t pageSize = getBigEndian(header + 16, 2) == 1 ? 65'536u : static_cast<uint32_t>(getBigEndian(header + 16, 2));
    // No bytes reserved at the end of each page (SQLite's default; the pages here are written whole).
    if (pageSize != pageSize_ || header[20] != 0 || st.st_size % pageSize != 0) return EINVAL;
    const Geometry g(pageSize);
    const uint64_t pagesInFile = static_cast<uint64_t>(st.st_size) / pageSize;
    if (pagesInFile + pagesAtLeast() > maxPages || rows_ > std::numeric_limits<uint32_t>::max()) return EFBIG;

    if (!gatherRefs()) return EEXIST;
    const size_t n = refs_.size();
    // Work over all rows goes in slices of this many, on all cores.
    constexpr size_t slice = size_t{1} << 14;
    // The row keys lie where the rows came, far from id order: a pass over the rows asks for the key of
    // the row `ahead` places on before it needs it, so many keys are on their way at once.
    constexpr size_t ahead = 16;
    auto fetchKey = [&](size_t i) {
        if (i < n) __builtin_prefetch(refs_[i].key);
    };
    // The same through `order`, positions of rows: its entry further on first, then the key.
    auto fetchKeyOf = [&](const Sizes& order, size_t j) {
        if (j + ahead < order.size()) __builtin_prefetch(&refs_[order[j + ahead]]);
        if (j < order.size()) __builtin_prefetch(refs_[order[j]].key);
    };
    const size_t slices = (n + slice - 1) / slice;

    // (size DESC), rowid ascending on a tie.
    auto sizeOrder = [](SizeKeys& keys) {
        tbb::parallel_sort(keys.begin(), keys.end(),
                           [](const SizeKey& a, const SizeKey& b) { return a.value != b.value ? a.value > b.value : a.id < b.id; });
    };
    // The size keys of files and of folders, as the rows came.
    SizeKeys files = std::move(fileSizes_);
    SizeKeys folders = std::move(folderSizes_);
    // (parent_id, name): NULL before any number, numbers by value, names byte by byte (shorter first on a
    // tie), then the rowid. In id order the rows come in runs of one parent (the scanner gives a folder's
    // entries consecutive ids), so the runs are sorted by parent, and only the rows of each parent by name.
    Sizes byParent;
    auto sortByParent = [&] {
        Sizes& keys = byParent;
        keys.resize(n);
        struct Run {
            bool hasParent;
            int64_t parent;
            uint32_t begin;
            uint32_t end;
        };
        // Each slice's runs (a run that crosses slices is cut in two: both parts sort together below).
        std::vector<std::vector<Run>> sliceRuns(slices);
        tbb::parallel_for(size_t{0}, slices, [&](size_t s) {
            const size_t end = std::min(n, (s + 1) * slice);
            for (size_t i = s * slice; i < s * slice + ahead; ++i) fetchKey(i);
            for (size_t i = s * slice; i < end;) {
                fetchKey(i + ahead);
                const ParentName p = parentName(refs_[i].key);
                Run run{p.parentType != 0, integerValue(p.parentType, p.parent), static_cast<uint32_t>(i), 0};
                for (++i; i < end; ++i) {
                    fetchKey(i + ahead);
                    const ParentName q = parentName(refs_[i].key);
                    if ((q.parentType != 0) != run.hasParent || integerValue(q.parentType, q.parent) != run.parent) break;
                }
                run.end = static_cast<uint32_t>(i);
                sliceRuns[s].push_back(run);
            }
        });
        std::vector<Run> runs;
        for (auto& r : sliceRuns) runs.insert(runs.end(), r.begin(), r.end());
        release(sliceRuns);
        auto parentBefore = [](const Run& a, const Run& b) {
            return a.hasParent != b.hasParent ? !a.hasParent : a.parent < b.parent;
        };
        tbb::parallel_sort(runs.begin(), runs.end(), [&](const Run& a, const Run& b) {
            return parentBefore(a, b) || (!parentBefore(b, a) && a.begin < b.begin);
        });
        // Where each run's rows go in `keys` and which runs make up one parent's rows (as positions in
        // `keys`); then the runs' rows are put in place on all cores.
        std::vector<size_t> runAt(runs.size());
        std::vector<std::pair<size_t, size_t>> groups;
        size_t at = 0;
        for (size_t r = 0; r < runs.size(); ++r) {
            if (r == 0 || parentBefore(runs[r - 1], runs[r])) groups.push_back({at, at});
            runAt[r] = at;
            at += runs[r].end - runs[r].begin;
            groups.back().second = at;
        }
        tbb::parallel_for(tbb::blocked_range<size_t>(0, runs.size(), 256), [&](const tbb::blocked_range<size_t>& range) {
            for (size_t r = range.begin(); r < range.end(); ++r)
                for (uint32_t i = runs[r].begin; i < runs[r].end; ++i) keys[runAt[r] + (i - runs[r].begin)] = i;
        });
        release(runs);
        // Each row's name is found in its key once, not again in every comparison. On equal names the
        // row's place decides, which is its id's order.
        struct Named {
            const uint8_t* name;
            uint32_t length;
            uint32_t row;
        };
        tbb::parallel_for(tbb::blocked_range<size_t>(0, groups.size(), 64), [&](const tbb::blocked_range<size_t>& r) {
            std::vector<Named> named;
            for (size_t k = r.begin(); k < r.end(); ++k) {
                const auto [first, last] = groups[k];
                if (last - first < 2) continue;
                named.resize(last - first);
                for (size_t j = first; j < last; ++j) {
                    fetchKeyOf(keys, j + ahead);
                    const ParentName p = parentName(refs_[keys[j]].key);
                    named[j - first] = {p.name, p.nameLength, keys[j]};
                }
                std::sort(named.begin(), named.end(), [](const Named& x, const Named& y) {
                    const int c = std::memcmp(x.name, y.name, std::min(x.length, y.length));
                    if (c != 0) return c < 0;
                    if (x.length != y.length) return x.length < y.length;
                    return x.row < y.row;
                });
                for (size_t j = first; j < last; ++j) keys[j] = named[j - first].row;
            }
        });
    };

    PageSink sink(fd, pageSize, static_cast<uint32_t>(pagesInFile + 1));
    auto bySize = [&](SizeKeys& keys, uint32_t root) {
        sizeOrder(keys);
        auto keySize = [&](size_t i) -> uint64_t { return 3 + integer(keys[i].value).bytes + integer(keys[i].id).bytes; };
        auto encode = [&](size_t i, uint8_t* out) {
            const Value v = integer(keys[i].value);
            const Value id = integer(keys[i].id);
            out[0] = 3;
            out[1] = static_cast<uint8_t>(v.type);
            out[2] = static_cast<uint8_t>(id.type);
            putBigEndian(out + 3, v.bits, static_cast<int>(v.bytes));
            putBigEndian(out + 3 + v.bytes, id.bits, static_cast<int>(id.bytes));
        };
        buildIndex(keys.size(), keySize, encode, 32, root, g, sink);
        release(keys);
    };
    auto byParentName = [&] {
        sortByParent();
        const Sizes& keys = byParent;
        auto keySize = [&](size_t i) -> uint64_t {
            fetchKeyOf(keys, i + ahead);
            const RowRef& r = refs_[keys[i]];
            const ParentName p = parentName(r.key);
            return 3 + static_cast<uint64_t>(varintLength(p.nameType)) + integerBytes(p.parentType) + p.nameLength +
                   integer(r.id).bytes;
        };
        auto encode = [&](size_t i, uint8_t* out) {
            const RowRef& r = refs_[keys[i]];
            const ParentName p = parentName(r.key);
            const Value rowid = integer(r.id);
            const int nameTypeBytes = varintLength(p.nameType);
            out[0] = static_cast<uint8_t>(3 + nameTypeBytes);
            out[1] = static_cast<uint8_t>(p.parentType);
            putVarint(out + 2, p.nameType);
            out[2 + nameTypeBytes] = static_cast<uint8_t>(rowid.type);
            uint8_t* body = out + 3 + nameTypeBytes;
            const int parentBytes = integerBytes(p.parentType);
            std::memcpy(body, p.parent, static_cast<size_t>(parentBytes) + p.nameLength); // parent, then name
            putBigEndian(body + parentBytes + p.nameLength, rowid.bits, static_cast<int>(rowid.bytes));
        };
        buildIndex(keys.size(), keySize, encode, 32 + static_cast<size_t>(longestName_), roots.byParent, g, sink);
    };

    // The four trees at once: the indexes' keys are sorted and their pages filled while the table's are.
    tbb::task_group indexes;
    indexes.run([&] {
        tbb::parallel_invoke([&] { bySize(files, roots.filesBySize); }, [&] { bySize(folders, roots.foldersBySize); });
    });
    indexes.run(byParentName);
    struct Place {
        int64_t id;
        uint64_t offset;
        uint32_t size;
    };
    std::atomic<int> readError{0};
    buildTable(
        n,
        [&](size_t i) {
            fetchKey(i + ahead);
            const auto [offset, size] = recordPlace(refs_[i].key);
            return Place{refs_[i].id, offset, size};
        },
        spilled_ ? nullptr : kept_.data(), spillFile_.get(), readError, roots.entries, g, sink);
    // The table's pages are most of the file: they are flushed now, beside the indexes' pages, so that the
    // flush before the file is renamed finds only those left. Its failure is the pages' failure.
    std::atomic<int> syncError{0};
    std::jthread flush;
    try {
        flush = std::jthread([&] {
            if (::fdatasync(fd) != 0) syncError.store(errno ? errno : EIO);
        });
    } catch (const std::system_error& error) {
        // No thread to spare: the flush before the rename does it all.
        Log::warning(Log::Area::index, std::string("no thread for the early flush: ") + error.what());
    }
    indexes.wait();
    if (flush.joinable()) flush.join();
    if (const int error = sink.error()) return error;
    if (const int error = readError.load()) return error;
    if (const int error = syncError.load()) return error;
    if (sink.pageCount() > maxPages) return EFBIG;

    // The header last: the page count, and a new change counter (with the count's validity mark beside
    // it) that tells every connection its cached pages are stale.
    const auto counter = static_cast<uint32_t>(getBigEndian(header + 24, 4) + 1);
    putBigEndian(header + 24, counter, 4);
    putBigEndian(header + 28, sink.pageCount(), 4);
    putBigEndian(header + 92, counter, 4);
    if (!writeAll(fd, header, sizeof header, 0)) return errno;
    return 0;
}

#include "index/IndexPageWriter.h"
#include "util/Log.h"


#include <algorithm>
#include <array>
#include <map>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <mutex>
#include <new>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>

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

// Records of a terabyte in all, at most.
constexpr uint64_t recordLimit = uint64_t{1} << 40;
// Ids below this are marked taken in bits; the rest (none, from the scanner) in a set.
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

using SizeKey = IndexPageWriter::SizeKey;
using SizeKeys = std::vector<SizeKey, HugePageAllocator<SizeKey>>;

// The bucket of an id (or parent id) and its place in that bucket.
inline int64_t bucketOf(int64_t id, int bits) { return id >> bits; }
inline uint32_t lowBits(int64_t id, int bits) { return static_cast<uint32_t>(static_cast<uint64_t>(id) & ((uint64_t{1} << bits) - 1)); }
inline int64_t idOf(int64_t bucket, uint32_t low, int bits) {
    return static_cast<int64_t>((static_cast<uint64_t>(bucket) << bits) | low);
}
// The bucket of the keys of rows without a parent: before every other.
constexpr int64_t noParentBucket = std::numeric_limits<int64_t>::min();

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

} // namespace

namespace index_pages {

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
    uint32_t pageSize() const { return pageSize_; }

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

} // namespace index_pages

namespace {

using index_pages::PageSink;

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

// The cells of one level (a level of one page is the tree's top and goes to `root`, unless `root` is 0: part of
// a level). `Cells` gives, for item i: overflowPages(i); and open(begin, end), what the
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
    if (count == 1 && root != 0) {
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

// The cells of an index b-tree level: keys by position; in interior levels each with its left child.
// `payloadSize(k)` gives the size of key k's record and `encode(k, out)` writes it (at most `maxPayload`
// bytes).
template <class PayloadSize, class Encode>
struct IndexCells {
    const std::vector<size_t>* keys; // null: the leaves, key i is item i
    const std::vector<uint32_t>* children;
    const PayloadSize& payloadSize;
    const Encode& encode;
    size_t maxPayload;
    const Geometry& g;
    size_t key(size_t i) const { return keys ? (*keys)[i] : i; }
    uint32_t overflowPages(size_t i) const { return g.overflowPages(payloadSize(key(i)), g.indexMaxLocal); }
    const IndexCells& open(size_t, size_t) const { return *this; }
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

// The leaves of an index b-tree (or a stretch of them) over `n` keys in index order. With `lift`, the key
// after each page but the last is left out of the leaves: it divides them in the level above, and goes to
// `dividers` (as its position). Gives the pages' numbers.
template <class PayloadSize, class Encode>
std::vector<uint32_t> indexLeaves(size_t n, const PayloadSize& payloadSize, const Encode& encode, size_t maxPayload,
                                  uint32_t root, std::vector<size_t>& dividers, const Geometry& g, PageSink& sink) {
    IndexCells<PayloadSize, Encode> leaves{nullptr, nullptr, payloadSize, encode, maxPayload, g};
    Sizes sizes = sizesOf(n, [&](size_t i) { return leaves.size(i); });
    const std::vector<Range> ranges = pack(sizes, PageImage::room(g.usable, PageImage::indexLeaf), true);
    for (size_t k = 1; k < ranges.size(); ++k) dividers.push_back(ranges[k].begin - 1);
    return writeLevel(ranges, sizes, PageImage::indexLeaf, leaves, [](const Range&) { return 0u; }, root, g, sink);
}

// The interior levels of an index b-tree above `children`, with the key between each two of them
// (`dividers`, positions of keys as `payloadSize` and `encode` take them); the top goes to `root`.
template <class PayloadSize, class Encode>
void indexInterior(std::vector<uint32_t> children, std::vector<size_t> dividers, const PayloadSize& payloadSize,
                   const Encode& encode, size_t maxPayload, uint32_t root, const Geometry& g, PageSink& sink) {
    while (children.size() > 1) {
        IndexCells<PayloadSize, Encode> interior{&dividers, &children, payloadSize, encode, maxPayload, g};
        Sizes sizes = sizesOf(dividers.size(), [&](size_t j) { return interior.size(j); });
        const std::vector<Range> ranges = pack(sizes, PageImage::room(g.usable, PageImage::indexInterior), true);
        std::vector<uint32_t> up = writeLevel(ranges, sizes, PageImage::indexInterior, interior,
                                              [&](const Range& r) { return children[r.end]; }, root, g, sink);
        std::vector<size_t> upDividers;
        for (size_t k = 1; k < ranges.size(); ++k) upDividers.push_back(dividers[ranges[k].begin - 1]);
        children = std::move(up);
        dividers = std::move(upDividers);
    }
}

// An index b-tree over `n` keys in index order.
template <class PayloadSize, class Encode>
void buildIndex(size_t n, const PayloadSize& payloadSize, const Encode& encode, size_t maxPayload, uint32_t root,
                const Geometry& g, PageSink& sink) {
    std::vector<size_t> dividers;
    std::vector<uint32_t> children = indexLeaves(n, payloadSize, encode, maxPayload, root, dividers, g, sink);
    indexInterior(std::move(children), std::move(dividers), payloadSize, encode, maxPayload, root, g, sink);
}

// The table b-tree's interior levels above its leaves (`children`, each with the largest rowid in it).
void tableInterior(std::vector<uint32_t> children, std::vector<int64_t> keys, uint32_t root, const Geometry& g,
                   PageSink& sink) {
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
        Sizes sizes(children.size());
        for (size_t j = 0; j < children.size(); ++j) sizes[j] = 4 + static_cast<uint32_t>(varintLength(static_cast<uint64_t>(keys[j])));
        const std::vector<Range> ranges = packChildren(sizes, PageImage::room(g.usable, PageImage::tableInterior));
        std::vector<uint32_t> up = writeLevel(ranges, sizes, PageImage::tableInterior, Interior{children, keys},
                                              [&](const Range& r) { return children[r.end]; }, root, g, sink);
        std::vector<int64_t> upKeys(ranges.size());
        for (size_t k = 0; k < ranges.size(); ++k) upKeys[k] = keys[ranges[k].end];
        children = std::move(up);
        keys = std::move(upKeys);
    }
}

// One row of a record bucket read back: its id and where its record lies in the bucket's bytes.
struct TableRow {
    int64_t id;
    uint32_t at;
    uint32_t size;
};

// The table leaves of one stretch of rows in id order; their pages' numbers and largest ids go to `pages`
// and `lastIds`.
void tableLeaves(const std::vector<TableRow>& rows, const uint8_t* bytes, uint32_t root, const Geometry& g,
                 PageSink& sink, std::vector<uint32_t>& pages, std::vector<int64_t>& lastIds) {
    struct Leaves {
        const std::vector<TableRow>& rows;
        const uint8_t* bytes;
        const Geometry& g;
        uint32_t overflowPages(size_t i) const { return g.overflowPages(rows[i].size, g.tableMaxLocal); }
        const Leaves& open(size_t, size_t) const { return *this; }
        uint32_t put(size_t i, uint8_t* out, uint8_t* overflow, uint32_t first) const {
            const TableRow& row = rows[i];
            out += putVarint(out, row.size);
            out += putVarint(out, static_cast<uint64_t>(row.id));
            return putPayload(out, bytes + row.at, row.size, g.tableMaxLocal, g, overflow, first);
        }
    };
    Sizes sizes(rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
        sizes[i] = static_cast<uint32_t>(varintLength(rows[i].size) + varintLength(static_cast<uint64_t>(rows[i].id))) +
                   g.stored(rows[i].size, g.tableMaxLocal);
    const std::vector<Range> ranges = pack(sizes, PageImage::room(g.usable, PageImage::tableLeaf), false);
    const std::vector<uint32_t> numbers =
        writeLevel(ranges, sizes, PageImage::tableLeaf, Leaves{rows, bytes, g}, [](const Range&) { return 0u; }, root, g, sink);
    for (size_t k = 0; k < ranges.size(); ++k) {
        pages.push_back(numbers[k]);
        lastIds.push_back(ranges[k].end > ranges[k].begin ? rows[ranges[k].end - 1].id : 0);
    }
}

// One key of the (parent_id, name) index read back: the parts its order compares, and its whole payload.
struct NameKey {
    int64_t parent;
    const uint8_t* name;
    uint32_t nameLength;
    bool hasParent;
    const uint8_t* payload;
    uint32_t size;
    int64_t rowid() const {
        // The rowid's serial type is the header's last byte; its body ends the payload.
        const uint64_t type = payload[payload[0] - 1];
        return integerValue(type, payload + size - integerBytes(type));
    }
};

// (parent_id, name) order: NULL before any number, numbers by value, names byte by byte (shorter first on a
// tie), then the rowid.
bool nameKeyBefore(const NameKey& a, const NameKey& b) {
    if (a.hasParent != b.hasParent) return !a.hasParent;
    if (a.parent != b.parent) return a.parent < b.parent;
    const int c = std::memcmp(a.name, b.name, std::min(a.nameLength, b.nameLength));
    if (c != 0) return c < 0;
    if (a.nameLength != b.nameLength) return a.nameLength < b.nameLength;
    return a.rowid() < b.rowid();
}

// Decodes a key payload: [header length][parent_id's type][name's type, varint][rowid's type] then the bodies.
NameKey nameKeyOf(const uint8_t* payload, uint32_t size) {
    NameKey k;
    const uint64_t parentType = payload[1];
    uint64_t nameType = 0;
    getVarint(payload + 2, nameType);
    const uint8_t* body = payload + payload[0];
    k.hasParent = parentType != 0;
    k.parent = integerValue(parentType, body);
    k.name = body + integerBytes(parentType);
    k.nameLength = static_cast<uint32_t>((nameType - 13) / 2);
    k.payload = payload;
    k.size = size;
    return k;
}

// Puts keys in (parent_id, name) order. The keys of a stretch have parents from a narrow range of ids (its
// buckets'), and a folder has few children: the keys go to their parents' places by counting first, and only
// the keys of one parent are compared (by name), which costs far less than comparing them all.
void sortNameKeys(std::vector<NameKey>& keys) {
    // Keys without a parent (the roots) come first, by name.
    const auto withParent = std::partition(keys.begin(), keys.end(), [](const NameKey& k) { return !k.hasParent; });
    std::sort(keys.begin(), withParent, nameKeyBefore);
    const size_t first = static_cast<size_t>(withParent - keys.begin());
    if (keys.size() - first < 2) return;
    int64_t low = keys[first].parent;
    int64_t high = low;
    for (size_t i = first; i < keys.size(); ++i) {
        low = std::min(low, keys[i].parent);
        high = std::max(high, keys[i].parent);
    }
    const auto span = static_cast<uint64_t>(high) - static_cast<uint64_t>(low);
    if (span >= 4 * keys.size() + 65'536) {
        std::sort(withParent, keys.end(), nameKeyBefore);
        return;
    }
    auto slot = [&](const NameKey& k) { return static_cast<size_t>(static_cast<uint64_t>(k.parent) - static_cast<uint64_t>(low)); };
    std::vector<uint32_t> start(static_cast<size_t>(span) + 2, 0);
    for (size_t i = first; i < keys.size(); ++i) ++start[slot(keys[i]) + 1];
    for (size_t p = 1; p < start.size(); ++p) start[p] += start[p - 1];
    // Each key's place, then the keys moved there in place (each swap puts one key where it belongs): a place
    // takes 4 bytes where a second list of keys would take 40.
    std::vector<uint32_t> place(keys.size() - first);
    for (size_t i = first; i < keys.size(); ++i) place[i - first] = start[slot(keys[i])]++;
    for (size_t i = 0; i < place.size(); ++i) {
        while (place[i] != i) {
            const uint32_t j = place[i];
            std::swap(keys[first + i], keys[first + j]);
            std::swap(place[i], place[j]);
        }
    }
    // Each parent's keys by name (then rowid).
    for (size_t i = first; i < keys.size();) {
        size_t end = i + 1;
        while (end < keys.size() && keys[end].parent == keys[i].parent) ++end;
        if (end - i > 1) std::sort(keys.begin() + static_cast<ptrdiff_t>(i), keys.begin() + static_cast<ptrdiff_t>(end), nameKeyBefore);
        i = end;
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

// Writes `parts` one after the other at `at`: as few system calls as the system allows.
bool writeParts(int fd, std::vector<iovec>& parts, off_t at) {
    size_t first = 0;
    while (first < parts.size()) {
        const int count = static_cast<int>(std::min<size_t>(parts.size() - first, IOV_MAX));
        const ssize_t put = ::pwritev(fd, parts.data() + first, count, at);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            if (put == 0) errno = EIO;
            return false;
        }
        at += put;
        // Past the parts written whole; a part written in part goes on from where it stopped.
        auto done = static_cast<size_t>(put);
        while (first < parts.size() && done >= parts[first].iov_len) done -= parts[first++].iov_len;
        if (done > 0) {
            parts[first].iov_base = static_cast<uint8_t*>(parts[first].iov_base) + done;
            parts[first].iov_len -= done;
        }
    }
    return true;
}

// Checks that `header` (the file's first 100 bytes, `size` its length) is a database of `pageSize` pages without
// reserved bytes, and gives the pages it holds; 0 when it is not.
uint64_t pagesOfDatabase(const uint8_t* header, off_t size, uint32_t pageSize) {
    if (std::memcmp(header, "SQLite format 3", 16) != 0) return 0;
    const uint32_t own = getBigEndian(header + 16, 2) == 1 ? 65'536u : static_cast<uint32_t>(getBigEndian(header + 16, 2));
    // No bytes reserved at the end of each page (SQLite's default; the pages here are written whole).
    if (own != pageSize || header[20] != 0 || size <= 0 || size % pageSize != 0) return 0;
    return static_cast<uint64_t>(size) / pageSize;
}

// Size keys in index order: (size DESC), rowid ascending on a tie.
bool sizeKeyBefore(const IndexPageWriter::SizeKey& a, const IndexPageWriter::SizeKey& b) {
    return a.value != b.value ? a.value > b.value : a.id < b.id;
}

} // namespace

// The early writer: its own descriptor of the database, the header as it was when it began (the file must
// hold the same when the rest is written), the pages' numbers, and the buckets handed to its thread.
struct IndexPageWriter::Early {
    UniqueFd fd;
    uint8_t header[100] = {};
    dev_t device = 0;
    ino_t inode = 0;
    uint64_t pagesInFile = 0;
    std::unique_ptr<PageSink> sink;
    std::thread thread;
    std::mutex lock;
    std::condition_variable work;
    // A record bucket to fill into leaves.
    struct Job {
        int64_t key = 0;
        Bucket bucket;
    };
    std::deque<Job> jobs;
    bool stop = false;
    bool cancel = false;
    // The thread's own until it is joined.
    std::map<int64_t, Leaves> leaves;
    int error = 0;
};

IndexPageWriter::IndexPageWriter(uint32_t pageSize, const std::string& spillFolder, uint64_t keptBytes, int bucketBits)
    : pageSize_(pageSize), spillFolder_(spillFolder), keptBytes_(keptBytes), bucketBits_(std::clamp(bucketBits, 1, 16)) {}

IndexPageWriter::~IndexPageWriter() {
    finishEarly(true);
    finishSpills();
    collectSpilled();
    std::vector<Chunk*> chunks;
    for (Stream* stream : {&records_, &names_})
        for (auto& [key, bucket] : stream->buckets)
            for (Chunk& chunk : bucket.held) chunks.push_back(&chunk);
    for (Chunk& chunk : spareChunks_) chunks.push_back(&chunk);
    unmap(chunks);
}

bool IndexPageWriter::take(int64_t id) {
    if (id < 0 || id >= denseIds) return takenOther_.insert(id).second;
    const auto block = static_cast<size_t>(id) >> idBlockBits;
    if (block >= takenBlocks_.size()) takenBlocks_.resize(block + 1);
    auto& bits = takenBlocks_[block];
    if (!bits) bits.reset(new uint64_t[(size_t{1} << idBlockBits) / 64]());
    const size_t bit = static_cast<size_t>(id) & ((size_t{1} << idBlockBits) - 1);
    uint64_t& word = bits[bit / 64];
    const uint64_t mask = uint64_t{1} << (bit % 64);
    if (word & mask) return false;
    word |= mask;
    return true;
}

IndexPageWriter::Chunk::Chunk(size_t bytes) : capacity(bytes) {
    void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    this->bytes = static_cast<uint8_t*>(p);
}

IndexPageWriter::Chunk::Chunk(Chunk&& other) noexcept
    : bytes(std::exchange(other.bytes, nullptr)), used(std::exchange(other.used, 0)), capacity(std::exchange(other.capacity, 0)) {}

IndexPageWriter::Chunk& IndexPageWriter::Chunk::operator=(Chunk&& other) noexcept {
    if (this != &other) {
        if (bytes) ::munmap(bytes, capacity);
        bytes = std::exchange(other.bytes, nullptr);
        used = std::exchange(other.used, 0);
        capacity = std::exchange(other.capacity, 0);
    }
    return *this;
}

IndexPageWriter::Chunk::~Chunk() {
    if (bytes) ::munmap(bytes, capacity);
}

uint8_t* IndexPageWriter::append(Stream& stream, int64_t key, size_t bytes) {
    if (!stream.last || stream.lastKey != key) {
        stream.last = &stream.buckets[key];
        stream.lastKey = key;
    }
    Bucket& b = *stream.last;
    if (b.held.empty() || b.held.back().capacity - b.held.back().used < bytes) {
        if (bytes <= chunkBytes && !spareChunks_.empty()) {
            b.held.push_back(std::move(spareChunks_.back()));
            spareChunks_.pop_back();
            spareBytes_ -= chunkBytes;
            b.held.back().used = 0;
        } else if (bytes <= chunkBytes) {
            // A run of chunks in one mapping (one system call instead of many); the rest become spares.
            Chunk run(chunkBytes * slabChunks);
            for (size_t k = slabChunks - 1; k > 0; --k) {
                Chunk& spare = spareChunks_.emplace_back();
                spare.bytes = run.bytes + k * chunkBytes;
                spare.capacity = chunkBytes;
                spareBytes_ += chunkBytes;
            }
            run.capacity = chunkBytes;
            b.held.push_back(std::move(run));
        } else {
            b.held.emplace_back(bytes);
        }
        heldBytes_ += b.held.back().capacity;
    }
    Chunk& chunk = b.held.back();
    uint8_t* at = chunk.bytes + chunk.used;
    chunk.used += bytes;
    b.heldBytes += bytes;
    b.bytes += bytes;
    b.items += 1;
    return at;
}

void IndexPageWriter::unmap(std::vector<Chunk*>& chunks) {
    std::sort(chunks.begin(), chunks.end(), [](const Chunk* a, const Chunk* b) { return a->bytes < b->bytes; });
    size_t k = 0;
    while (k < chunks.size()) {
        uint8_t* start = chunks[k]->bytes;
        uint8_t* end = start;
        for (; k < chunks.size() && chunks[k]->bytes == end; ++k) {
            end += chunks[k]->capacity;
            chunks[k]->bytes = nullptr;
        }
        ::munmap(start, static_cast<size_t>(end - start));
    }
    chunks.clear();
}

void IndexPageWriter::trimSpares(uint64_t keep) {
    if (spareChunks_.empty() || heldBytes_ + spareBytes_ < keep + chunkBytes) return;
    // The spares are taken from the lowest address up and given back from the highest down, so that the chunks
    // given back are neighbours, most of them, and go in few calls.
    std::sort(spareChunks_.begin(), spareChunks_.end(), [](const Chunk& a, const Chunk& b) { return a.bytes > b.bytes; });
    std::vector<Chunk*> going;
    size_t k = 0;
    while (k < spareChunks_.size() && heldBytes_ + spareBytes_ > keep) {
        going.push_back(&spareChunks_[k++]);
        spareBytes_ -= chunkBytes;
    }
    unmap(going);
    spareChunks_.erase(spareChunks_.begin(), spareChunks_.begin() + static_cast<ptrdiff_t>(k));
}

uint64_t IndexPageWriter::heldLimit() const {
    const uint64_t keys = sizeKeyBytes_;
    const uint64_t least = keptBytes_ / 6;
    return keys + least >= keptBytes_ ? least : keptBytes_ - keys;
}

void IndexPageWriter::spill(uint64_t keep) {
    const bool background = keptBytes_ >= backgroundFrom;
    uint64_t spilling = spillThread_.joinable() || early_ ? collectSpilled() : 0;
    if (spillError_) return;
    // Spares beyond what the budget leaves go back to the system.
    const uint64_t room = keep > spilling ? keep - spilling : 0;
    if (spareBytes_ != 0 && heldBytes_ + spareBytes_ >= room + chunkBytes) trimSpares(room);
    if (heldBytes_ <= (background ? keep / 2 : keep)) return;
    if (spilling != 0) {
        // The buckets on their way to the file leave room for these until they are written.
        if (heldBytes_ + spilling <= keep) return;
        {
            std::unique_lock guard(spillLock_);
            spillDone_.wait(guard, [&] { return spillingBytes_ == 0; });
        }
        collectSpilled();
        if (spillError_ || heldBytes_ <= keep / 2) return;
    }
    // The largest first: a bucket that gets a row now and then stays in memory until it has many.
    std::vector<Bucket*> held;
    for (Stream* stream : {&records_, &names_})
        for (auto& [key, bucket] : stream->buckets)
            if (!bucket.held.empty()) held.push_back(&bucket);
    std::sort(held.begin(), held.end(), [](const Bucket* a, const Bucket* b) { return a->heldBytes > b->heldBytes; });
    // Down to half of what may be held (a quarter, in the background), so that the next writes wait for
    // many more rows.
    const uint64_t target = background ? keep / 4 : keep / 2;
    uint64_t left = heldBytes_;
    size_t count = 0;
    while (count < held.size() && left > target) {
        for (const Chunk& chunk : held[count]->held) left -= chunk.capacity;
        ++count;
    }
    if (!spillFile_) {
        // Unnamed from the start where the file system allows; else named for a moment and unlinked at once.
        spillFile_.reset(::open(spillFolder_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
        if (!spillFile_) {
            std::string name = spillFolder_ + "/.index-records-XXXXXX";
            spillFile_.reset(::mkostemp(name.data(), O_CLOEXEC));
            if (spillFile_) ::unlink(name.c_str());
        }
        if (!spillFile_) {
            failSpill(errno ? errno : EIO);
            return;
        }
    }
    // The buckets' chunks leave them; each bucket's bytes get their place in the file now.
    SpillJob job;
    job.offset = spillEnd_;
    for (size_t k = 0; k < count; ++k) {
        Bucket& b = *held[k];
        b.segments.push_back({spillEnd_, b.heldBytes});
        spillEnd_ += b.heldBytes;
        for (Chunk& chunk : b.held) {
            heldBytes_ -= chunk.capacity;
            job.bytes += chunk.capacity;
            job.chunks.push_back(std::move(chunk));
        }
        b.heldBytes = 0;
        release(b.held);
    }
    job.end = spillEnd_;
    if (background && spillInBackground(std::move(job))) return;
    std::vector<iovec> parts;
    for (const Chunk& chunk : job.chunks)
        if (chunk.used != 0) parts.push_back({chunk.bytes, chunk.used});
    if (!writeParts(spillFile_.get(), parts, static_cast<off_t>(job.offset))) {
        failSpill(errno ? errno : EIO);
        return;
    }
    {
        std::lock_guard guard(spillLock_);
        spillWritten_ = std::max(spillWritten_, job.end);
    }
    for (Chunk& chunk : job.chunks) {
        if (chunk.capacity != chunkBytes) continue; // one item's own: it goes
        spareBytes_ += chunkBytes;
        spareChunks_.push_back(std::move(chunk));
    }
    job.chunks.clear();
    std::sort(spareChunks_.begin(), spareChunks_.end(), [](const Chunk& a, const Chunk& b) { return a.bytes > b.bytes; });
    trimSpares(keep);
}

void IndexPageWriter::failSpill(int error) {
    // The rows are no longer kept: `writeInto` gives the error.
    spillError_ = error;
    records_ = {};
    names_ = {};
    heldBytes_ = 0;
    release(spareChunks_);
    spareBytes_ = 0;
}

bool IndexPageWriter::spillInBackground(SpillJob&& job) {
    if (!spillThread_.joinable()) {
        try {
            spillThread_ = std::thread([this] { spillLoop(); });
        } catch (const std::system_error&) {
            return false;
        }
    }
    {
        std::lock_guard guard(spillLock_);
        spillingBytes_ += job.bytes;
        spillJobs_.push_back(std::move(job));
    }
    spillWork_.notify_one();
    return true;
}

void IndexPageWriter::spillLoop() {
    pthread_setname_np(pthread_self(), "index-spill");
    const int fd = spillFile_.get();
    for (;;) {
        SpillJob job;
        {
            std::unique_lock guard(spillLock_);
            spillWork_.wait(guard, [&] { return !spillJobs_.empty() || spillStop_; });
            if (spillJobs_.empty()) return;
            job = std::move(spillJobs_.front());
            spillJobs_.pop_front();
        }
        if (backgroundError_.load(std::memory_order_relaxed) == 0) {
            std::vector<iovec> parts;
            for (const Chunk& chunk : job.chunks)
                if (chunk.used != 0) parts.push_back({chunk.bytes, chunk.used});
            if (!writeParts(fd, parts, static_cast<off_t>(job.offset))) {
                int expected = 0;
                backgroundError_.compare_exchange_strong(expected, errno ? errno : EIO);
            }
        }
        giveBack(job.chunks, [&] {
            spillingBytes_ -= job.bytes;
            spillWritten_ = std::max(spillWritten_, job.end);
        });
        spillDone_.notify_all();
    }
}

void IndexPageWriter::giveBack(std::vector<Chunk>& chunks, const std::function<void()>& alsoLocked) {
    std::vector<Chunk*> going;
    for (Chunk& chunk : chunks)
        if (chunk.capacity != chunkBytes) going.push_back(&chunk);
    unmap(going);
    std::lock_guard guard(spillLock_);
    for (Chunk& chunk : chunks)
        if (chunk.bytes) spillReturned_.push_back(std::move(chunk));
    alsoLocked();
}

uint64_t IndexPageWriter::collectSpilled() {
    uint64_t spilling = 0;
    bool returned = false;
    {
        std::lock_guard guard(spillLock_);
        for (Chunk& chunk : spillReturned_) {
            chunk.used = 0;
            spareBytes_ += chunk.capacity;
            spareChunks_.push_back(std::move(chunk));
            returned = true;
        }
        spillReturned_.clear();
        spilling = spillingBytes_;
    }
    if (returned)
        std::sort(spareChunks_.begin(), spareChunks_.end(), [](const Chunk& a, const Chunk& b) { return a.bytes > b.bytes; });
    if (const int error = backgroundError_.load(std::memory_order_relaxed); error != 0 && spillError_ == 0) failSpill(error);
    return spilling;
}

void IndexPageWriter::finishSpills() {
    if (!spillThread_.joinable()) return;
    {
        std::lock_guard guard(spillLock_);
        spillStop_ = true;
    }
    spillWork_.notify_one();
    spillThread_.join();
    collectSpilled();
}

bool IndexPageWriter::add(const Row& row) {
    if (spillError_) return true;
    if (!take(row.id)) return false;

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
    if (size > std::numeric_limits<uint32_t>::max() || recordBytes_ + size > recordLimit) throw std::bad_alloc();

    // The record, in the bucket of its id.
    const int sizeBytes = varintLength(size);
    const int64_t recordBucket = bucketOf(row.id, bucketBits_);
    uint8_t* out = append(records_, recordBucket, 2 + static_cast<size_t>(sizeBytes) + size);
    const uint32_t low = lowBits(row.id, bucketBits_);
    out[0] = static_cast<uint8_t>(low);
    out[1] = static_cast<uint8_t>(low >> 8);
    out += 2 + putVarint(out + 2, size);
    putRecord(out, values, std::size(values));

    // The (parent_id, name) key with the rowid, in the bucket of its parent.
    const Value& parent = values[1];
    const Value& name = values[2];
    const Value rowid = integer(row.id);
    const int nameTypeBytes = varintLength(name.type);
    const uint64_t payload = 3 + static_cast<uint64_t>(nameTypeBytes) + parent.bytes + name.bytes + rowid.bytes;
    const int payloadBytes = varintLength(payload);
    out = append(names_, row.parentID ? bucketOf(*row.parentID, bucketBits_) : noParentBucket,
                 static_cast<size_t>(payloadBytes) + payload);
    out += putVarint(out, payload);
    out[0] = static_cast<uint8_t>(3 + nameTypeBytes);
    out[1] = static_cast<uint8_t>(parent.type);
    putVarint(out + 2, name.type);
    out[2 + nameTypeBytes] = static_cast<uint8_t>(rowid.type);
    uint8_t* body = out + 3 + nameTypeBytes;
    putBigEndian(body, parent.bits, static_cast<int>(parent.bytes));
    std::memcpy(body + parent.bytes, name.text, name.bytes);
    putBigEndian(body + parent.bytes + name.bytes, rowid.bits, static_cast<int>(rowid.bytes));

    // The size key, for files and folders.
    const auto kind = rawValue(row.kind);
    if (kind == 0 || kind == 1) {
        std::vector<SizeBlock>& blocks = kind == 0 ? fileSizes_ : folderSizes_;
        if (blocks.empty() || blocks.back().size() == blocks.back().capacity()) {
            size_t room = blocks.empty() ? firstSizeBlock : std::min(sizeBlock, 2 * blocks.back().capacity());
            // A block large enough to be mapped goes straight to the full size, in whole huge pages.
            if (room * sizeof(SizeKey) >= HugePageAllocator<SizeKey>::mappedFrom) room = sizeBlock;
            blocks.emplace_back().reserve(room);
            sizeKeyBytes_ += room * sizeof(SizeKey);
        }
        blocks.back().push_back({static_cast<int64_t>(kind == 0 ? row.allocSize : row.selfAlloc), row.id});
    }
    recordBytes_ += size;
    ++rows_;
    // Every id of the bucket has come: its rows are final, and its leaves can be written now.
    if (early_ && records_.last->items == (uint64_t{1} << bucketBits_)) writeBucketEarly(recordBucket, *records_.last);
    spill(heldLimit());
    return true;
}

bool IndexPageWriter::writeEarly(int fd) {
    if (early_ || spillError_) return false;
    auto early = std::make_unique<Early>();
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !readAll(fd, early->header, sizeof early->header, 0)) return false;
    early->pagesInFile = pagesOfDatabase(early->header, st.st_size, pageSize_);
    if (early->pagesInFile == 0) return false;
    early->device = st.st_dev;
    early->inode = st.st_ino;
    early->fd.reset(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
    if (!early->fd) return false;
    early->sink = std::make_unique<PageSink>(early->fd.get(), pageSize_, static_cast<uint32_t>(early->pagesInFile + 1));
    early_ = std::move(early);
    try {
        early_->thread = std::thread([this] { earlyLoop(); });
    } catch (const std::system_error&) {
        early_.reset();
        return false;
    }
    return true;
}

void IndexPageWriter::writeBucketEarly(int64_t key, Bucket& bucket) {
    Bucket taken = std::move(bucket);
    records_.buckets.erase(key);
    records_.last = nullptr;
    for (const Chunk& chunk : taken.held) heldBytes_ -= chunk.capacity;
    {
        std::lock_guard guard(early_->lock);
        early_->jobs.push_back({key, std::move(taken)});
    }
    early_->work.notify_one();
}

void IndexPageWriter::earlyLoop() {
    pthread_setname_np(pthread_self(), "index-leaves");
    // One thread: the walk has every core busy, and a bucket's leaves are a moment's work.
    tbb::task_arena arena(1);
    Bytes bytes;
    Early& early = *early_;
    for (;;) {
        Early::Job job;
        bool cancelled = false;
        {
            std::unique_lock guard(early.lock);
            early.work.wait(guard, [&] { return !early.jobs.empty() || early.stop; });
            if (early.jobs.empty()) return;
            job = std::move(early.jobs.front());
            early.jobs.pop_front();
            cancelled = early.cancel;
        }
        Bucket& b = job.bucket;
        if (!b.segments.empty()) {
            // Its bytes in the temporary file may still be on their way there.
            const uint64_t end = b.segments.back().offset + b.segments.back().bytes;
            std::unique_lock guard(spillLock_);
            spillDone_.wait(guard, [&] { return spillWritten_ >= end || backgroundError_.load(std::memory_order_relaxed) != 0; });
        }
        if (!cancelled && early.error == 0 && backgroundError_.load(std::memory_order_relaxed) == 0 && early.sink->error() == 0) {
            Leaves leaves;
            // The temporary file is there for a bucket with bytes in it (made before they went there).
            const int spill = b.segments.empty() ? -1 : spillFile_.get();
            try {
                arena.execute([&] { early.error = bucketLeaves(job.key, b, spill, bucketBits_, 0, *early.sink, leaves, bytes); });
            } catch (const std::bad_alloc&) {
                early.error = ENOMEM;
            }
            early.leaves.emplace(job.key, std::move(leaves));
        }
        giveBack(b.held, [] {});
    }
}

void IndexPageWriter::finishEarly(bool cancel) {
    if (!early_ || !early_->thread.joinable()) return;
    {
        std::lock_guard guard(early_->lock);
        early_->stop = true;
        early_->cancel = cancel;
    }
    early_->work.notify_one();
    early_->thread.join();
}

int IndexPageWriter::loadBucket(const Bucket& b, int spill, uint8_t* into) {
    int error = 0;
    size_t at = 0;
    for (const Segment& s : b.segments) {
        if (!readAll(spill, into + at, s.bytes, static_cast<off_t>(s.offset)) && error == 0) error = errno ? errno : EIO;
        at += s.bytes;
    }
    for (const Chunk& chunk : b.held) {
        std::memcpy(into + at, chunk.bytes, chunk.used);
        at += chunk.used;
    }
    return error;
}

int IndexPageWriter::bucketLeaves(int64_t key, const Bucket& b, int spill, int bucketBits, uint32_t root, PageSink& sink,
                                  Leaves& out, Bytes& bytes) {
    bytes.resize(b.bytes);
    const int error = loadBucket(b, spill, bytes.data());
    // The rows in id order by their ids' low bits.
    const uint32_t slots = uint32_t{1} << bucketBits;
    std::vector<uint32_t> where(slots, UINT32_MAX);
    std::vector<uint32_t> sizes(slots, 0);
    for (size_t p = 0; p < bytes.size();) {
        const uint32_t low = bytes[p] | (uint32_t{bytes[p + 1]} << 8);
        uint64_t size = 0;
        p += 2 + static_cast<size_t>(getVarint(bytes.data() + p + 2, size));
        where[low] = static_cast<uint32_t>(p);
        sizes[low] = static_cast<uint32_t>(size);
        p += size;
    }
    std::vector<TableRow> rows;
    rows.reserve(b.items);
    for (uint32_t low = 0; low < slots; ++low)
        if (where[low] != UINT32_MAX) rows.push_back({idOf(key, low, bucketBits), where[low], sizes[low]});
    tableLeaves(rows, bytes.data(), root, Geometry(sink.pageSize()), sink, out.pages, out.lastIds);
    return error;
}

int IndexPageWriter::writeInto(int fd, const Roots& roots, uint64_t maxPages) {
    finishEarly(false);
    finishSpills();
    collectSpilled();
    if (spillError_) return spillError_;
    uint8_t header[100];
    struct stat st {};
    if (::fstat(fd, &st) != 0) return errno;
    if (!readAll(fd, header, sizeof header, 0)) return errno ? errno : EINVAL;
    const uint32_t pageSize = pageSize_;
    const Geometry g(pageSize);
    uint64_t pagesInFile = 0;
    std::unique_ptr<PageSink> ownSink;
    PageSink* sinkOf = nullptr;
    if (early_) {
        if (early_->error != 0) return early_->error;
        if (const int error = early_->sink->error()) return error;
        // The same file, and nothing else wrote it since the early pages began: SQLite's change counter, its page
        // count and the count's validity mark are as they were (a page SQLite added would lie under ours).
        if (st.st_dev != early_->device || st.st_ino != early_->inode || std::memcmp(header, early_->header, 32) != 0 ||
            std::memcmp(header + 92, early_->header + 92, 8) != 0)
            return EINVAL;
        pagesInFile = early_->pagesInFile;
        sinkOf = early_->sink.get();
    } else {
        pagesInFile = pagesOfDatabase(header, st.st_size, pageSize);
        if (pagesInFile == 0) return EINVAL;
        ownSink = std::make_unique<PageSink>(fd, pageSize, static_cast<uint32_t>(pagesInFile + 1));
        sinkOf = ownSink.get();
    }
    if (pagesInFile + pagesAtLeast() > maxPages || rows_ > std::numeric_limits<uint32_t>::max()) return EFBIG;

    PageSink& sink = *sinkOf;
    std::atomic<int> readError{0};
    const int spill = spillFile_.get();
    // A bucket's bytes, read back from the file where they went there, in the order they came.
    auto load = [&](const Bucket& b, uint8_t* into) {
        if (const int error = loadBucket(b, spill, into)) {
            int expected = 0;
            readError.compare_exchange_strong(expected, error);
        }
    };
    // A bucket's file segments go as soon as its pages are made; its chunks stay until the writer goes (given
    // back one at a time, from all threads at once, they cost far more than their pages).
    auto drop = [](Bucket& b) { release(b.segments); };

    // (size DESC), rowid ascending on a tie; the blocks as the rows came go into one list, freed as they go, and
    // are sorted as one on all cores. (Blocks sorted one by one beside the walk, then merged here pair by pair
    // in place, took longer: the last merges of a large list run on one or two cores.)
    auto bySize = [&](std::vector<SizeBlock>& blocks, uint32_t root) {
        SizeKeys keys;
        size_t n = 0;
        for (const SizeBlock& block : blocks) n += block.size();
        keys.reserve(n);
        for (SizeBlock& block : blocks) {
            keys.insert(keys.end(), block.begin(), block.end());
            release(block);
        }
        release(blocks);
        tbb::parallel_sort(keys.begin(), keys.end(), sizeKeyBefore);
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
    };

    // The (parent_id, name) index. Its buckets go in stretches of at least two keys, each sorted and filled
    // into leaves on its own; the last key of every stretch but the last divides it from the next one.
    auto byParentName = [&] {
        std::vector<std::vector<Bucket*>> stretches;
        size_t inStretch = 0;
        for (auto& [key, bucket] : names_.buckets) {
            if (bucket.items == 0) continue;
            if (stretches.empty() || inStretch >= 2) {
                stretches.emplace_back();
                inStretch = 0;
            }
            stretches.back().push_back(&bucket);
            inStretch += bucket.items;
        }
        if (stretches.size() > 1 && inStretch < 2) {
            // Too few keys at the end to stand alone: they join the stretch before.
            for (Bucket* b : stretches.back()) stretches[stretches.size() - 2].push_back(b);
            stretches.pop_back();
        }
        struct Leaves {
            std::vector<uint32_t> pages;
            std::vector<std::vector<uint8_t>> dividers; // after each page but the stretch's last
        };
        std::vector<Leaves> leaves(std::max<size_t>(stretches.size(), 1));
        auto fill = [&](size_t s) {
            Bytes bytes;
            std::vector<NameKey> keys;
            if (!stretches.empty()) {
                size_t total = 0;
                for (Bucket* b : stretches[s]) total += b->bytes;
                bytes.resize(total);
                size_t at = 0;
                for (Bucket* b : stretches[s]) {
                    load(*b, bytes.data() + at);
                    at += b->bytes;
                    drop(*b);
                }
                for (size_t p = 0; p < bytes.size();) {
                    uint64_t size = 0;
                    p += static_cast<size_t>(getVarint(bytes.data() + p, size));
                    keys.push_back(nameKeyOf(bytes.data() + p, static_cast<uint32_t>(size)));
                    p += size;
                }
                sortNameKeys(keys);
            }
            size_t maxPayload = 0;
            for (const NameKey& k : keys) maxPayload = std::max<size_t>(maxPayload, k.size);
            const bool last = s + 1 >= stretches.size();
            const size_t inLeaves = last ? keys.size() : keys.size() - 1;
            auto payloadSize = [&](size_t i) -> uint64_t { return keys[i].size; };
            auto encode = [&](size_t i, uint8_t* out) { std::memcpy(out, keys[i].payload, keys[i].size); };
            std::vector<size_t> dividers;
            leaves[s].pages = indexLeaves(inLeaves, payloadSize, encode, maxPayload, stretches.size() <= 1 ? roots.byParent : 0,
                                          dividers, g, sink);
            if (!last) dividers.push_back(keys.size() - 1);
            for (size_t i : dividers) leaves[s].dividers.emplace_back(keys[i].payload, keys[i].payload + keys[i].size);
        };
        tbb::parallel_for(size_t{0}, leaves.size(), fill);
        std::vector<uint32_t> children;
        std::vector<std::vector<uint8_t>> dividers;
        for (Leaves& l : leaves) {
            children.insert(children.end(), l.pages.begin(), l.pages.end());
            for (auto& d : l.dividers) dividers.push_back(std::move(d));
        }
        release(leaves);
        size_t maxPayload = 0;
        for (const auto& d : dividers) maxPayload = std::max(maxPayload, d.size());
        std::vector<size_t> positions(dividers.size());
        for (size_t j = 0; j < positions.size(); ++j) positions[j] = j;
        auto payloadSize = [&](size_t j) -> uint64_t { return dividers[j].size(); };
        auto encode = [&](size_t j, uint8_t* out) { std::memcpy(out, dividers[j].data(), dividers[j].size()); };
        indexInterior(std::move(children), std::move(positions), payloadSize, encode, maxPayload, roots.byParent, g, sink);
    };

    // The entries table, bucket by bucket: each bucket's rows put in id order by their ids' low bits. Buckets
    // written early have their leaves already; they take their place among the others by their keys.
    auto table = [&] {
        std::vector<std::pair<int64_t, Bucket*>> buckets;
        for (auto& [key, bucket] : records_.buckets)
            if (bucket.items != 0) buckets.push_back({key, &bucket});
        std::map<int64_t, Leaves> written;
        if (early_) written.swap(early_->leaves);
        // With no rows at all, the table is its root page, empty.
        const bool noRows = buckets.empty() && written.empty();
        std::vector<Leaves> leaves(noRows ? 1 : buckets.size());
        const uint32_t root = buckets.size() + written.size() <= 1 ? roots.entries : 0;
        tbb::parallel_for(size_t{0}, leaves.size(), [&](size_t k) {
            if (noRows) {
                tableLeaves({}, nullptr, root, g, sink, leaves[k].pages, leaves[k].lastIds);
                return;
            }
            Bytes bytes;
            Bucket& b = *buckets[k].second;
            if (const int error = bucketLeaves(buckets[k].first, b, spill, bucketBits_, root, sink, leaves[k], bytes)) {
                int expected = 0;
                readError.compare_exchange_strong(expected, error);
            }
            drop(b);
        });
        std::vector<uint32_t> children;
        std::vector<int64_t> keys;
        auto take = [&](Leaves& l) {
            children.insert(children.end(), l.pages.begin(), l.pages.end());
            keys.insert(keys.end(), l.lastIds.begin(), l.lastIds.end());
        };
        auto early = written.begin();
        for (size_t k = 0; k < buckets.size(); ++k) {
            for (; early != written.end() && early->first < buckets[k].first; ++early) take(early->second);
            take(leaves[k]);
        }
        for (; early != written.end(); ++early) take(early->second);
        if (noRows) take(leaves[0]);
        release(leaves);
        tableInterior(std::move(children), std::move(keys), roots.entries, g, sink);
    };

    // The four trees at once: the indexes' keys are sorted and their pages filled while the table's are.
    tbb::task_group indexes;
    indexes.run([&] {
        tbb::parallel_invoke([&] { bySize(fileSizes_, roots.filesBySize); },
                             [&] { bySize(folderSizes_, roots.foldersBySize); });
    });
    indexes.run(byParentName);
    table();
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

#include "index/IndexPageWriter.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <numeric>
#include <tuple>
#include <sys/stat.h>
#include <unistd.h>

#include <tbb/parallel_sort.h>

namespace {

constexpr size_t chunkBytes = size_t{1} << 20;
// Ids below this are checked for repeats in a bit set; the rest (none, from the scanner) in a hash set.
constexpr int64_t denseIds = int64_t{1} << 27;

// ---------------------------------------------------------------- SQLite's encodings

int varintLength(uint64_t v) {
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

void putBigEndian(uint8_t* p, uint64_t v, int bytes) {
    for (int k = bytes - 1; k >= 0; --k) {
        p[k] = static_cast<uint8_t>(v);
        v >>= 8;
    }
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
Value integer(int64_t i) {
    const uint64_t u = i < 0 ? ~static_cast<uint64_t>(i) : static_cast<uint64_t>(i);
    const auto bits = static_cast<uint64_t>(i);
    if (i == 0 || i == 1) return {static_cast<uint64_t>(8 + i), 0, 0, nullptr};
    if (u <= 127) return {1, 1, bits, nullptr};
    if (u <= 32'767) return {2, 2, bits, nullptr};
    if (u <= 8'388'607) return {3, 3, bits, nullptr};
    if (u <= 2'147'483'647) return {4, 4, bits, nullptr};
    if (u <= 0x7fff'ffff'ffffULL) return {5, 6, bits, nullptr};
    return {6, 8, bits, nullptr};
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
        h += putVarint(h, v.type);
        if (v.text) {
            std::memcpy(b, v.text, v.bytes);
        } else if (v.type == 7) {
            putBigEndian(b, v.bits, 8);
        } else {
            putBigEndian(b, v.bits, static_cast<int>(v.bytes));
        }
        b += v.bytes;
    }
}

// The parent and name of an entries record, as the (parent_id, name) index needs them.
struct ParentName {
    uint64_t parentType;
    const uint8_t* parent; // body of parent_id
    uint64_t nameType;
    const uint8_t* name;
    uint32_t nameLength;
};

ParentName parentName(const uint8_t* record) {
    ParentName p{};
    const uint8_t header = record[0];
    // record[1]: the id column, NULL (the rowid holds it); record[2]: parent_id, one byte.
    p.parentType = record[2];
    getVarint(record + 3, p.nameType);
    p.parent = record + header;
    p.name = p.parent + integerBytes(p.parentType);
    p.nameLength = static_cast<uint32_t>((p.nameType - 13) / 2);
    return p;
}

// ---------------------------------------------------------------- pages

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
};

// Pages go to the file in runs of consecutive numbers, one write per run.
class PageSink {
public:
    PageSink(int fd, uint32_t pageSize, uint32_t firstFree) : fd_(fd), pageSize_(pageSize), next_(firstFree) {
        run_.reserve(static_cast<size_t>(pageSize) * runPages);
    }

    uint32_t allocate() { return next_++; }
    uint32_t pageCount() const { return next_ - 1; }
    int error() const { return error_; }

    void put(uint32_t number, const uint8_t* page) {
        if (error_) return;
        if (!run_.empty() && (number != runFirst_ + runCount() || runCount() >= runPages)) flush();
        if (run_.empty()) runFirst_ = number;
        run_.insert(run_.end(), page, page + pageSize_);
    }

    void flush() {
        if (run_.empty() || error_) {
            run_.clear();
            return;
        }
        const uint8_t* p = run_.data();
        size_t left = run_.size();
        off_t at = static_cast<off_t>(runFirst_ - 1) * pageSize_;
        while (left > 0) {
            const ssize_t n = ::pwrite(fd_, p, left, at);
            if (n < 0) {
                if (errno == EINTR) continue;
                error_ = errno;
                break;
            }
            if (n == 0) {
                error_ = EIO;
                break;
            }
            p += n;
            left -= static_cast<size_t>(n);
            at += n;
        }
        run_.clear();
    }

private:
    static constexpr uint32_t runPages = 64;
    uint32_t runCount() const { return static_cast<uint32_t>(run_.size() / pageSize_); }

    int fd_;
    uint32_t pageSize_;
    uint32_t next_;
    std::vector<uint8_t> run_;
    uint32_t runFirst_ = 0;
    int error_ = 0;
};

// One b-tree page being filled: header, cell pointers from the front, cells packed at the end in order.
class PageImage {
public:
    enum Kind : uint8_t { indexInterior = 2, tableInterior = 5, indexLeaf = 10, tableLeaf = 13 };

    explicit PageImage(uint32_t usable) : bytes_(usable, 0), usable_(usable) {}

    // `cells` bytes of cells will follow, `count` of them.
    void start(Kind kind, uint32_t count, uint32_t cells) {
        std::fill(bytes_.begin(), bytes_.end(), 0);
        kind_ = kind;
        const bool interior = kind == indexInterior || kind == tableInterior;
        header_ = interior ? 12 : 8;
        bytes_[0] = kind;
        putBigEndian(&bytes_[3], count, 2);
        const uint32_t content = usable_ - cells;
        putBigEndian(&bytes_[5], content == 65'536 ? 0 : content, 2);
        next_ = content;
        pointer_ = header_;
    }
    void setRightMost(uint32_t page) { putBigEndian(&bytes_[8], page, 4); }
    // Room for the next cell of `size` bytes; its pointer is recorded.
    uint8_t* cell(uint32_t size) {
        putBigEndian(&bytes_[pointer_], next_, 2);
        pointer_ += 2;
        uint8_t* at = &bytes_[next_];
        next_ += size;
        return at;
    }
    const uint8_t* data() const { return bytes_.data(); }

    // Bytes a page offers its cells and their pointers.
    static uint32_t room(uint32_t usable, bool interior) { return usable - (interior ? 12 : 8); }

private:
    std::vector<uint8_t> bytes_;
    uint32_t usable_;
    Kind kind_ = tableLeaf;
    uint32_t header_ = 8;
    uint32_t next_ = 0;
    uint32_t pointer_ = 8;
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
template <class Size>
std::vector<Range> pack(size_t n, uint32_t room, const Size& size, bool lift) {
    std::vector<Range> pages;
    size_t i = 0;
    for (;;) {
        const size_t begin = i;
        uint64_t used = 0;
        while (i < n && used + size(i) + 2 <= room) used += size(i++) + 2;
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

// Writes a cell's payload: its local part at `out`, the rest into a chain of overflow pages.
void putPayload(uint8_t* out, const uint8_t* payload, uint64_t size, uint32_t maxLocal, const Geometry& g,
                PageSink& sink, std::vector<uint8_t>& scratch) {
    const uint32_t local = g.local(size, maxLocal);
    std::memcpy(out, payload, local);
    if (local == size) return;
    const uint32_t perPage = g.usable - 4;
    const uint64_t rest = size - local;
    const auto pages = static_cast<uint32_t>((rest + perPage - 1) / perPage);
    const uint32_t first = sink.allocate();
    for (uint32_t k = 1; k < pages; ++k) sink.allocate();
    putBigEndian(out + local, first, 4);
    scratch.assign(g.usable, 0);
    for (uint32_t k = 0; k < pages; ++k) {
        std::fill(scratch.begin(), scratch.end(), 0);
        putBigEndian(scratch.data(), k + 1 < pages ? first + k + 1 : 0, 4);
        const uint64_t from = local + static_cast<uint64_t>(k) * perPage;
        const uint64_t n = std::min<uint64_t>(perPage, size - from);
        std::memcpy(scratch.data() + 4, payload + from, n);
        sink.put(first + k, scratch.data());
    }
}

// The page number of a level's page: the root's own when the level is the top, else a fresh one.
uint32_t pageNumber(size_t pagesInLevel, uint32_t root, PageSink& sink) {
    return pagesInLevel == 1 ? root : sink.allocate();
}

// A table b-tree (rows by rowid) over `n` rows given in rowid order.
template <class RowAt>
void buildTable(size_t n, const RowAt& rowAt, uint32_t root, const Geometry& g, PageSink& sink) {
    PageImage page(g.usable);
    std::vector<uint8_t> scratch;
    auto leafCell = [&](size_t i) {
        const auto [id, record, size] = rowAt(i);
        return static_cast<uint64_t>(varintLength(size) + varintLength(static_cast<uint64_t>(id))) +
               g.stored(size, g.tableMaxLocal);
    };
    const std::vector<Range> leaves = pack(n, PageImage::room(g.usable, false), leafCell, false);
    std::vector<uint32_t> children;
    std::vector<int64_t> keys; // largest rowid below each child
    children.reserve(leaves.size());
    keys.reserve(leaves.size());
    for (const Range& r : leaves) {
        const uint32_t number = pageNumber(leaves.size(), root, sink);
        uint64_t cells = 0;
        for (size_t i = r.begin; i < r.end; ++i) cells += leafCell(i);
        page.start(PageImage::tableLeaf, static_cast<uint32_t>(r.end - r.begin), static_cast<uint32_t>(cells));
        for (size_t i = r.begin; i < r.end; ++i) {
            const auto [id, record, size] = rowAt(i);
            uint8_t* out = page.cell(static_cast<uint32_t>(leafCell(i)));
            out += putVarint(out, size);
            out += putVarint(out, static_cast<uint64_t>(id));
            putPayload(out, record, size, g.tableMaxLocal, g, sink, scratch);
        }
        sink.put(number, page.data());
        children.push_back(number);
        keys.push_back(r.end > r.begin ? std::get<0>(rowAt(r.end - 1)) : 0);
    }
    // Interior levels: a page holds a cell (child, its largest rowid) for each child but its last, which is
    // the right-most pointer; no page is left with a right-most pointer alone.
    while (children.size() > 1) {
        const size_t m = children.size();
        const uint32_t room = PageImage::room(g.usable, true);
        auto cellSize = [&](size_t j) { return 4u + static_cast<uint32_t>(varintLength(static_cast<uint64_t>(keys[j]))); };
        std::vector<Range> pages; // children [begin, end]
        size_t a = 0;
        while (a < m) {
            uint64_t used = 0;
            size_t j = a;
            while (j + 1 < m && used + cellSize(j) + 2 <= room) used += cellSize(j++) + 2;
            pages.push_back({a, j});
            a = j + 1;
        }
        if (pages.size() > 1 && pages.back().begin == pages.back().end) {
            pages[pages.size() - 2].end -= 1;
            pages.back().begin -= 1;
        }
        std::vector<uint32_t> upChildren;
        std::vector<int64_t> upKeys;
        for (const Range& r : pages) {
            const uint32_t number = pageNumber(pages.size(), root, sink);
            uint32_t cells = 0;
            for (size_t j = r.begin; j < r.end; ++j) cells += cellSize(j);
            page.start(PageImage::tableInterior, static_cast<uint32_t>(r.end - r.begin), cells);
            for (size_t j = r.begin; j < r.end; ++j) {
                uint8_t* out = page.cell(cellSize(j));
                putBigEndian(out, children[j], 4);
                putVarint(out + 4, static_cast<uint64_t>(keys[j]));
            }
            page.setRightMost(children[r.end]);
            sink.put(number, page.data());
            upChildren.push_back(number);
            upKeys.push_back(keys[r.end]);
        }
        children = std::move(upChildren);
        keys = std::move(upKeys);
    }
}

// An index b-tree over `n` keys in index order; `encode(i, out)` writes key i's record (at most
// `maxPayload` bytes) and gives its size, `payloadSize(i)` gives the size alone.
template <class PayloadSize, class Encode>
void buildIndex(size_t n, const PayloadSize& payloadSize, const Encode& encode, size_t maxPayload, uint32_t root,
                const Geometry& g, PageSink& sink) {
    PageImage page(g.usable);
    std::vector<uint8_t> payload(maxPayload);
    std::vector<uint8_t> scratch;
    auto keyCell = [&](size_t key) {
        const uint64_t p = payloadSize(key);
        return static_cast<uint64_t>(varintLength(p)) + g.stored(p, g.indexMaxLocal);
    };
    auto putKey = [&](uint8_t* out, size_t key) {
        const size_t p = encode(key, payload.data());
        out += putVarint(out, p);
        putPayload(out, payload.data(), p, g.indexMaxLocal, g, sink, scratch);
    };

    // Leaves: the keys themselves, the key after each leaf but the last lifted as a divider.
    std::vector<size_t> dividers;
    std::vector<uint32_t> children;
    {
        const std::vector<Range> leaves = pack(n, PageImage::room(g.usable, false), keyCell, true);
        for (size_t k = 0; k < leaves.size(); ++k) {
            const Range& r = leaves[k];
            const uint32_t number = pageNumber(leaves.size(), root, sink);
            uint64_t cells = 0;
            for (size_t i = r.begin; i < r.end; ++i) cells += keyCell(i);
            page.start(PageImage::indexLeaf, static_cast<uint32_t>(r.end - r.begin), static_cast<uint32_t>(cells));
            for (size_t i = r.begin; i < r.end; ++i) putKey(page.cell(static_cast<uint32_t>(keyCell(i))), i);
            sink.put(number, page.data());
            children.push_back(number);
            if (k + 1 < leaves.size()) dividers.push_back(leaves[k + 1].begin - 1);
        }
    }
    // Interior levels: dividers with their left children; each page's right-most pointer is the child after
    // its last divider, and the divider after the page goes up.
    while (children.size() > 1) {
        auto cellSize = [&](size_t j) { return 4 + keyCell(dividers[j]); };
        const std::vector<Range> pages = pack(dividers.size(), PageImage::room(g.usable, true), cellSize, true);
        std::vector<size_t> upDividers;
        std::vector<uint32_t> upChildren;
        for (size_t k = 0; k < pages.size(); ++k) {
            const Range& r = pages[k];
            const uint32_t number = pageNumber(pages.size(), root, sink);
            uint64_t cells = 0;
            for (size_t j = r.begin; j < r.end; ++j) cells += cellSize(j);
            page.start(PageImage::indexInterior, static_cast<uint32_t>(r.end - r.begin), static_cast<uint32_t>(cells));
            for (size_t j = r.begin; j < r.end; ++j) {
                uint8_t* out = page.cell(static_cast<uint32_t>(cellSize(j)));
                putBigEndian(out, children[j], 4);
                putKey(out + 4, dividers[j]);
            }
            page.setRightMost(children[r.end]);
            sink.put(number, page.data());
            upChildren.push_back(number);
            if (k + 1 < pages.size()) upDividers.push_back(dividers[pages[k + 1].begin - 1]);
        }
        children = std::move(upChildren);
        dividers = std::move(upDividers);
    }
}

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

IndexPageWriter::IndexPageWriter(uint32_t pageSize) : pageSize_(pageSize) {}

IndexPageWriter::~IndexPageWriter() = default;

uint8_t* IndexPageWriter::reserve(size_t bytes) {
    if (chunks_.empty() || chunkUsed_ + bytes > chunkSize_) {
        chunkSize_ = std::max(chunkBytes, bytes);
        chunks_.push_back(std::make_unique_for_overwrite<uint8_t[]>(chunkSize_));
        chunkUsed_ = 0;
    }
    uint8_t* at = chunks_.back().get() + chunkUsed_;
    chunkUsed_ += bytes;
    return at;
}

bool IndexPageWriter::add(const Row& row) {
    if (row.id >= 0 && row.id < denseIds) {
        const auto bit = static_cast<size_t>(row.id);
        if (bit / 64 >= idBits_.size()) idBits_.resize(std::max(bit / 64 + 1, idBits_.size() * 2), 0);
        uint64_t& word = idBits_[bit / 64];
        if (word & (uint64_t{1} << (bit % 64))) return false;
        word |= uint64_t{1} << (bit % 64);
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
    if (size > std::numeric_limits<uint32_t>::max()) throw std::bad_alloc();
    uint8_t* record = reserve(size);
    putRecord(record, values, std::size(values));
    recordBytes_ += size;
    refs_.push_back({row.id, record, static_cast<uint32_t>(size)});
    if (rawValue(row.kind) == 0) files_.push_back({static_cast<int64_t>(row.allocSize), row.id});
    if (rawValue(row.kind) == 1) folders_.push_back({static_cast<int64_t>(row.selfAlloc), row.id});
    return true;
}

int IndexPageWriter::writeInto(int fd, const Roots& roots, uint64_t maxPages) {
    uint8_t header[100];
    struct stat st {};
    if (::fstat(fd, &st) != 0) return errno;
    if (!readAll(fd, header, sizeof header, 0)) return errno ? errno : EINVAL;
    if (std::memcmp(header, "SQLite format 3", 16) != 0) return EINVAL;
    const uint32_t pageSize = getBigEndian(header + 16, 2) == 1 ? 65'536u : static_cast<uint32_t>(getBigEndian(header + 16, 2));
    if (pageSize != pageSize_ || st.st_size % pageSize != 0) return EINVAL;
    const Geometry g(pageSize - header[20]);
    const uint64_t pagesInFile = static_cast<uint64_t>(st.st_size) / pageSize;
    if (pagesInFile + pagesAtLeast() > maxPages) return EFBIG;

    tbb::parallel_sort(refs_.begin(), refs_.end(), [](const RowRef& a, const RowRef& b) { return a.id < b.id; });
    for (size_t i = 1; i < refs_.size(); ++i)
        if (refs_[i].id == refs_[i - 1].id) return EEXIST;

    PageSink sink(fd, pageSize, static_cast<uint32_t>(pagesInFile + 1));
    buildTable(
        refs_.size(), [&](size_t i) { return std::tuple<int64_t, const uint8_t*, uint32_t>(refs_[i].id, refs_[i].record, refs_[i].size); },
        roots.entries, g, sink);

    // (parent_id, name): NULL before any number, numbers by value, names byte by byte (shorter first
    // on a tie), then the rowid.
    {
        std::vector<uint32_t> order(refs_.size());
        std::iota(order.begin(), order.end(), 0u);
        tbb::parallel_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
            const ParentName x = parentName(refs_[a].record);
            const ParentName y = parentName(refs_[b].record);
            const bool xNull = x.parentType == 0;
            const bool yNull = y.parentType == 0;
            if (xNull != yNull) return xNull;
            if (!xNull) {
                const int64_t px = integerValue(x.parentType, x.parent);
                const int64_t py = integerValue(y.parentType, y.parent);
                if (px != py) return px < py;
            }
            const int c = std::memcmp(x.name, y.name, std::min(x.nameLength, y.nameLength));
            if (c != 0) return c < 0;
            if (x.nameLength != y.nameLength) return x.nameLength < y.nameLength;
            return refs_[a].id < refs_[b].id;
        });
        uint32_t longestName = 0;
        for (const RowRef& r : refs_) longestName = std::max(longestName, parentName(r.record).nameLength);
        auto keySize = [&](size_t i) -> uint64_t {
            const RowRef& r = refs_[order[i]];
            const ParentName p = parentName(r.record);
            return 3 + static_cast<uint64_t>(varintLength(p.nameType)) + integerBytes(p.parentType) + p.nameLength +
                   integer(r.id).bytes;
        };
        auto encode = [&](size_t i, uint8_t* out) -> size_t {
            const RowRef& r = refs_[order[i]];
            const ParentName p = parentName(r.record);
            const Value rowid = integer(r.id);
            const int nameTypeBytes = varintLength(p.nameType);
            out[0] = static_cast<uint8_t>(3 + nameTypeBytes);
            out[1] = static_cast<uint8_t>(p.parentType);
            putVarint(out + 2, p.nameType);
            out[2 + nameTypeBytes] = static_cast<uint8_t>(rowid.type);
            uint8_t* body = out + 3 + nameTypeBytes;
            const int parentBytes = integerBytes(p.parentType);
            std::memcpy(body, p.parent, static_cast<size_t>(parentBytes) + p.nameLength); // parent then name
            body += parentBytes + p.nameLength;
            putBigEndian(body, rowid.bits, static_cast<int>(rowid.bytes));
            return static_cast<size_t>(body - out) + rowid.bytes;
        };
        buildIndex(order.size(), keySize, encode, 32 + static_cast<size_t>(longestName), roots.byParent, g, sink);
    }

    // (size DESC), rowid ascending on a tie.
    auto bySize = [&](std::vector<SizeKey>& keys, uint32_t root) {
        tbb::parallel_sort(keys.begin(), keys.end(),
                           [](const SizeKey& a, const SizeKey& b) { return a.value != b.value ? a.value > b.value : a.id < b.id; });
        auto keySize = [&](size_t i) -> uint64_t { return 3 + integer(keys[i].value).bytes + integer(keys[i].id).bytes; };
        auto encode = [&](size_t i, uint8_t* out) -> size_t {
            const Value v = integer(keys[i].value);
            const Value id = integer(keys[i].id);
            out[0] = 3;
            out[1] = static_cast<uint8_t>(v.type);
            out[2] = static_cast<uint8_t>(id.type);
            putBigEndian(out + 3, v.bits, static_cast<int>(v.bytes));
            putBigEndian(out + 3 + v.bytes, id.bits, static_cast<int>(id.bytes));
            return 3 + v.bytes + id.bytes;
        };
        buildIndex(keys.size(), keySize, encode, 32, root, g, sink);
    };
    bySize(files_, roots.filesBySize);
    bySize(folders_, roots.foldersBySize);

    sink.flush();
    if (sink.error()) return sink.error();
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

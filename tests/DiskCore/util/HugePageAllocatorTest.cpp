#include "util/HugePageAllocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace HugePageAllocatorTest {

using Words = std::vector<uint32_t, HugePageAllocator<uint32_t>>;
constexpr size_t mappedWords = HugePageAllocator<uint32_t>::mappedFrom / sizeof(uint32_t);

uint32_t pattern(size_t i) { return static_cast<uint32_t>(i * 2'654'435'761u + 7); }

bool hugePageAligned(const void* p) {
    return reinterpret_cast<uintptr_t>(p) % HugePageAllocator<uint32_t>::hugePage == 0;
}

// Arrays on both sides of the mapping threshold, and arrays that cross it while they grow, keep every
// element through each reallocation; mapped ones start on a huge page.
TEST(HugePageAllocator, ArraysKeepTheirElementsAsTheyGrowAcrossTheThreshold) {
    struct Case {
        const char* name;
        size_t first;
        size_t grown;
    };
    const Case cases[] = {
        {"small, stays on the heap", 1'000, 3'000},
        {"just below the threshold, grows into a mapping", mappedWords - 1, mappedWords + 1},
        {"at the threshold", mappedWords, 2 * mappedWords},
        {"mapped, not a whole number of huge pages, grows", 3 * mappedWords + 5, 7 * mappedWords + 3},
        {"mapped, shrinks back below the threshold", 2 * mappedWords, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Words words(c.first);
        for (size_t i = 0; i < words.size(); ++i) words[i] = pattern(i);
        if (c.first >= mappedWords) {
            EXPECT_TRUE(hugePageAligned(words.data()));
        }

        const size_t kept = std::min(c.first, c.grown);
        words.resize(c.grown);
        for (size_t i = kept; i < words.size(); ++i) words[i] = pattern(i);
        words.shrink_to_fit();
        if (words.capacity() >= mappedWords) {
            EXPECT_TRUE(hugePageAligned(words.data()));
        }
        ASSERT_EQ(words.size(), c.grown);
        size_t wrong = 0;
        for (size_t i = 0; i < words.size(); ++i) wrong += words[i] != pattern(i);
        EXPECT_EQ(wrong, 0u);
    }
}

// The last byte of a mapped array that ends just short of a huge page is writable: the mapping is
// rounded up, never down.
TEST(HugePageAllocator, TheWholeOfAnOddSizedMappedArrayIsUsable) {
    std::vector<uint8_t, HugePageAllocator<uint8_t>> bytes(HugePageAllocator<uint8_t>::hugePage * 3 - 1);
    bytes.front() = 1;
    bytes.back() = 2;
    EXPECT_EQ(bytes.front() + bytes.back(), 3);
}

// Pages of [from, from + bytes) that are resident now.
size_t residentPages(const uint8_t* from, size_t bytes) {
    const auto page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> flags((bytes + page - 1) / page);
    if (::mincore(const_cast<uint8_t*>(from), bytes, flags.data()) != 0) return SIZE_MAX;
    return static_cast<size_t>(std::count_if(flags.begin(), flags.end(), [](unsigned char f) { return (f & 1) != 0; }));
}

// Past its last whole huge page, an array is resident only where it is used: a huge page there would be
// resident whole from its first touch (a scan's size keys, a few thousand of them in the last block,
// would hold 2 MiB).
TEST(HugePageAllocator, TheEndPastTheLastWholeHugePageIsResidentOnlyWhereUsed) {
    constexpr size_t huge = HugePageAllocator<uint8_t>::hugePage;
    for (const size_t wholePages : {size_t{0}, size_t{1}}) {
        SCOPED_TRACE(wholePages);
        // At least the mapping threshold, ending 64 KiB into a huge page.
        const size_t size = std::max(wholePages * huge, HugePageAllocator<uint8_t>::mappedFrom) + (size_t{64} << 10);
        std::vector<uint8_t, HugePageAllocator<uint8_t>> bytes;
        bytes.reserve(size);
        const size_t tail = wholePages * huge;
        bytes.resize(tail + 1);
        bytes[tail] = 1;
        const size_t resident = residentPages(bytes.data() + tail, size - tail);
        ASSERT_NE(resident, SIZE_MAX) << "mincore: " << std::strerror(errno);
        EXPECT_LE(resident, 2u);
    }
}

}  // namespace HugePageAllocatorTest

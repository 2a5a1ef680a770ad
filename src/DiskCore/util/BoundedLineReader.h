#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// Reads the lines of an open file from an offset to its end, a block at a time, with a cap on the length
// of one line. Whatever the file holds (a line of gigabytes, a sparse file of zeros), memory stays within
// one block plus the cap and every byte is looked at once, so the time is linear in the bytes read. A line
// longer than the cap is skipped and counted; the caller sees only the lines that fit.
class BoundedLineReader {
public:
    static constexpr size_t defaultBlock = 1 << 20;

    struct Result {
        bool ok = false;            // false when a read failed (what was handed over before stays handed over)
        std::uint64_t end = 0;      // the offset just past the last line feed read; the start when none
        std::uint64_t stop = 0;     // the offset where reading stopped: the end of the file as it was then
        std::string tail;           // what follows that line feed (a last line without line feed), when it fits
        bool tailTooLong = false;   // what follows it is longer than the cap (then `tail` is empty)
        std::uint64_t overlong = 0; // lines ended by a line feed that were longer than the cap, skipped
    };

    // `maxLine` is the longest line handed over, in bytes without its line feed; `block` the size of one read.
    explicit BoundedLineReader(size_t maxLine, size_t block = defaultBlock);

    // Calls `onLine` with every whole line of at most `maxLine` bytes from `offset` to the end of `fd`, in
    // file order, without its line feed (empty lines too). The view is valid during the call only.
    Result read(int fd, std::uint64_t offset, const std::function<void(std::string_view line)>& onLine) const;

private:
    size_t maxLine_;
    size_t block_;
};

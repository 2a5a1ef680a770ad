/*
 * Cuts the blocks pread returns into lines, handing over a line directly from the block when it
 * lies whole in it. A line that crosses blocks gathers in `partial` until its line feed comes or
 * it passes the cap. Positions are counted in `at`, so the descriptor's own offset is neither used
 * nor moved.
 */
#include "util/BoundedLineReader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

// With a block of 0, pread would return 0, which the loop takes for the end of the file.
BoundedLineReader::BoundedLineReader(size_t maxLine, size_t block) : maxLine_(maxLine), block_(std::max<size_t>(block, 1)) {}

BoundedLineReader::Result BoundedLineReader::read(int fd, std::uint64_t offset,
                                                  const std::function<void(std::string_view)>& onLine) const {
    Result r;
    r.end = offset;
    std::string chunk(block_, '\0');
    std::string partial;   // the start of a line that runs on into the next block; never longer than the cap
    bool skipping = false; // the current line passed the cap: its bytes are dropped up to its line feed
    std::uint64_t at = offset;
    for (;;) {
        const ssize_t n = ::pread(fd, chunk.data(), chunk.size(), static_cast<off_t>(at));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return r;
        if (n == 0) break;
        const std::string_view got(chunk.data(), static_cast<size_t>(n));
        size_t pos = 0;
        while (pos < got.size()) {
            const size_t eol = got.find('\n', pos);
            const std::string_view piece = got.substr(pos, (eol == std::string_view::npos ? got.size() : eol) - pos);
            // Tested before appending, so `partial` stays within the cap: with a cap of 10, 6
            // bytes held and a piece of 5 start the skipping.
            if (!skipping && partial.size() + piece.size() > maxLine_) {
                skipping = true;
                partial.clear();
            }
            if (eol == std::string_view::npos) {
                if (!skipping) partial.append(piece);
                break;
            }
            if (skipping) {
                ++r.overlong;
            } else {
                if (partial.empty()) {
                    onLine(piece);
                } else {
                    partial.append(piece);
                    onLine(partial);
                    partial.clear();
                }
            }
            skipping = false;
            pos = eol + 1;
            // `at` is still the block's start: read at 100, a line feed at index 4 gives 105.
            r.end = at + pos;
        }
        at += static_cast<std::uint64_t>(n);
    }
    r.stop = at;
    r.tailTooLong = skipping;
    if (!skipping) r.tail = std::move(partial);
    r.ok = true;
    return r;
}

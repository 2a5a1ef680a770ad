/*
 * Checks that the bounded line reader hands over each complete line within its cap, counts the
 * longer ones, and reports where it got to. Each text is written to a temporary file and read
 * again with every block size, against one fixed expectation, so the result may not depend on how
 * reads split the text. A last test covers a read that fails.
 */
#include "util/BoundedLineReader.h"
#include "util/UniqueFd.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <string>
#include <vector>

namespace BoundedLineReaderTest {

struct Read {
    std::vector<std::string> lines;
    BoundedLineReader::Result result;
};

// The descriptor stays with the UniqueFd here; the reader only gets its number. Each line arrives
// as a view and is copied into a string, so it can be compared after the read.
Read readAll(const std::string& path, std::uint64_t offset, size_t maxLine, size_t block) {
    Read out;
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    out.result = BoundedLineReader(maxLine, block).read(fd.get(), offset,
                                                        [&](std::string_view line) { out.lines.emplace_back(line); });
    return out;
}

// Every case is read with blocks of every size from 1 byte to past the whole text, so lines start, end and
// pass the cap at every place relative to a block's edges.
TEST(BoundedLineReader, HandsOverTheLinesThatFitAndCountsTheOthersWhateverTheBlocks) {
    struct Case {
        std::string name;
        std::string text;
        std::uint64_t offset;
        std::vector<std::string> lines;
        // The place in the file just past the last line feed, counted from the file's start and
        // not from offset: "skip\nab\ncd" read from 5 ends at 8.
        std::uint64_t end;
        std::string tail;
        bool tailTooLong;
        // Counts long lines that were closed by a line feed; an unfinished long one sets
        // tailTooLong instead and leaves tail empty.
        std::uint64_t overlong;
    };
    const std::vector<Case> cases = {
        {"empty", "", 0, {}, 0, "", false, 0},
        {"lines and a tail", "ab\n\ncd\nef", 0, {"ab", "", "cd"}, 7, "ef", false, 0},
        {"exactly the cap", "abcde\nx\n", 0, {"abcde", "x"}, 8, "", false, 0},
        {"one over the cap", "abcdef\nx\n", 0, {"x"}, 9, "", false, 1},
        {"long lines between short ones", "a\n0123456789\nb\n0123456789ab\nc\n", 0, {"a", "b", "c"}, 30, "", false, 2},
        {"a long tail", "a\n0123456789", 0, {"a"}, 2, "", true, 0},
        {"no line feed at all", "0123456789", 0, {}, 0, "", true, 0},
        {"from an offset", "skip\nab\ncd", 5, {"ab"}, 8, "cd", false, 0},
    };
    TempDir dir;
    for (const Case& c : cases) {
        const std::string path = dir / "lines";
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.text;
        for (size_t block = 1; block <= c.text.size() + 1; ++block) {
            SCOPED_TRACE(c.name + ", blocks of " + std::to_string(block));
            const Read got = readAll(path, c.offset, 5, block);
            EXPECT_TRUE(got.result.ok);
            EXPECT_EQ(got.lines, c.lines);
            EXPECT_EQ(got.result.end, c.end);
            EXPECT_EQ(got.result.stop, c.text.size());
            EXPECT_EQ(got.result.tail, c.tail);
            EXPECT_EQ(got.result.tailTooLong, c.tailTooLong);
            EXPECT_EQ(got.result.overlong, c.overlong);
        }
    }
}

TEST(BoundedLineReader, AFailingReadSaysSo) {
    TempDir dir;
    UniqueFd folder(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // Opening a folder read-only works, but read() on it fails with EISDIR, which gives a failure
    // without a broken disk.
    const auto result = BoundedLineReader(100).read(folder.get(), 0, [](std::string_view) {});
    EXPECT_FALSE(result.ok);
}

}  // namespace BoundedLineReaderTest

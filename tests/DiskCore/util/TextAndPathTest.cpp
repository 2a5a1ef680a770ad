/*
 * Checks the small helpers for text, paths, sums, dates and folder listing, mostly through tables
 * of inputs and expected results. The tests share no state and can run in any order. The tables
 * dwell on the edges: the root folder, empty text, repeated slashes, the largest number and dates
 * out of range. The last test uses a real temporary folder, because it is about who closes a
 * descriptor.
 */
#include "TempDir.h"
#include "util/AsciiText.h"
#include "util/DirStream.h"
#include "util/PathText.h"
#include "util/SaturatingAdd.h"
#include "util/UtcDate.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <limits>
#include <set>
#include <optional>

namespace TextAndPathTest {

TEST(AsciiText, LowersAsciiOnlyAndReadsHexRuns) {
    // UTF-8 letters ("É" is C3 89) and other bytes pass unchanged.
    EXPECT_EQ(AsciiText::lowered("ReadMe-\xC3\x89T\xFF.TXT"), "readme-\xC3\x89t\xFF.txt");
    // An empty optional means refused. The value must fit 32 bits: "FFFFFFFF" is the largest, and
    // "100000000" is one past it. Signs, a 0x prefix and spaces are refused as well, though
    // strtoul would take them.
    struct Case { const char* digits; std::optional<uint32_t> value; };
    const Case cases[] = {
        {"2F", 0x2F}, {"2f", 0x2F}, {"00e9", 0xE9}, {"FFFFFFFF", 0xFFFFFFFF},
        {"", std::nullopt}, {"g1", std::nullopt}, {"1g", std::nullopt}, {"+1", std::nullopt},
        {"-1", std::nullopt}, {"0x1", std::nullopt}, {" 1", std::nullopt}, {"100000000", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(AsciiText::hexNumber(c.digits), c.value) << '"' << c.digits << '"';
}

TEST(SaturatingAdd, StopsAtTheTop) {
    constexpr uint64_t top = std::numeric_limits<uint64_t>::max();
    EXPECT_EQ(saturatingAdd(2, 3), 5u);
    // The sum just reaches the top without overflow; with 2 in the next line, plain addition would
    // wrap round to 0.
    EXPECT_EQ(saturatingAdd(top - 1, 1), top);
    EXPECT_EQ(saturatingAdd(top - 1, 2), top);
    EXPECT_EQ(saturatingAdd(top, top), top);
}

TEST(PathText, ParentAndNameDropTrailingSlashes) {
    // The root is its own parent and its own name, while a relative name without a slash has an
    // empty parent.
    struct Case { const char* path; const char* parent; const char* name; };
    const Case cases[] = {
        {"/a/b", "/a", "b"}, {"/a/b/", "/a", "b"}, {"/a//b", "/a", "b"}, {"/a", "/", "a"},
        {"/", "/", "/"},     {"//", "/", "/"},     {"a", "", "a"},       {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PathText::parentOf(c.path), c.parent) << c.path;
        EXPECT_EQ(PathText::nameOf(c.path), c.name) << c.path;
    }
}

TEST(PathText, InsideComparesWholeComponents) {
    // A folder is inside itself but not below itself. "/ab" begins with the text "/a" and is still
    // neither, because the match has to end at a slash or at the end of the path.
    struct Case { const char* path; const char* folder; bool inside; bool below; };
    const Case cases[] = {
        {"/a", "/a", true, false},    {"/a/b", "/a", true, true}, {"/ab", "/a", false, false},
        {"/a", "/a/b", false, false}, {"/x", "/", true, true},    {"/", "/", true, false},
        {"x", "/", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PathText::isInside(c.path, c.folder), c.inside) << c.path << " in " << c.folder;
        EXPECT_EQ(PathText::isBelow(c.path, c.folder), c.below) << c.path << " below " << c.folder;
    }
}

TEST(PathText, NormalAndPlainForms) {
    // Works on the text alone, without looking at the disk: ".." takes away the component before
    // it and stops at the root, so "/a/../.." gives "/". Empty text also becomes "/".
    for (auto [path, normal] : {std::pair{"/a//b/./c/", "/a/b/c"}, {"/a/b/../c", "/a/c"}, {"/..", "/"},
                                {"/a/../..", "/"}, {"//a", "/a"}, {"", "/"}, {"/", "/"}})
        EXPECT_EQ(PathText::lexicallyNormal(path), normal) << path;
    // Dots within a name are fine; only a component that is exactly "." or ".." spoils the plain
    // form. The root itself does not count as plain.
    for (const char* plain : {"/a", "/a/b.c/..d"}) EXPECT_TRUE(PathText::isPlainAbsolute(plain)) << plain;
    for (const char* bad : {"/", "", "a/b", "/a//b", "/a/", "/a/./b", "/a/../b", "/.."})
        EXPECT_FALSE(PathText::isPlainAbsolute(bad)) << bad;
    // The length is given because a plain literal would end at the zero byte and pass as "/a".
    EXPECT_FALSE(PathText::isPlainAbsolute(std::string_view("/a\0b", 4)));
}

TEST(UtcDate, LenientFormTakesBookmarkDatesOnly) {
    // Seconds since 1970 in UTC. The lenient form takes an offset off the time: 02:00:00.5 at
    // +02:00 is half a second past midnight. A second of 60 runs on into the next minute, here the
    // new year; day 32 is refused, whereas 29 February runs on.
    struct Case { const char* text; std::optional<double> strict; std::optional<double> lenient; };
    const Case cases[] = {
        {"2024-01-01T00:00:00Z", 1704067200.0, 1704067200.0},
        {"2024-01-01t00:00:00z", std::nullopt, 1704067200.0},
        {"2024-01-01T00:00:00.5Z", std::nullopt, 1704067200.5},
        {"2024-01-01T02:00:00.5+02:00", std::nullopt, 1704067200.5},
        {"2023-12-31T23:59:60Z", std::nullopt, 1704067200.0},
        {"2023-02-29T00:00:00Z", std::nullopt, 1677628800.0},  // counted on to 1 March
        {"2024-01-32T00:00:00Z", std::nullopt, std::nullopt},
        {"2024-01-01T00:00:00+2:00", std::nullopt, std::nullopt},
        {"2024-01-01T00:00:00Z ", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UtcDate::parse(c.text), c.strict) << c.text;
        EXPECT_EQ(UtcDate::parse(c.text, UtcDate::Form::lenient), c.lenient) << c.text;
    }
    // One day before the year 1 is held at its first second, and a time far past the year 9999 at
    // its last, so the year keeps four digits.
    EXPECT_EQ(UtcDate::format(-62135596800.0 - 86400), "0001-01-01T00:00:00Z");
    EXPECT_EQ(UtcDate::format(1e300), "9999-12-31T23:59:59Z");
}

TEST(DirStream, ListsAFolderAndOwnsItsDescriptor) {
    TempDir dir;
    dir.write("a", 1);
    dir.mkdir("b");
    std::set<std::string> names;
    DirStream stream = DirStream::open(dir.path());
    ASSERT_TRUE(stream);
    while (dirent* e = stream.next()) names.insert(e->d_name);
    // The stream passes on "." and ".." as well; callers that walk a folder have to skip them.
    EXPECT_EQ(names, (std::set<std::string>{".", "..", "a", "b"}));
    EXPECT_FALSE(DirStream::open(dir / "a"));
    EXPECT_FALSE(DirStream::open(dir / "missing"));
    // A descriptor that is not a folder is closed, not leaked.
    const int fileFd = ::open((dir / "a").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fileFd, 0);
    // The temporary stream takes over the descriptor and is gone at the end of this statement;
    // fileFd is then just a number.
    EXPECT_FALSE(DirStream(UniqueFd(fileFd)));
    // F_GETFD fails on a closed descriptor. Open nothing between these two lines, or the number
    // could be in use again.
    EXPECT_EQ(::fcntl(fileFd, F_GETFD), -1);
}

}  // namespace TextAndPathTest

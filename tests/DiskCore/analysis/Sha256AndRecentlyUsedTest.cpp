/*
 * Checks the SHA-256 code against well-known digests, and the reader of the desktop's
 * recently-used list against good, damaged and hostile input. The list tests go from whole
 * documents down to the two conversions they rest on, dates and file URLs. Loads that could hang
 * or use up memory run through runWithin, with a time limit and a status returned by the lambda: 0
 * for a pass, 1 for a wrong list, 2 for too much memory.
 */
#include "analysis/RecentlyUsedList.h"
#include "util/Sha256.h"
#include "TempDir.h"
#include "TimeLimit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace Sha256AndRecentlyUsedTest {

TEST(Sha256, KnownDigestsAndIncrementalFeeding) {
    EXPECT_EQ(Sha256::hex(Sha256::of("", 0)), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Sha256::hex(Sha256::of("abc", 3)), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    const std::string text = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    Sha256 h;
    // One byte at a time, so blocks must be gathered across calls. The text has 56 bytes, and with
    // the padding byte and the 8-byte length it needs 65, so the padding spills into a second
    // block.
    for (char c : text) h.update(&c, 1);
    EXPECT_EQ(Sha256::hex(h.finish()), "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    // A million bytes in pieces of uneven sizes, most of them several blocks long, others ending mid-block.
    const std::string as(1'000'000, 'a');
    Sha256 long_input;
    // The pieces run 1, 8, 57, 400, 2801, 9635 and so on. The + 1 keeps a piece from ever being
    // empty, which would stop the loop from advancing, and std::min cuts the last one to what is
    // left.
    for (size_t at = 0, piece = 1; at < as.size(); at += piece, piece = piece * 7 % 9973 + 1) {
        long_input.update(as.data() + at, std::min(piece, as.size() - at));
    }
    EXPECT_EQ(Sha256::hex(long_input.finish()), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(RecentlyUsedList, NewestOfVisitedAndModifiedPerFileUrl) {
    const std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<xbel version="1.0" xmlns:bookmark="http://www.freedesktop.org/standards/desktop-bookmarks"
      xmlns:mime="http://www.freedesktop.org/standards/shared-mime-info">
  <bookmark href="file:///home/anna/a%20b.txt" added="2020-01-01T00:00:00Z"
            modified="2024-05-01T10:00:00.500000Z" visited="2024-05-01T09:00:00Z">
    <info><metadata owner="http://freedesktop.org"><mime:mime-type type="text/plain"/></metadata></info>
  </bookmark>
  <bookmark href="file:///home/anna/old.iso" added="2023-01-01T00:00:00Z" modified="2023-01-01T00:00:00Z"
            visited="2023-03-01T12:00:00+01:00"/>
  <bookmark href="file:///home/anna/%FF.bin" modified="2022-01-01T00:00:00Z"/>
  <bookmark href="file://localhost/srv/x" visited="2021-01-01T00:00:00Z"/>
  <bookmark href="sftp://host/home/anna/remote.txt" modified="2024-01-01T00:00:00Z"/>
  <bookmark href="file://otherhost/home/anna/y" modified="2024-01-01T00:00:00Z"/>
  <bookmark href="file:///home/anna/nodate.txt" added="2024-01-01T00:00:00Z"/>
</xbel>)";
    auto list = RecentlyUsedList::parse(xml);
    // Four of the seven bookmarks count. The other three are on another host or have no date of
    // use.
    EXPECT_EQ(list.size(), 4u);
    // modified is an hour later than visited here, so it wins, and its half second is kept.
    EXPECT_DOUBLE_EQ(*list.lastUsed("/home/anna/a b.txt"), 1714557600.5);
    // visited is the newer one. 12:00 at +01:00 is 11:00 UTC.
    EXPECT_DOUBLE_EQ(*list.lastUsed("/home/anna/old.iso"), 1677668400.0);
    // %FF alone is not valid UTF-8. The path is kept as raw bytes, as Linux file names may be.
    EXPECT_DOUBLE_EQ(*list.lastUsed("/home/anna/\xff.bin"), 1640995200.0);
    EXPECT_DOUBLE_EQ(*list.lastUsed("/srv/x"), 1609459200.0);
    EXPECT_FALSE(list.lastUsed("/home/anna/remote.txt"));
    EXPECT_FALSE(list.lastUsed("/home/anna/y"));
    // The added date alone doesn't count as a use.
    EXPECT_FALSE(list.lastUsed("/home/anna/nodate.txt"));
    // Lookups take the decoded path, not the form written in the URL.
    EXPECT_FALSE(list.lastUsed("/home/anna/a%20b.txt"));
}

TEST(RecentlyUsedList, MissingDamagedAndStandardFile) {
    TempDir dir;
    // A missing file is an empty list, not an error.
    EXPECT_EQ(RecentlyUsedList::load(dir / "none.xbel").size(), 0u);
    // A truncated file keeps what was read before the damage.
    auto damaged = RecentlyUsedList::parse(
        "<xbel><bookmark href=\"file:///a\" modified=\"2024-01-01T00:00:00Z\"/><bookmark href=\"file:///b\" mod");
    EXPECT_TRUE(damaged.lastUsed("/a"));
    EXPECT_EQ(RecentlyUsedList::parse("not xml at all").size(), 0u);
    // Only the file name is compared, since the folder depends on the environment.
    EXPECT_EQ(RecentlyUsedList::standardPath().substr(RecentlyUsedList::standardPath().rfind('/')),
              "/recently-used.xbel");
    {
        std::ofstream out(dir / "r.xbel");
        out << "<xbel><bookmark href=\"file:///x\" visited=\"2024-01-01T00:00:00Z\"/></xbel>";
    }
    EXPECT_DOUBLE_EQ(*RecentlyUsedList::load(dir / "r.xbel").lastUsed("/x"), 1704067200.0);
}

// Whatever stands in the list's place, loading it returns at once with nothing, in bounded memory: the
// reader would otherwise wait for a FIFO's writer forever, or read /dev/zero until memory runs out.
TEST(RecentlyUsedList, AnythingButARegularFileOfASaneSizeGivesAnEmptyListAtOnce) {
    TempDir dir;
    const std::string good = dir / "good.xbel";
    std::ofstream(good) << "<xbel><bookmark href=\"file:///x\" visited=\"2024-01-01T00:00:00Z\"/></xbel>";
    ASSERT_EQ(::mkfifo((dir / "fifo.xbel").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", dir / "zero.xbel");
    // This one leads to a good list, so an empty result shows that the link itself is refused.
    std::filesystem::create_symlink(good, dir / "link.xbel");
    std::filesystem::create_directory(dir / "folder.xbel");
    std::ofstream(dir / "huge.xbel") << "<xbel>";
    // One byte over 64 MiB. Being sparse, it takes almost no room on the disk.
    std::filesystem::resize_file(dir / "huge.xbel", (64ull << 20) + 1); // sparse
    for (const char* name : {"fifo.xbel", "zero.xbel", "link.xbel", "folder.xbel", "huge.xbel"}) {
        const std::string path = dir / name;
        const ChildOutcome outcome = runWithin(std::chrono::seconds(10), [&] {
            const long long before = residentBytes();
            if (RecentlyUsedList::load(path).size() != 0) return 1;
            // VmHWM is the peak resident size, so memory taken and given back during the load
            // counts too.
            return residentBytes("VmHWM:") - before < (32ll << 20) ? 0 : 2;
        });
        EXPECT_TRUE(outcome.finished && outcome.status == 0)
            << name << ": " << outcome.describe() << " (1: not empty, 2: memory grew by 32 MiB or more)";
    }
    // The same file loads when named directly, so the empty list for link.xbel came from the link
    // and not from the content.
    EXPECT_EQ(RecentlyUsedList::load(good).size(), 1u);
}

TEST(RecentlyUsedList, DateForms) {
    struct Case { const char* text; std::optional<double> value; };
    // Values are seconds since 1970 in UTC, so an offset is subtracted: 02:00 at +02:00 and 23:00
    // the evening before at -01:00 are both midnight. The "T", a time zone, a real month and a
    // digit after the decimal point are all required.
    const Case cases[] = {
        {"2024-01-01T00:00:00Z", 1704067200.0},
        {"2024-01-01T00:00:00.25Z", 1704067200.25},
        {"2024-01-01T02:00:00+02:00", 1704067200.0},
        {"2023-12-31T23:00:00-01:00", 1704067200.0},
        {"2024-01-01 00:00:00Z", std::nullopt},
        {"2024-01-01T00:00:00", std::nullopt},
        {"2024-13-01T00:00:00Z", std::nullopt},
        {"2024-01-01T00:00:00.Z", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(RecentlyUsedList::parseDate(c.text), c.value) << c.text;
}

TEST(RecentlyUsedList, LocalPathsOfFileUrls) {
    struct Case { const char* url; std::optional<std::string> path; };
    // The query and fragment go before decoding, so the bad "%zz" in a query does no harm while
    // one in the path refuses the URL. A plus sign stays a plus sign. %00 is refused because no
    // path can hold a NUL.
    const Case cases[] = {
        {"file:///a%20b/%C3%A9%FF", "/a b/\xC3\xA9\xFF"},
        {"file://localhost/a%2Fb", "/a/b"},
        {"file:///a?x=%zz#y", "/a"},
        {"file:///a+b", "/a+b"},
        {"file:///a%2", std::nullopt},
        {"file:///a%zz", std::nullopt},
        {"file:///a%00b", std::nullopt},
        {"file://host/a", std::nullopt},
        {"file://", std::nullopt},
        {"http:///a", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(RecentlyUsedList::localPath(c.url), c.path) << c.url;
}

// Elements nested deeper than the file ever nests are damage: the bookmarks before them are kept, and the
// reader never holds millions of open elements (a file of the size limit in nothing but "<a>").
TEST(RecentlyUsedList, DeepNestingIsDamageReadInLittleMemory) {
    const std::string first = "<xbel><bookmark href=\"file:///a\" modified=\"2024-01-01T00:00:00Z\"/>";
    const std::string later = "<bookmark href=\"file:///b\" modified=\"2024-01-01T00:00:00Z\"/>";
    // Puts the second bookmark `depth` levels below <xbel>: depth - 1 open <a> elements, then the
    // bookmark.
    auto within = [&](int depth) {
        std::string xml = first;
        for (int i = 1; i < depth; ++i) xml += "<a>"; // the bookmark itself is one level more
        xml += later;
        for (int i = 1; i < depth; ++i) xml += "</a>";
        return xml + "</xbel>";
    };
    // The limit counts <xbel> as a level too, so the first document reaches it exactly and the
    // second goes one past it.
    const int deepest = RecentlyUsedList::deepestNesting - 1; // below <xbel>
    EXPECT_TRUE(RecentlyUsedList::parse(within(deepest)).lastUsed("/b"));
    const auto tooDeep = RecentlyUsedList::parse(within(deepest + 1));
    EXPECT_TRUE(tooDeep.lastUsed("/a"));
    EXPECT_FALSE(tooDeep.lastUsed("/b"));

    TempDir dir;
    const std::string path = dir / "deep.xbel";
    // 16 MiB is well under the 64 MiB size limit, so the file is read and not turned away for its
    // size. It holds about 5.6 million open elements.
    const size_t size = 16u << 20;
    {
        // The block frees this string before the measured load starts.
        std::string xml = first;
        xml.reserve(size);
        while (xml.size() + 3 <= size) xml += "<a>";
        std::ofstream(path, std::ios::binary) << xml;
    }
    const ChildOutcome outcome = runWithin(std::chrono::seconds(60), [&] {
        const long long before = residentBytes();
        const auto list = RecentlyUsedList::load(path);
        // /a must survive: the bookmark before the damage is kept even when nothing after it can
        // be read.
        if (list.size() != 1 || !list.lastUsed("/a")) return 1;
        // The file's bytes and their decoded text.
        return residentBytes("VmHWM:") - before < 3ll * static_cast<long long>(size) + (40ll << 20) ? 0 : 2;
    });
    EXPECT_TRUE(outcome.finished && outcome.status == 0)
        << outcome.describe() << " (1: wrong list, 2: memory grew by more than three times the file and 40 MiB)";
}
}  // namespace Sha256AndRecentlyUsedTest

/*
 * Compares DiskScanner's volume figures with those of statvfs, and checks what paths that do not
 * exist give.
 */
#include <gtest/gtest.h>

#include <sys/statvfs.h>

#include "scan/DiskScanner.h"
#include "TempDir.h"

namespace VolumeStatsTest {
// Free space moves while tests run in parallel; compare within this margin.
constexpr uint64_t margin = 256ull << 20;
// Subtracts the smaller from the larger, since an unsigned difference below zero would wrap to a
// huge number.
bool near(uint64_t a, uint64_t b) { return (a > b ? a - b : b - a) <= margin; }

TEST(VolumeStats, ReadsTheVolumeOfAPathOrZeros) {
    TempDir t;
    struct statvfs vfs {};
    ASSERT_EQ(::statvfs(t.path().c_str(), &vfs), 0);
    auto stats = DiskScanner::volumeStats(t.path());
    EXPECT_EQ(stats.total, static_cast<uint64_t>(vfs.f_frsize) * vfs.f_blocks);
    // f_bavail leaves out blocks reserved for root, so this is the space an ordinary user can
    // fill.
    EXPECT_TRUE(near(stats.free, static_cast<uint64_t>(vfs.f_frsize) * vfs.f_bavail));
    EXPECT_GT(stats.total, 0u);
    EXPECT_EQ(stats.important, stats.free);

    EXPECT_EQ(DiskScanner::volumeStats(t / "missing"), DiskScanner::VolumeStats{});
    EXPECT_EQ(DiskScanner::volumeStats(""), DiskScanner::VolumeStats{});
}

TEST(VolumeStats, AvailableBytesMeasuresTheNearestExistingFolder) {
    TempDir t;
    const uint64_t here = DiskScanner::availableBytes(t.path());
    EXPECT_GT(here, 0u);
    EXPECT_TRUE(near(DiskScanner::availableBytes(t / "not/yet/made"), here));
    EXPECT_TRUE(near(DiskScanner::availableBytes(t / "not/yet/made/"), here));
    // The parent here is a file, not a folder, and the search for an existing place still ends on
    // the same volume.
    EXPECT_TRUE(near(DiskScanner::availableBytes(t.write("file", 1) + "/below"), here));
    EXPECT_EQ(DiskScanner::availableBytes(""), 0u);
}

}  // namespace VolumeStatsTest

/*
 * Checks the default scan options and how localMountHolding() finds a path's mount in mountinfo
 * text, which is passed in so that the machine's own mounts play no part.
 */
#include <gtest/gtest.h>

#include "scan/ScanOptions.h"

namespace ScanOptionsTest {

TEST(ScanOptions, DefaultsSkipKernelFileSystems) {
    EXPECT_EQ(ScanOptions::defaultExcluded(), (std::vector<std::string>{"/proc", "/sys", "/dev", "/run"}));
    EXPECT_EQ(ScanOptions{}.parallelDepth, 3);
}

TEST(ScanOptions, FindsTheLocalMountHoldingAPath) {
    // The mount point is the fifth field, the file system type follows the lone dash, and \040
    // stands for a space.
    const std::string mountinfo =
        "21 27 0:20 / /proc rw,relatime - proc proc rw\n"
        "27 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
        "40 27 8:3 / /home rw,relatime shared:1 - ext4 /dev/sda3 rw\n"
        "41 27 0:40 / /mnt/net rw - nfs server:/export rw\n"
        "42 27 8:5 / /mnt/my\\040disk rw - xfs /dev/sdb1 rw\n"
        "43 40 0:41 / /home/bob/tmp rw - tmpfs tmpfs rw\n"
        "44 27 8:6 / /home rw - btrfs /dev/sdc1 rw\n"; // mounted over the first /home
    // The deepest mount matching whole components wins, so /homework/x belongs to "/". A path on
    // nfs or tmpfs gives none rather than the disk above it.
    struct Case { std::string path; std::optional<std::string> mount; } cases[] = {
        {"/home/ann", "/home"},
        {"/home", "/home"},
        {"/homework/x", "/"},
        {"/root", "/"},
        {"/mnt/net/u", std::nullopt},    // not a local disk
        {"/home/bob/tmp/x", std::nullopt}, // tmpfs
        {"/mnt/my disk/u", "/mnt/my disk"},
    };
    for (const auto& c : cases) EXPECT_EQ(ScanOptions::localMountHolding(c.path, mountinfo), c.mount) << c.path;
    EXPECT_EQ(ScanOptions::localMountHolding("/home/ann", ""), std::nullopt);
}

}  // namespace ScanOptionsTest

/*
 * Checks on fixed text, not the machine's own mounts, how mountinfo lines are split into mounts
 * and how paths are matched to mount points.
 */
#include "platform/MountTable.h"

#include <gtest/gtest.h>

namespace MountTableTest {

TEST(MountTable, ParsesFieldsAroundOptionalTagsAndUnescapesPaths) {
    const std::string text =
        "22 1 254:1 / / rw,relatime shared:1 - ext4 /dev/vda1 rw\n"
        "40 22 0:35 / /home/me/My\\040Disk rw - fuse.sshfs me@host:/srv rw,user_id=0\n"
        "41 22 254:2 /@home /home rw master:3 shared:9 - btrfs /dev/vdb rw\n"
        "broken line\n"
        "42 22 0:5 / /tmp rw -\n";
    auto mounts = MountTable::parse(text);
    // Five lines give three mounts: "broken line" lacks the fields, and the /tmp line ends at its
    // dash with no type or source.
    ASSERT_EQ(mounts.size(), 3u);
    EXPECT_EQ(mounts[0].majorMinor, "254:1");
    EXPECT_EQ(mounts[0].mountPoint, "/");
    EXPECT_EQ(mounts[0].fsType, "ext4");
    EXPECT_EQ(mounts[0].source, "/dev/vda1");
    EXPECT_EQ(mounts[1].mountPoint, "/home/me/My Disk");
    EXPECT_EQ(mounts[1].source, "me@host:/srv");
    EXPECT_EQ(mounts[2].root, "/@home");
    EXPECT_EQ(mounts[2].fsType, "btrfs");
    // An escape needs three octal digits, so \9x and \04 stay as written.
    EXPECT_EQ(MountTable::unescape("a\\134b\\011\\9x\\04"), "a\\b\t\\9x\\04");
}

TEST(MountTable, IsUnderComparesWholeComponents) {
    EXPECT_TRUE(MountTable::isUnder("/home/me", "/"));
    EXPECT_TRUE(MountTable::isUnder("/home", "/home"));
    EXPECT_TRUE(MountTable::isUnder("/home/me", "/home"));
    // The text /home is a prefix here, but no slash follows it.
    EXPECT_FALSE(MountTable::isUnder("/homework", "/home"));
    EXPECT_FALSE(MountTable::isUnder("relative", "/"));
}

}  // namespace MountTableTest

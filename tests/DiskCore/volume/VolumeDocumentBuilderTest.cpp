/*
 * Checks that the mount table, swap list, block device list and space figures of a Linux machine
 * become diskutil-style answers which VolumeProbe can turn into a consistent container. A typical
 * case fills a VolumeSources by hand, sends it through reconcile() and compares the slices with
 * sums worked out from the fixture. The sums follow one pattern: a file system uses its size less
 * its free bytes, free less available bytes is Reserved, and available bytes are the container's
 * free space. Changing a size in a fixture therefore means working out the expected figures again.
 */
#include "volume/VolumeDocumentBuilder.h"
#include "volume/VolumeProbe.h"

#include "TimeLimit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace VolumeDocumentBuilderTest {

constexpr uint64_t kMiB = 1024 * 1024;

// The heading line of /proc/swaps. Alone it stands for a machine without swap; a case with swap
// appends one row, whose size is in KiB.
const char* swapsHeader = "Filename\t\t\t\tType\t\tSize\t\tUsed\t\tPriority\n";

// Runs the whole path in memory: gather() asks its questions, the lambda has VolumeDocumentBuilder
// answer them from the given sources, and gather() parses the answers. The figures thus come from
// the fixture and not from the machine running the test.
Reconciliation reconcile(const VolumeSources& sources) {
    ScanSummary summary;
    // gather() gives nothing for a scan of any other folder, so the root has to be /.
    summary.root = "/";
    auto result = VolumeProbe::gather(summary, [&](const std::vector<std::string>& arguments) {
        return VolumeDocumentBuilder::answer(arguments, sources);
    });
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function must return
    // one. After a failed gather() the caller goes on with an empty Reconciliation.
    EXPECT_TRUE(result);
    return result.value_or(Reconciliation{});
}

// The volumes and the free space make up the whole container.
void expectAddsUp(const Reconciliation& r) {
    EXPECT_EQ(r.inUse() + r.containerFree, r.containerTotal);
}

// Adds up the slices of each role, so a case can state totals without caring about names or order.
// Several slices may share a role: in LuksWithLvm both /boot and /boot/efi land in Preboot. A role
// without slices has no key, so comparing whole maps also catches a role that should not be there.
std::map<std::string, uint64_t> byRole(const Reconciliation& r) {
    std::map<std::string, uint64_t> roles;
    for (const auto& volume : r.volumes) roles[volume.role] += volume.bytes;
    return roles;
}

// Returns the answer to the info question as raw text, so the cases pin its exact JSON. The
// optional is dereferenced unchecked: the sources must hold a mount at /, since answer() gives
// nothing without one.
std::string containerOf(const VolumeSources& sources) {
    return *VolumeDocumentBuilder::answer({"info", "-plist", "/"}, sources);
}

// Root, EFI and swap partitions on one disk, with home inside the root file system. Home has no
// mount of its own, so no Data slice may appear and the shared space must count once.
TEST(VolumeDocumentBuilder, Ext4WithEfiAndSwap) {
    VolumeSources sources;
    // The device numbers agree with the block list: 259:2 is nvme0n1p2 and 259:1 the EFI
    // partition. proc and devtmpfs have numbers without a counterpart there and must not become
    // slices.
    sources.mountInfo = R"(22 1 259:2 / / rw,relatime shared:1 - ext4 /dev/nvme0n1p2 rw,errors=remount-ro
23 22 0:21 / /proc rw,nosuid,nodev,noexec,relatime shared:12 - proc proc rw
24 22 0:5 / /dev rw,nosuid,relatime shared:2 - devtmpfs udev rw,size=8000000k
45 22 259:1 / /boot/efi rw,relatime shared:30 - vfat /dev/nvme0n1p1 rw,fmask=0077,dmask=0077
)";
    // 16777212 KiB are 17179865088 bytes, 4096 fewer than the partition holds. The VM slice is
    // expected at the full 17179869184, so the block list's size counts and not this one.
    sources.swaps = std::string(swapsHeader) + "/dev/nvme0n1p3                          partition\t16777212\t0\t\t-2\n";
    sources.blockDevices = R"({"blockdevices": [
  {"name": "nvme0n1", "path": "/dev/nvme0n1", "type": "disk", "size": 512110190592, "fstype": null,
   "mountpoints": [null], "maj:min": "259:0", "children": [
     {"name": "nvme0n1p1", "path": "/dev/nvme0n1p1", "type": "part", "size": 536870912, "fstype": "vfat",
      "mountpoints": ["/boot/efi"], "maj:min": "259:1"},
     {"name": "nvme0n1p2", "path": "/dev/nvme0n1p2", "type": "part", "size": 494388731904, "fstype": "ext4",
      "mountpoints": ["/"], "maj:min": "259:2"},
     {"name": "nvme0n1p3", "path": "/dev/nvme0n1p3", "type": "part", "size": 17179869184, "fstype": "swap",
      "mountpoints": ["[SWAP]"], "maj:min": "259:3"}]}]})";
    // Total, free and available bytes, in this order. Free less available, 300000000000 -
    // 275000000000, is the 25000000000 expected as Reserved. The total is not the container's size
    // here, which is that of the disk.
    sources.rootSpace = FileSystemSpace{486544580608, 300000000000, 275000000000};
    sources.homeSpace = sources.rootSpace;
    sources.home = "/home/ann";

    const auto r = reconcile(sources);
    EXPECT_EQ(containerOf(sources), R"({"APFSContainerReference":"/dev/nvme0n1"})");
    EXPECT_EQ(r.containerTotal, 512110190592u);
    EXPECT_EQ(r.containerFree, 275000000000u);
    expectAddsUp(r);
    // The 4.5 MiB outside the partitions counts as the root file system's overhead.
    const std::map<std::string, uint64_t> expected{{"System", 494388731904 - 300000000000 + 4718592},
                                                   {"Reserved", 25000000000},
                                                   {"VM", 17179869184},
                                                   {"Preboot", 536870912}};
    EXPECT_EQ(byRole(r), expected);
    // 494388731904 - 300000000000 + 4718592 = 194393450496. Slices are sorted by size, largest
    // first, so System leads. The extra parentheses keep the commas inside the braces from
    // splitting the macro's arguments.
    EXPECT_EQ(r.volumes.front(), (VolumeSlice{"/", "System", 194393450496}));
    // Index 0 is the Reserved slice, whose 25000000000 bytes outweigh the swap. Swap has no mount
    // folder and goes by its device name, while the EFI partition below goes by its mount point.
    EXPECT_EQ(r.otherVolumes()[1], (VolumeSlice{"nvme0n1p3", "VM", 17179869184}));
    EXPECT_EQ(r.otherVolumes()[2], (VolumeSlice{"/boot/efi", "Preboot", 536870912}));
    EXPECT_TRUE(r.snapshots.empty());
}

// Home on its own partition becomes a Data slice, and the available bytes of both file systems
// count as free.
TEST(VolumeDocumentBuilder, SeparateHomeIsDataAndItsFreeSpaceIsFree) {
    VolumeSources sources;
    sources.mountInfo = R"(25 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw
60 25 8:3 / /home rw,relatime shared:31 - ext4 /dev/sda3 rw
61 25 8:1 / /boot/efi rw,relatime shared:32 - vfat /dev/sda1 rw
)";
    sources.swaps = swapsHeader;
    // sda1 to sda3 take 907911053312 of the disk's 1000204886016 bytes. The 92293832704 left over
    // are expected as Unallocated, not as root overhead like the 4.5 MiB in the case above. The
    // optical drive sr0 is a device apart from the root's disk and adds nothing.
    sources.blockDevices = R"({"blockdevices": [
  {"name": "sda", "path": "/dev/sda", "type": "disk", "size": 1000204886016, "fstype": null, "mountpoints": [null],
   "maj:min": "8:0", "children": [
     {"name": "sda1", "path": "/dev/sda1", "type": "part", "size": 536870912, "fstype": "vfat", "mountpoints": ["/boot/efi"], "maj:min": "8:1"},
     {"name": "sda2", "path": "/dev/sda2", "type": "part", "size": 107374182400, "fstype": "ext4", "mountpoints": ["/"], "maj:min": "8:2"},
     {"name": "sda3", "path": "/dev/sda3", "type": "part", "size": 800000000000, "fstype": "ext4", "mountpoints": ["/home"], "maj:min": "8:3"}]},
  {"name": "sr0", "path": "/dev/sr0", "type": "rom", "size": 1073741312, "fstype": null, "mountpoints": [null], "maj:min": "11:0"}]})";
    sources.rootSpace = FileSystemSpace{105089261568, 60000000000, 54600000000};
    sources.homeSpace = FileSystemSpace{787401000000, 500000000000, 460000000000};
    sources.home = "/home/ann";

    const auto r = reconcile(sources);
    EXPECT_EQ(r.containerTotal, 1000204886016u);
    EXPECT_EQ(r.containerFree, 54600000000u + 460000000000u);
    expectAddsUp(r);
    // System is 107374182400 - 60000000000 and Data is 800000000000 - 500000000000. Reserved adds
    // up both file systems, 60000000000 - 54600000000 and 500000000000 - 460000000000.
    const std::map<std::string, uint64_t> expected{{"System", 47374182400},
                                                   {"Data", 300000000000},
                                                   {"Reserved", 5400000000 + 40000000000},
                                                   {"Preboot", 536870912},
                                                   {"Unallocated", 92293832704}};
    EXPECT_EQ(byRole(r), expected);
    // System and Data together, 47374182400 + 300000000000. Reserved, Preboot and Unallocated are
    // not file volumes.
    EXPECT_EQ(r.fileVolumesBytes(), 347374182400u);
    EXPECT_EQ(r.volumes.front(), (VolumeSlice{"/home", "Data", 300000000000}));
}

// Between the disk and the root volume lie a partition and a LUKS mapping. Just the innermost
// devices may be counted: nvme0n1p3 and the opened LUKS device hold the same bytes as the volumes
// inside them and would count those again.
TEST(VolumeDocumentBuilder, LuksWithLvm) {
    VolumeSources sources;
    sources.mountInfo = R"(26 1 253:1 / / rw,relatime shared:1 - ext4 /dev/mapper/vg-root rw
70 26 259:2 / /boot rw,relatime shared:40 - ext4 /dev/nvme0n1p2 rw
71 70 259:1 / /boot/efi rw,relatime shared:41 - vfat /dev/nvme0n1p1 rw
72 26 253:3 / /home rw,relatime shared:42 - ext4 /dev/mapper/vg-home rw
)";
    // The swap list says /dev/dm-2 where the block list says /dev/mapper/vg-swap with number
    // 253:2. Both mean one device, which must appear as VM once, with the block list's 34359738368
    // bytes.
    sources.swaps = std::string(swapsHeader) + "/dev/dm-2                               partition\t33554428\t0\t\t-2\n";
    sources.blockDevices = R"({"blockdevices": [
  {"name": "nvme0n1", "path": "/dev/nvme0n1", "type": "disk", "size": 1024209543168, "fstype": null, "mountpoints": [null], "maj:min": "259:0",
   "children": [
     {"name": "nvme0n1p1", "path": "/dev/nvme0n1p1", "type": "part", "size": 1073741824, "fstype": "vfat", "mountpoints": ["/boot/efi"], "maj:min": "259:1"},
     {"name": "nvme0n1p2", "path": "/dev/nvme0n1p2", "type": "part", "size": 2147483648, "fstype": "ext4", "mountpoints": ["/boot"], "maj:min": "259:2"},
     {"name": "nvme0n1p3", "path": "/dev/nvme0n1p3", "type": "part", "size": 1020986220544, "fstype": "crypto_LUKS", "mountpoints": [null], "maj:min": "259:3",
      "children": [
        {"name": "luks-3f2a9c1e", "path": "/dev/mapper/luks-3f2a9c1e", "type": "crypt", "size": 1020969443328, "fstype": "LVM2_member", "mountpoints": [null], "maj:min": "253:0",
         "children": [
           {"name": "vg-root", "path": "/dev/mapper/vg-root", "type": "lvm", "size": 107374182400, "fstype": "ext4", "mountpoints": ["/"], "maj:min": "253:1"},
           {"name": "vg-swap", "path": "/dev/mapper/vg-swap", "type": "lvm", "size": 34359738368, "fstype": "swap", "mountpoints": ["[SWAP]"], "maj:min": "253:2"},
           {"name": "vg-home", "path": "/dev/mapper/vg-home", "type": "lvm", "size": 800000000000, "fstype": "ext4", "mountpoints": ["/home"], "maj:min": "253:3"}]}]}]}]})";
    sources.rootSpace = FileSystemSpace{105089261568, 80000000000, 74600000000};
    sources.homeSpace = FileSystemSpace{787401000000, 700000000000, 660000000000};
    sources.home = "/home/ann";

    const auto r = reconcile(sources);
    expectAddsUp(r);
    EXPECT_EQ(r.containerFree, 74600000000u + 660000000000u);
    // Free LVM extents, the LUKS header and the partition gaps are what is left of the disk.
    const uint64_t rest = 1024209543168 - 1073741824 - 2147483648 - 107374182400 - 34359738368 - 800000000000;
    const std::map<std::string, uint64_t> expected{{"System", 27374182400},
                                                   {"Data", 100000000000},
                                                   {"Reserved", 5400000000 + 40000000000},
                                                   {"VM", 34359738368},
                                                   {"Preboot", 1073741824 + 2147483648},
                                                   {"Unallocated", rest}};
    EXPECT_EQ(byRole(r), expected);
    // 79235522560 is the opened LUKS device less its three logical volumes, so the free extents
    // alone. The rest is 79254396928, larger by 18874368: 16777216 between nvme0n1p3 and the
    // opened device, and 2097152 outside the partitions.
    EXPECT_GT(rest, 79235522560u);
}

TEST(VolumeDocumentBuilder, BtrfsSubvolumesAreOneFileSystem) {
    VolumeSources sources;
    // btrfs shows a device number of its own: 0:27 is nowhere in the block list, where the
    // partition is 259:2. The number alone cannot lead from the root mount to its disk, but the
    // source /dev/nvme0n1p2 appears in both.
    sources.mountInfo = R"(30 1 0:27 /@ / rw,noatime shared:1 - btrfs /dev/nvme0n1p2 rw,compress=zstd:1,ssd,space_cache=v2,subvolid=256,subvol=/@
45 30 0:27 /@home /home rw,noatime shared:40 - btrfs /dev/nvme0n1p2 rw,compress=zstd:1,ssd,space_cache=v2,subvolid=257,subvol=/@home
46 30 0:27 /@log /var/log rw,noatime shared:41 - btrfs /dev/nvme0n1p2 rw,subvolid=258,subvol=/@log
47 30 259:1 / /boot/efi rw,relatime shared:42 - vfat /dev/nvme0n1p1 rw
)";
    sources.swaps = std::string(swapsHeader) + "/dev/zram0                              partition\t8388604\t0\t\t100\n";
    sources.blockDevices = R"({"blockdevices": [
  {"name": "zram0", "path": "/dev/zram0", "type": "disk", "size": 8589934592, "fstype": null, "mountpoints": ["[SWAP]"], "maj:min": "252:0"},
  {"name": "nvme0n1", "path": "/dev/nvme0n1", "type": "disk", "size": 512110190592, "fstype": null, "mountpoints": [null], "maj:min": "259:0",
   "children": [
     {"name": "nvme0n1p1", "path": "/dev/nvme0n1p1", "type": "part", "size": 536870912, "fstype": "vfat", "mountpoints": ["/boot/efi"], "maj:min": "259:1"},
     {"name": "nvme0n1p2", "path": "/dev/nvme0n1p2", "type": "part", "size": 511571222528, "fstype": "btrfs", "mountpoints": ["/var/log", "/home", "/"], "maj:min": "259:2"}]}]})";
    // 511571222528 - 300000000000 leaves 211571222528 for System, to which the 2097152 bytes
    // outside the partitions are added. Free less available leaves 1000000000 for Reserved.
    sources.rootSpace = FileSystemSpace{511571222528, 300000000000, 299000000000};
    sources.homeSpace = sources.rootSpace;
    sources.home = "/home/ann";
    sources.rootSnapshots = {"/.snapshots/1/snapshot", "/.snapshots/2/snapshot"};

    const auto r = reconcile(sources);
    expectAddsUp(r);
    EXPECT_EQ(r.containerTotal, 512110190592u);
    // /home is a subvolume of the root file system, not a separate Data volume; zram swap is not on this disk.
    const std::map<std::string, uint64_t> expected{{"System", 211571222528 + 2097152}, {"Reserved", 1000000000},
                                                   {"Preboot", 536870912}};
    EXPECT_EQ(byRole(r), expected);
    // The snapshot paths serve as names, in the order given. Both flags come back false: neither
    // purgeable nor limiting a shrink of the container.
    EXPECT_EQ(r.snapshots, (std::vector<SnapshotInfo>{{"/.snapshots/1/snapshot", false, false},
                                                      {"/.snapshots/2/snapshot", false, false}}));
}

// A file system directly on the disk, without partitions, so vda is the container and the root's
// device at once. Its fstype is null in the block list; the mount table alone says ext4.
TEST(VolumeDocumentBuilder, WholeDiskFileSystem) {
    VolumeSources sources;
    sources.mountInfo = R"(21 27 0:20 / /proc rw,relatime - proc proc rw
27 1 254:0 / / rw,relatime - ext4 /dev/vda rw,discard,resv_strict
28 27 0:25 / /mnt/tools ro,nosuid,nodev,relatime - tmpfs tools ro,size=4k,mode=755
)";
    sources.swaps = swapsHeader;
    // A zram device of size 0 stands before vda, so the root's disk has to be looked up and cannot
    // be taken as the first entry.
    sources.blockDevices = R"({
   "blockdevices": [
      {"name": "zram0", "path": "/dev/zram0", "type": "disk", "size": 0, "fstype": null, "mountpoints": [null], "maj:min": "253:0"},
      {"name": "vda", "path": "/dev/vda", "type": "disk", "size": 274877906944, "fstype": null, "mountpoints": ["/"], "maj:min": "254:0"}
   ]
})";
    sources.rootSpace = FileSystemSpace{270553174016, 250549764096, 82741870592};
    sources.homeSpace = sources.rootSpace;
    sources.home = "/root";

    const auto r = reconcile(sources);
    EXPECT_EQ(containerOf(sources), R"({"APFSContainerReference":"/dev/vda"})");
    expectAddsUp(r);
    EXPECT_EQ(r.containerTotal, 274877906944u);
    // System is 274877906944 - 250549764096 and Reserved is 250549764096 - 82741870592. Reserved
    // is the larger one here and comes first, so System cannot be relied on to lead the list.
    EXPECT_EQ(r.volumes, (std::vector<VolumeSlice>{{"Reserved blocks", "Reserved", 167807893504},
                                                   {"/", "System", 24328142848}}));
}

// Where the root cannot be traced to a single disk, the mount source names the container and the
// file system's own total gives its size.
TEST(VolumeDocumentBuilder, RootThatIsNotOnOneDiskIsItsOwnContainer) {
    // The root is an overlay, while the single file /etc/hosts is mounted from sda1. That mount
    // must not make sda the root's disk, and neither may the / that the block list shows on md0.
    const std::string overlay =
        "500 480 0:52 / / rw,relatime master:1 - overlay overlay rw,lowerdir=/var/lib/docker/overlay2/l/ABC,upperdir=/x/diff\n"
        "510 500 8:1 /var/lib/docker/containers/abc/hosts /etc/hosts rw,relatime - ext4 /dev/sda1 rw\n";
    const std::string raid = "25 1 9:0 / / rw,relatime shared:1 - ext4 /dev/md0 rw\n";
    const std::string nfs = "25 1 0:40 / / rw,relatime shared:1 - nfs4 server:/export/root rw,vers=4.2\n";
    // md0 stands below both sda1 and sdb1, because the tree repeats a device under each parent. As
    // two disks hold it, neither of them can be the container.
    const std::string disks = R"({"blockdevices": [
  {"name": "sda", "path": "/dev/sda", "type": "disk", "size": 256060514304, "fstype": null, "mountpoints": [null], "maj:min": "8:0",
   "children": [{"name": "sda1", "path": "/dev/sda1", "type": "part", "size": 256059465728, "fstype": "linux_raid_member", "mountpoints": ["/etc/hosts"], "maj:min": "8:1",
      "children": [{"name": "md0", "path": "/dev/md0", "type": "raid1", "size": 256000000000, "fstype": "ext4", "mountpoints": ["/"], "maj:min": "9:0"}]}]},
  {"name": "sdb", "path": "/dev/sdb", "type": "disk", "size": 256060514304, "fstype": null, "mountpoints": [null], "maj:min": "8:16",
   "children": [{"name": "sdb1", "path": "/dev/sdb1", "type": "part", "size": 256059465728, "fstype": "linux_raid_member", "mountpoints": [null], "maj:min": "8:17",
      "children": [{"name": "md0", "path": "/dev/md0", "type": "raid1", "size": 256000000000, "fstype": "ext4", "mountpoints": ["/"], "maj:min": "9:0"}]}]}]})";
    struct Case {
        const char* what;
        std::string mountInfo;
        std::optional<std::string> blockDevices;
        std::string reference;
    } cases[] = {
        {"overlay", overlay, disks, "overlay"},
        {"raid over two disks", raid, disks, "/dev/md0"},
        {"network", nfs, disks, "server:/export/root"},
        {"no lsblk", raid, std::nullopt, "/dev/md0"},
    };
    for (const auto& c : cases) {
        VolumeSources sources;
        sources.mountInfo = c.mountInfo;
        sources.blockDevices = c.blockDevices;
        sources.rootSpace = FileSystemSpace{250000000000, 100000000000, 87000000000};
        sources.homeSpace = sources.rootSpace;
        sources.home = "/home/ann";
        const auto r = reconcile(sources);
        EXPECT_EQ(containerOf(sources), "{\"APFSContainerReference\":\"" + c.reference + "\"}") << c.what;
        // This is the first figure of rootSpace, not the 256000000000 bytes the block list gives
        // for md0.
        EXPECT_EQ(r.containerTotal, 250000000000u) << c.what;
        EXPECT_EQ(r.containerFree, 87000000000u) << c.what;
        // 250000000000 - 100000000000 are used and 100000000000 - 87000000000 reserved. With the
        // 87000000000 free bytes they make up the total, so there is neither partition overhead
        // nor an Unallocated slice.
        EXPECT_EQ(r.volumes, (std::vector<VolumeSlice>{{"/", "System", 150000000000}, {"Reserved blocks", "Reserved", 13000000000}}))
            << c.what;
    }
}

TEST(VolumeDocumentBuilder, HomeOnAnotherDiskJoinsTheContainer) {
    VolumeSources sources;
    // The mount table writes a space as octal 040 after a backslash, which the C++ literal has to
    // double. It must be decoded before the mount can match the home path and name the Data slice.
    // The exfat mount has no device in the block list and adds no slice.
    sources.mountInfo = "25 1 8:2 / / rw - ext4 /dev/sda2 rw\n"
                        "26 25 8:17 / /data\\040home rw - ext4 /dev/sdb1 rw\n"
                        "27 25 8:33 / /media/ann/My\\040Disk rw - exfat /dev/sdc1 rw\n";
    // The size of sdb1 is a text, unlike the others, and must still be read as 2000397885440. The
    // 1024 bytes of sda3 get no slice of their own: together with the 1055744 bytes outside the
    // partitions they form the 1056768 added to System.
    sources.blockDevices = R"({"blockdevices": [
  {"name": "sda", "path": "/dev/sda", "type": "disk", "size": 128035676160, "mountpoints": [null], "maj:min": "8:0",
   "children": [{"name": "sda1", "path": "/dev/sda1", "type": "part", "size": 1073741824, "fstype": "ext4", "mountpoints": ["/mnt/old data"], "maj:min": "8:1"},
                {"name": "sda2", "path": "/dev/sda2", "type": "part", "size": 126960877568, "fstype": "ext4", "mountpoints": ["/"], "maj:min": "8:2"},
                {"name": "sda3", "path": "/dev/sda3", "type": "part", "size": 1024, "mountpoints": [null], "maj:min": "8:3"}]},
  {"name": "sdb", "path": "/dev/sdb", "type": "disk", "size": 2000398934016, "mountpoints": [null], "maj:min": "8:16",
   "children": [{"name": "sdb1", "path": "/dev/sdb1", "type": "part", "size": "2000397885440", "fstype": "ext4", "mountpoints": ["/data home"], "maj:min": "8:17"}]}]})";
    sources.rootSpace = FileSystemSpace{124000000000, 40000000000, 34000000000};
    sources.homeSpace = FileSystemSpace{1968000000000, 1000000000000, 900000000000};
    sources.home = "/data home/ann";

    const auto r = reconcile(sources);
    expectAddsUp(r);
    // sda counts as a whole disk because it holds the root. For home just the partition sdb1 is
    // added, not the 2000398934016 bytes of sdb.
    EXPECT_EQ(r.containerTotal, 128035676160u + 2000397885440u);
    EXPECT_EQ(r.containerFree, 34000000000u + 900000000000u);
    const std::map<std::string, uint64_t> expected{{"System", 126960877568 - 40000000000 + 1056768},
                                                   {"Data", 1000397885440},
                                                   {"Reserved", 6000000000 + 100000000000},
                                                   {"Other", 1073741824}};
    EXPECT_EQ(byRole(r), expected);
    // sda1 is absent from the mount table above, so its name comes from the block list's mount
    // points, where the space is written plainly. It is the smallest slice and therefore the last.
    EXPECT_EQ(r.otherVolumes().back(), (VolumeSlice{"/mnt/old data", "Other", 1073741824}));
    EXPECT_EQ(r.volumes.front(), (VolumeSlice{"/data home", "Data", 1000397885440}));
}

// vg-before_upgrade reports the origin's full 107374182400 bytes and stands in the tree twice,
// below vg-root-real and below its -cow volume. It must be listed once, as a snapshot, and its
// size must not enter the sum.
TEST(VolumeDocumentBuilder, LvmSnapshotOfTheRootVolume) {
    VolumeSources sources;
    sources.mountInfo = "25 1 253:0 / / rw - ext4 /dev/mapper/vg-root rw\n";
    sources.blockDevices = R"({"blockdevices": [
  {"name": "sda", "path": "/dev/sda", "type": "disk", "size": 500107862016, "mountpoints": [null], "maj:min": "8:0",
   "children": [{"name": "sda1", "path": "/dev/sda1", "type": "part", "size": 500106813440, "fstype": "LVM2_member", "mountpoints": [null], "maj:min": "8:1",
     "children": [
       {"name": "vg-root-real", "path": "/dev/mapper/vg-root-real", "type": "lvm", "size": 107374182400, "mountpoints": [null], "maj:min": "253:2",
        "children": [
          {"name": "vg-root", "path": "/dev/mapper/vg-root", "type": "lvm", "size": 107374182400, "fstype": "ext4", "mountpoints": ["/"], "maj:min": "253:0"},
          {"name": "vg-before_upgrade", "path": "/dev/mapper/vg-before_upgrade", "type": "lvm", "size": 107374182400, "fstype": "ext4", "mountpoints": [null], "maj:min": "253:3"}]},
       {"name": "vg-before_upgrade-cow", "path": "/dev/mapper/vg-before_upgrade-cow", "type": "lvm", "size": 21474836480, "mountpoints": [null], "maj:min": "253:4",
        "children": [
          {"name": "vg-before_upgrade", "path": "/dev/mapper/vg-before_upgrade", "type": "lvm", "size": 107374182400, "fstype": "ext4", "mountpoints": [null], "maj:min": "253:3"}]}]}]}]})";
    sources.rootSpace = FileSystemSpace{105000000000, 50000000000, 45000000000};
    sources.home = "/home/ann";
    sources.homeSpace = sources.rootSpace;

    const auto r = reconcile(sources);
    expectAddsUp(r);
    EXPECT_EQ(r.snapshots, (std::vector<SnapshotInfo>{{"vg-before_upgrade", false, false}}));
    const auto roles = byRole(r);
    // 107374182400 - 50000000000. The map is const, so at() is needed; it throws for a missing
    // role, which fails the test.
    EXPECT_EQ(roles.at("System"), 57374182400u);
    EXPECT_EQ(roles.at("Other"), 21474836480u); // the snapshot's own storage, not the origin's size again
    EXPECT_EQ(roles.at("Unallocated"), 500107862016u - 107374182400u - 21474836480u);
}

// Other commands and other paths give an empty optional, which gather() treats like a run that
// failed.
TEST(VolumeDocumentBuilder, AnswersOnlyItsThreeQuestions) {
    VolumeSources sources;
    sources.mountInfo = "27 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n";
    sources.rootSpace = FileSystemSpace{1000, 500, 400};
    EXPECT_FALSE(VolumeDocumentBuilder::answer({"list"}, sources));
    EXPECT_FALSE(VolumeDocumentBuilder::answer({"info", "-plist", "/home"}, sources));
    // With no snapshots filled in, the answer is an empty list and not a failure.
    EXPECT_EQ(*VolumeDocumentBuilder::answer({"apfs", "listSnapshots", "-plist", "/"}, sources), R"({"Snapshots":[]})");

    // The one mount left is a tmpfs at /mnt, so there is no root to describe.
    VolumeSources noRoot = sources;
    noRoot.mountInfo = "28 27 0:25 / /mnt rw - tmpfs tmpfs rw\n";
    EXPECT_FALSE(VolumeDocumentBuilder::answer({"info", "-plist", "/"}, noRoot));
    // The volume list depends on the root's space figures. Without them there is no answer at all,
    // rather than one with zeros.
    VolumeSources noStatistics = sources;
    noStatistics.rootSpace.reset();
    EXPECT_FALSE(VolumeDocumentBuilder::answer({"apfs", "list", "-plist"}, noStatistics));
}

// Reads the real machine, so it can check just what must hold for any layout: a size above zero,
// figures that add up and a System slice that is not empty.
TEST(VolumeDocumentBuilder, ThisMachineAddsUp) {
    ScanSummary summary;
    summary.root = "/";
    const auto r = VolumeProbe::gather(summary, VolumeProbe::diskutil);
    ASSERT_TRUE(r);
    EXPECT_GT(r->containerTotal, 0u);
    // Each question reads the machine afresh, so the free space may have moved a little between answers;
    // within the volume list the figures come from one reading.
    auto list = VolumeDocumentBuilder::answer({"apfs", "list", "-plist"}, VolumeDocumentBuilder::read());
    ASSERT_TRUE(list);
    // The info answer comes from a second reading but supplies just the container's name. The
    // figures are all in the list, so they must add up exactly even if the disk changes in
    // between.
    auto one = VolumeProbe::parse(*VolumeDocumentBuilder::answer({"info", "-plist", "/"}, VolumeDocumentBuilder::read()),
                                  *list, std::nullopt, summary);
    ASSERT_TRUE(one);
    expectAddsUp(*one);
    EXPECT_TRUE(std::any_of(one->volumes.begin(), one->volumes.end(),
                            [](const VolumeSlice& v) { return v.role == "System" && v.bytes > 0; }));
}

// lsblk's list is outside input like any file: nested past what it ever holds, it reads as no list (the
// root is then its own container), in one pass and little memory.
TEST(VolumeDocumentBuilder, BlockDevicesNestedTooDeepReadAsNone) {
    // 8388608 opening brackets and no closing one. A parser that called itself for each level
    // would run out of stack.
    const size_t size = 8u << 20;
    VolumeSources sources;
    sources.mountInfo = "25 1 9:0 / / rw,relatime shared:1 - ext4 /dev/md0 rw\n";
    sources.blockDevices = "{\"blockdevices\": " + std::string(size, '[');
    sources.rootSpace = FileSystemSpace{250000000000, 100000000000, 87000000000};
    sources.homeSpace = sources.rootSpace;
    sources.home = "/home/ann";
    const ChildOutcome outcome = runWithin(std::chrono::seconds(60), [&] {
        const long long before = residentBytes();
        if (containerOf(sources) != "{\"APFSContainerReference\":\"/dev/md0\"}") return 1;
        // The peak is compared, because memory given back before the end would not show in the
        // final size. The text itself was built before the first reading; 40 MiB leave five bytes
        // for each bracket.
        return residentBytes("VmHWM:") - before < (40ll << 20) ? 0 : 2;
    });
    EXPECT_TRUE(outcome.finished && outcome.status == 0)
        << outcome.describe() << " (1: another container, 2: memory grew by 40 MiB or more)";
}
}  // namespace VolumeDocumentBuilderTest

/*
 * Describes the disk under "/" as one container with volumes, free space and snapshots, written as
 * JSON. The read step gathers raw texts and figures from the system; the answer step turns them
 * into a layout, built anew for each recognised request. When exactly one top-level device
 * contains the root mount, its device tree is walked and each branch is charged to a volume;
 * otherwise the root file system itself serves as the container. A separate home is then added if
 * the walk didn't meet it, and last the unexplained remainder is handed out, which needs the final
 * total.
 */
#include "volume/VolumeDocumentBuilder.h"

#include "platform/MountTable.h"

#include "platform/ProcessRunner.h"
#include "platform/UserFolders.h"
#include "util/JsonText.h"
#include "util/Log.h"
#include "util/PathText.h"
#include "util/SaturatingAdd.h"
#include "volume/VolumeSlice.h"

#include <nlohmann/json.hpp>

#include <sys/statvfs.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

using nlohmann::json;

namespace {

// A remainder of exactly this size still goes to the root volume; only a larger one gets its own
// row.
constexpr uint64_t unallocatedThreshold = 16ull * 1024 * 1024;
// Devices smaller than this that hold nothing we know (an extended partition's 1 KiB entry) aren't listed.
constexpr uint64_t smallestListed = 1024ull * 1024;
// Applies to each lsblk run on its own, not to both attempts together.
constexpr double lsblkTimeLimit = 5.0;

// Subtraction that stops at 0, where unsigned numbers would wrap: minus(3, 5) is 0. The figures
// come from different sources and needn't agree.
uint64_t minus(uint64_t a, uint64_t b) { return a > b ? a - b : 0; }

// ---- /proc/self/mountinfo and /proc/swaps ----

std::vector<std::string> splitWhitespace(const std::string& line) {
    std::vector<std::string> fields;
    std::istringstream stream(line);
    std::string field;
    while (stream >> field) fields.push_back(field);
    return fields;
}

using Mount = MountTable::Mount;

// The heading line of /proc/swaps and swap files drop out because their second field isn't
// "partition". A swap file's bytes already belong to the file system holding it.
std::set<std::string> swapPartitions(const std::string& text) {
    std::set<std::string> partitions;
    std::istringstream stream(text);
    std::string line;
    while (std::getline(stream, line)) {
        const auto fields = splitWhitespace(line);
        if (fields.size() >= 2 && fields[1] == "partition") partitions.insert(MountTable::unescape(fields[0]));
    }
    return partitions;
}

// Picks the longest mount point containing the path: for "/home/u", "/home" beats "/". On equal
// length the later mount wins, since it covers the earlier one. The result points into `mounts`,
// so that vector must outlive it.
const Mount* mountOf(const std::vector<Mount>& mounts, const std::string& path) {
    const Mount* best = nullptr;
    for (const auto& mount : mounts)
        if (PathText::isInside(path, mount.mountPoint) && (!best || mount.mountPoint.size() >= best->mountPoint.size())) best = &mount;
    return best;
}

// ---- lsblk ----

struct BlockDevice {
    // A text stays empty and the size 0 when lsblk gave null or left the key out; the matching
    // code below takes an empty text as unknown, not as a value to compare.
    std::string name, path, type, fsType, majorMinor;
    uint64_t size = 0;
    std::vector<std::string> mountPoints;
    std::vector<BlockDevice> children;
};

// A missing key and a value of another type, such as the null lsblk writes for an absent file
// system, both give an empty text.
std::string text(const json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Takes the padding off, so that " 8:2" from lsblk equals "8:2" in the mount table. For an
// all-blank value the first erase already leaves nothing. The lambda takes unsigned char because
// isspace is undefined for negative values.
std::string trimmed(std::string value) {
    auto notSpace = [](unsigned char c) { return !std::isspace(c); };
    value.erase(value.begin(), std::find_if(value.begin(), value.end(), notSpace));
    value.erase(std::find_if(value.rbegin(), value.rend(), notSpace).base(), value.end());
    return value;
}

// lsblk writes sizes as numbers; older versions as texts.
uint64_t sizeOf(const json& object) {
    auto it = object.find("size");
    if (it == object.end()) return 0;
    if (it->is_number_unsigned()) return it->get<uint64_t>();
    if (it->is_string()) {
        const std::string value = trimmed(it->get<std::string>());
        // std::stoull alone would accept a sign or stop at trailing letters, so only pure digits
        // get through. That also leaves out_of_range as the one conversion error to catch.
        if (value.empty() || !std::all_of(value.begin(), value.end(), [](unsigned char c) { return std::isdigit(c); }))
            return 0;
        try {
            return std::stoull(value);
        } catch (const std::out_of_range&) {
            Log::warning(Log::Area::scan, "lsblk gave a size out of range: " + value);
            return 0;
        }
    }
    return 0;
}

BlockDevice parseDevice(const json& object, int depth) {
    BlockDevice device;
    device.name = text(object, "name");
    device.path = text(object, "path");
    device.type = text(object, "type");
    device.fsType = text(object, "fstype");
    device.majorMinor = trimmed(text(object, "maj:min"));
    device.size = sizeOf(object);
    // Newer lsblk gives an array, which is [null] for an unmounted device; the null is skipped.
    // The single "mountpoint" is looked at only when there is no such array.
    if (auto it = object.find("mountpoints"); it != object.end() && it->is_array()) {
        for (const auto& point : *it)
            if (point.is_string()) device.mountPoints.push_back(point.get<std::string>());
    } else if (auto single = text(object, "mountpoint"); !single.empty()) {
        device.mountPoints.push_back(single);
    }
    // The top level has depth 0 and a device at depth 16 gets no children, which bounds this
    // recursion and the later walks over the tree.
    if (auto it = object.find("children"); it != object.end() && it->is_array() && depth < 16) {
        for (const auto& child : *it)
            if (child.is_object()) device.children.push_back(parseDevice(child, depth + 1));
    }
    return device;
}

// Absent, too deeply nested or malformed output all give an empty list, and buildLayout then falls
// back to the root file system alone. With exceptions off, a syntax error yields a discarded
// value, which fails the is_object test.
std::vector<BlockDevice> parseBlockDevices(const std::optional<std::string>& text) {
    std::vector<BlockDevice> devices;
    if (!text || !JsonText::nestsAtMost(*text)) return devices;
    json document = json::parse(*text, nullptr, /*allow_exceptions=*/false);
    if (!document.is_object()) return devices;
    auto it = document.find("blockdevices");
    if (it == document.end() || !it->is_array()) return devices;
    for (const auto& device : *it)
        if (device.is_object()) devices.push_back(parseDevice(device, 0));
    return devices;
}

bool hasMountPoint(const BlockDevice& device, const std::string& point) {
    return std::find(device.mountPoints.begin(), device.mountPoints.end(), point) != device.mountPoints.end();
}

// The block device behind a mount: same device number (not for btrfs and other anonymous devices),
// same device path, or lsblk's own mount point list.
bool holds(const BlockDevice& device, const Mount& mount) {
    const bool anonymous = mount.majorMinor.starts_with("0:");
    if (!anonymous && !device.majorMinor.empty() && device.majorMinor == mount.majorMinor) return true;
    // A btrfs mount may show 0:35 where lsblk has 8:2 for its partition; the source path then
    // makes the match.
    if (!mount.source.empty() && device.path == mount.source) return true;
    return hasMountPoint(device, mount.mountPoint);
}

// Looks through the whole subtree, so a disk counts as containing a mount that sits on a
// partition, an encrypted mapping or a logical volume below it.
bool contains(const BlockDevice& device, const Mount& mount) {
    if (holds(device, mount)) return true;
    return std::any_of(device.children.begin(), device.children.end(),
                       [&](const BlockDevice& child) { return contains(child, mount); });
}

// Depth first, a parent before its children. The pointer leads into `devices` and is valid only
// while that vector is unchanged.
const BlockDevice* find(const std::vector<BlockDevice>& devices, const Mount& mount) {
    for (const auto& device : devices) {
        if (holds(device, mount)) return &device;
        if (const BlockDevice* inner = find(device.children, mount)) return inner;
    }
    return nullptr;
}

// ---- The layout of the container ----

struct Layout {
    // The container as it is being filled: once the total is set, bytes are spread over `volumes`
    // and `free`, and whatever used() and `free` leave of the total is the remainder addRest deals
    // with.
    std::string reference;
    uint64_t total = 0;
    uint64_t free = 0;
    std::vector<VolumeSlice> volumes;
    std::vector<std::string> snapshots;

    uint64_t used() const {
        uint64_t sum = 0;
        for (const auto& volume : volumes) sum = saturatingAdd(sum, volume.bytes);
        return sum;
    }
    void add(const std::string& name, const std::string& role, uint64_t bytes) {
        // Empty volumes are left out, but the root's row is kept even at 0 bytes so that addRest
        // has a row to add to.
        if (bytes == 0 && role != "System") return;
        for (auto& volume : volumes)
            if (volume.name == name && volume.role == role) {
                volume.bytes = saturatingAdd(volume.bytes, bytes);
                return;
            }
        volumes.push_back(VolumeSlice{name, role, bytes});
    }
};

struct Context {
    // Both mounts point into the vector parsed in buildLayout. The root is set before any helper
    // runs; the home is null unless it is a separate file system, and homeSpace means something
    // only then.
    const Mount* root = nullptr;
    const Mount* home = nullptr; // the separate home file system, when the scanner enters one
    FileSystemSpace rootSpace;
    FileSystemSpace homeSpace;
    std::set<std::string> swaps;
};

// One name for all file systems, so Layout::add merges the reserves of root and home: 5 and 3
// bytes become one row of 8.
constexpr const char* reservedName = "Reserved blocks";

// A file system that occupies `size` bytes of the container: in use (overhead included), reserved, free.
void addFileSystem(Layout& layout, const std::string& name, const std::string& role, uint64_t size,
                   const FileSystemSpace& space) {
    // With size 100, free 30 and available 25, this gives 70 in use, 5 reserved and 25 free,
    // together 100 again. The device's size rather than the file system's own total puts its
    // overhead under "in use".
    layout.add(name, role, minus(size, space.free));
    layout.add(reservedName, "Reserved", minus(space.free, space.available));
    layout.free = saturatingAdd(layout.free, space.available);
}

// The test for a leading slash passes over lsblk's "[SWAP]" marker, so swap is shown under its
// device name.
std::string displayName(const BlockDevice& device) {
    for (const auto& point : device.mountPoints)
        if (!point.empty() && point.front() == '/') return point;
    return device.name.empty() ? device.path : device.name;
}

// Any one sign is enough: the file system type also finds swap that is turned off, and the list
// from /proc/swaps helps when lsblk knows no type.
bool isSwap(const BlockDevice& device, const Context& context) {
    return device.fsType == "swap" || hasMountPoint(device, "[SWAP]") ||
           (!device.path.empty() && context.swaps.count(device.path));
}

// Goes by mount point alone, so a boot partition that isn't mounted is counted as "Other".
bool isBoot(const BlockDevice& device) {
    return hasMountPoint(device, "/boot") || hasMountPoint(device, "/boot/efi") || hasMountPoint(device, "/efi");
}

// Charges a device to the first case that fits and then leaves the branch, so a device and its
// children are never both counted. The order matters: root and home come first because their free
// space is known, while swap, boot and other devices count as wholly used. `homeCounted` tells the
// caller whether the home was met on this disk.
void account(const BlockDevice& device, const Context& context, Layout& layout, std::set<std::string>& seen,
             bool& homeCounted) {
    const std::string key = device.path.empty() ? device.name : device.path;
    if (!seen.insert(key).second) return; // a device listed under several parents counts once

    if (holds(device, *context.root)) {
        addFileSystem(layout, context.root->mountPoint, "System", device.size, context.rootSpace);
        return;
    }
    // The home's figures cover its whole file system, so they are added for the first matching
    // device only; a second one goes on to the cases below.
    if (context.home && !homeCounted && holds(device, *context.home)) {
        homeCounted = true;
        addFileSystem(layout, context.home->mountPoint, "Data", device.size, context.homeSpace);
        return;
    }
    if (isSwap(device, context)) {
        layout.add(displayName(device), "VM", device.size);
        return;
    }
    if (isBoot(device)) {
        layout.add(displayName(device), "Preboot", device.size);
        return;
    }
    if (device.type == "lvm" && device.name.ends_with("-cow")) {
        // The storage of an LVM snapshot; the snapshot device below it shows the origin's size.
        layout.add(device.name.substr(0, device.name.size() - 4), "Other", device.size);
        return;
    }
    if (device.type == "lvm" && device.name.ends_with("-real")) {
        // An LVM origin with snapshots: the origin is counted, the snapshot views are not.
        const std::string origin = device.name.substr(0, device.name.size() - 5);
        for (const auto& child : device.children) {
            if (child.name == origin) {
                account(child, context, layout, seen, homeCounted);
            } else if (contains(device, *context.root)) {
                layout.snapshots.push_back(child.name);
            }
        }
        return;
    }
    // The device's own size isn't added: a 1000 MiB encrypted partition with a 984 MiB mapping
    // counts as 984, and the other 16 turn up in addRest.
    if (!device.children.empty()) {
        for (const auto& child : device.children) account(child, context, layout, seen, homeCounted);
        return; // what the children don't fill (LUKS header, free LVM extents) is left of the disk
    }
    if (device.size >= smallestListed) layout.add(displayName(device), "Other", device.size);
}

// The root file system as its own container (overlay, network, several disks).
Layout rootOnly(const Context& context) {
    // The size is the file system's own total, so in use, reserved and free add up to the
    // container and normally leave addRest nothing to do.
    Layout layout;
    layout.reference = context.root->source.empty() ? context.root->mountPoint : context.root->source;
    layout.total = context.rootSpace.total;
    addFileSystem(layout, context.root->mountPoint, "System", context.rootSpace.total, context.rootSpace);
    return layout;
}

// A separate home file system outside the root's disk joins the container with its whole size.
void addOutsideHome(Layout& layout, const Context& context, const std::vector<BlockDevice>& devices) {
    if (!context.home) return;
    const BlockDevice* device = find(devices, *context.home);
    // The device's size is preferred because it includes overhead: device 100 and file system 95
    // give 100. A device smaller than the file system can't be all of it, as when btrfs spans
    // several, so 50 and 95 give 95. The total grows by the same amount, which keeps the container
    // in balance.
    const uint64_t size = device && device->size >= context.homeSpace.total ? device->size : context.homeSpace.total;
    layout.total = saturatingAdd(layout.total, size);
    addFileSystem(layout, context.home->mountPoint, "Data", size, context.homeSpace);
}

// The rest of the disk: "Unallocated" when it is worth showing, else part of the root's overhead.
void addRest(Layout& layout) {
    // Of 1000 MiB with 700 used, 290 free leaves 10 MiB for the root's row, while 280 free leaves
    // 20 MiB, shown as unallocated.
    const uint64_t rest = minus(layout.total, saturatingAdd(layout.used(), layout.free));
    if (rest == 0) return;
    if (rest > unallocatedThreshold) {
        layout.add("Unallocated space", "Unallocated", rest);
        return;
    }
    for (auto& volume : layout.volumes)
        if (volume.role == "System") {
            volume.bytes = saturatingAdd(volume.bytes, rest);
            return;
        }
}

// Only a missing root mount or missing root figures give nothing; without lsblk, swap or home data
// a simpler layout is still built.
std::optional<Layout> buildLayout(const VolumeSources& sources) {
    const auto mounts = MountTable::parse(sources.mountInfo);
    Context context;
    context.root = mountOf(mounts, "/");
    if (!context.root || context.root->mountPoint != "/" || !sources.rootSpace) return std::nullopt;
    context.rootSpace = *sources.rootSpace;
    context.swaps = swapPartitions(sources.swaps);

    // The scanner enters the mount holding the home folder when it is a local disk file system.
    if (!sources.home.empty() && sources.homeSpace) {
        const Mount* home = mountOf(mounts, sources.home);
        // A source under /dev/ rules out network and memory file systems. The comparisons with the
        // root rule out a home on the same file system, such as a btrfs subvolume, whose space
        // would otherwise count twice.
        if (home && home->mountPoint != "/" && home->source.starts_with("/dev/") &&
            home->source != context.root->source && home->majorMinor != context.root->majorMinor) {
            context.home = home;
            context.homeSpace = *sources.homeSpace;
        }
    }

    const auto devices = parseBlockDevices(sources.blockDevices);
    std::vector<const BlockDevice*> disks;
    for (const auto& device : devices)
        if (contains(device, *context.root)) disks.push_back(&device);

    Layout layout;
    bool homeCounted = false;
    // No match (an overlay root, no lsblk output) or several (a RAID over two disks) leaves no
    // single disk to describe.
    if (disks.size() == 1) {
        const BlockDevice& disk = *disks.front();
        layout.reference = disk.path.empty() ? disk.name : disk.path;
        layout.total = disk.size;
        std::set<std::string> seen;
        account(disk, context, layout, seen, homeCounted);
        if (saturatingAdd(layout.used(), layout.free) > layout.total) {
            layout = rootOnly(context); // the parts don't fit the disk
            // rootOnly threw away the home's row along with the rest, so addOutsideHome has to add
            // it again.
            homeCounted = false;
        }
    } else {
        layout = rootOnly(context);
    }
    if (!homeCounted) addOutsideHome(layout, context, devices);
    // Must follow the home, which changes both the total and the free space.
    addRest(layout);
    for (const auto& name : sources.rootSnapshots) layout.snapshots.push_back(name);
    return layout;
}

std::optional<FileSystemSpace> spaceOf(const std::string& path) {
    struct statvfs figures {};
    if (path.empty() || ::statvfs(path.c_str(), &figures) != 0) return std::nullopt;
    // statvfs counts blocks in f_frsize units; f_bsize stands in when that is 0. f_bfree includes
    // the blocks kept for root and f_bavail doesn't, which is where the reserved row comes from.
    const uint64_t unit = figures.f_frsize ? figures.f_frsize : figures.f_bsize;
    return FileSystemSpace{unit * figures.f_blocks, unit * figures.f_bfree, unit * figures.f_bavail};
}

// Reads to the end of the stream instead of asking for a size, as files in /proc report 0. A file
// that can't be opened gives an empty text.
std::string readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

// snapper keeps its snapshots of "/" as /.snapshots/<number>/snapshot; often only root may look.
std::vector<std::string> snapperSnapshots() {
    // The number is kept beside the path for sorting: as text, "10" would come before "9".
    std::vector<std::pair<unsigned long long, std::string>> found;
    std::error_code error;
    std::filesystem::directory_iterator folder("/.snapshots", error);
    if (error) return {};
    for (const auto& entry : folder) {
        const std::string name = entry.path().filename().string();
        // Eighteen digits fit in 64 bits, so std::stoull below can't throw.
        if (name.empty() || name.size() > 18 ||
            !std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isdigit(c); }))
            continue;
        const std::string snapshot = "/.snapshots/" + name + "/snapshot";
        std::error_code statError;
        // The overload with an error code makes a snapshot that can't be examined count as absent
        // instead of throwing.
        if (std::filesystem::is_directory(snapshot, statError)) found.emplace_back(std::stoull(name), snapshot);
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> names;
    for (auto& [number, path] : found) names.push_back(std::move(path));
    return names;
}

std::optional<std::string> runLsblk() {
    const auto program = ProcessRunner::find("lsblk", {"/usr/bin", "/bin", "/usr/sbin", "/sbin"});
    if (!program) return std::nullopt;
    // MOUNTPOINTS (every mount of a device) needs util-linux 2.37; older versions know MOUNTPOINT only.
    for (const char* columns : {"NAME,PATH,TYPE,SIZE,FSTYPE,MOUNTPOINTS,MAJ:MIN", "NAME,PATH,TYPE,SIZE,FSTYPE,MOUNTPOINT,MAJ:MIN"}) {
        // -b asks for sizes in bytes; sizeOf would turn a text like "500G" into 0. A nonzero exit,
        // as from an unknown column, moves on to the older column list, but a failed start or a
        // timeout ends the search, since a second run would hardly do better.
        const auto result = ProcessRunner::run({*program, "-J", "-b", "-o", columns}, lsblkTimeLimit);
        if (!result.started || result.timedOut) return std::nullopt;
        if (!result.signaled && result.exitStatus == 0) return result.output;
    }
    return std::nullopt;
}

json volumeDocument(const VolumeSlice& volume) {
    return json{{"Name", volume.name}, {"Roles", json::array({volume.role})}, {"CapacityInUse", volume.bytes}};
}

} // namespace

// The request must match word for word. An unknown request and a root that can't be described both
// give nothing, so the caller can't tell them apart by the result.
std::optional<std::string> VolumeDocumentBuilder::answer(const std::vector<std::string>& request,
                                                         const VolumeSources& sources) {
    using Request = std::vector<std::string>;
    const bool info = request == Request{"info", "-plist", "/"};
    const bool list = request == Request{"apfs", "list", "-plist"};
    const bool snapshots = request == Request{"apfs", "listSnapshots", "-plist", "/"};
    if (!info && !list && !snapshots) return std::nullopt;

    const auto layout = buildLayout(sources);
    if (!layout) return std::nullopt;

    if (info) return json{{"APFSContainerReference", layout->reference}}.dump();
    if (list) {
        json volumes = json::array();
        for (const auto& volume : layout->volumes) volumes.push_back(volumeDocument(volume));
        json container{{"ContainerReference", layout->reference},
                       {"CapacityCeiling", layout->total},
                       {"CapacityFree", layout->free},
                       {"Volumes", std::move(volumes)}};
        return json{{"Containers", json::array({std::move(container)})}}.dump();
    }
    json list_ = json::array();
    // The layout keeps only names, so both flags are the same for each snapshot.
    for (const auto& name : layout->snapshots)
        list_.push_back(json{{"SnapshotName", name}, {"Purgeable", false}, {"LimitingContainerShrink", false}});
    return json{{"Snapshots", std::move(list_)}}.dump();
}

VolumeSources VolumeDocumentBuilder::read() {
    VolumeSources sources;
    sources.mountInfo = MountTable::readOwn();
    sources.swaps = readFile("/proc/swaps");
    // Must be set before homeSpace, which measures this path; an empty path gives no figures, and
    // buildLayout then skips the home.
    sources.home = UserFolders::canonicalHome();
    sources.rootSpace = spaceOf("/");
    sources.homeSpace = spaceOf(sources.home);
    sources.blockDevices = runLsblk();
    sources.rootSnapshots = snapperSnapshots();
    return sources;
}

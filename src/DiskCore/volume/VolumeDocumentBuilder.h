#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// statvfs figures of one file system, in bytes.
struct FileSystemSpace {
    uint64_t total = 0;     // f_frsize * f_blocks
    uint64_t free = 0;      // f_frsize * f_bfree (the blocks kept for root included)
    uint64_t available = 0; // f_frsize * f_bavail

    bool operator==(const FileSystemSpace&) const = default;
};

// What the volume documents are built from, as read from the system.
struct VolumeSources {
    std::string mountInfo;                     // /proc/self/mountinfo
    std::string swaps;                         // /proc/swaps
    std::optional<std::string> blockDevices;   // `lsblk -J -b -o NAME,PATH,TYPE,SIZE,FSTYPE,MOUNTPOINTS,MAJ:MIN`
    std::optional<FileSystemSpace> rootSpace;  // statvfs of "/"
    std::optional<FileSystemSpace> homeSpace;  // statvfs of the home folder
    std::string home;                          // the user's home folder, links resolved
    std::vector<std::string> rootSnapshots;    // snapshots of "/" found without privileges (snapper's)
};

// Answers the volume probe's three questions on Linux with JSON documents of the shape the probe reads.
//
// The container is the disk that holds the file system mounted at "/": its size, and the free space of
// "/" (plus that of a separate home file system, which is free space on the same disk). Its parts:
//   "System"       the root file system: its size less its free blocks (its own overhead included)
//   "Reserved"     free blocks kept for root (free minus available) on "/" and a separate home
//   "Data"         the separate home file system the scanner enters, counted like "System"
//   "VM"           swap partitions
//   "Preboot"      the partitions mounted at /boot, /boot/efi or /efi
//   "Other"        any other partition (and the storage of an LVM snapshot)
//   "Unallocated"  what is left of the disk when over 16 MiB; a smaller rest (partition table, alignment)
//                  is counted with "System"
// so that the volumes and the free space add up to the container's total. When "/" is not on exactly one
// disk (overlay, network, several disks) or the disk's parts don't fit it (thin provisioning), the
// container is the root file system itself. A separate home file system on another disk joins the
// container with its size. Snapshots: LVM snapshots of the root volume and snapper's snapshots, as far
// as they can be seen without privileges.
class VolumeDocumentBuilder {
public:
    // The document for ("info", "-plist", "/"), ("apfs", "list", "-plist") or
    // ("apfs", "listSnapshots", "-plist", "/"); nothing for any other request, or when "/" is not in the
    // mount table or its statvfs figures are missing.
    static std::optional<std::string> answer(const std::vector<std::string>& request, const VolumeSources& sources);

    // Reads the sources from this machine: the two /proc files, statvfs, lsblk (found in the system's
    // program folders, run without a shell, at most 5 s; absent when it fails) and /.snapshots.
    static VolumeSources read();

    VolumeDocumentBuilder() = delete;
};

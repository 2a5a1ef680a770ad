#pragma once
#include <cstdint>
#include <string>

// One directory entry as the bulk folder reader returns it: the name and the attributes the scanner
// needs, read without following symbolic links. A field the system did not report stays 0 / false.
struct RawEntry {
    // The entry's name as the raw bytes the file system holds (Linux names need not be UTF-8).
    std::string name;
    // Object type, numbered as the scanner expects: 1 regular file, 2 directory, 3 block device,
    // 4 character device, 5 symbolic link, 6 socket, 7 FIFO, 0 unknown.
    uint32_t type = 0;
    double modTime = 0;        // seconds since 1970, with the fraction
    double accTime = 0;        // seconds since 1970, with the fraction
    uint32_t uid = 0;
    uint32_t flags = 0;        // BSD-style file flags: the flag... bits below
    uint64_t fileID = 0;       // inode number
    uint64_t devID = 0;        // device of the file system holding the entry (makedev(major, minor))
    uint32_t linkCount = 0;
    int64_t allocSize = 0;     // allocated bytes (blocks * 512)
    int64_t dataLength = 0;    // logical length
    bool hasCloneInfo = false; // clone information: never on Linux
    int64_t privateSize = 0;
    uint64_t cloneID = 0;
    bool isMountPoint = false; // a folder on which another file system is mounted

    static constexpr uint32_t typeRegular = 1;
    static constexpr uint32_t typeDirectory = 2;
    static constexpr uint32_t typeBlockDevice = 3;
    static constexpr uint32_t typeCharDevice = 4;
    static constexpr uint32_t typeSymlink = 5;
    static constexpr uint32_t typeSocket = 6;
    static constexpr uint32_t typeFifo = 7;

    // Bits of `flags`, numbered as BSD numbers them (and as the index stores them).
    static constexpr uint32_t flagNoDump = 0x1;
    static constexpr uint32_t flagImmutable = 0x2;
    static constexpr uint32_t flagAppend = 0x4;
    static constexpr uint32_t flagCompressed = 0x20;
};

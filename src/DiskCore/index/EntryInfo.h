#pragma once
#include "index/EntryKind.h"
#include "index/FileCategory.h"
#include "index/SkipKind.h"

#include <cstdint>
#include <optional>
#include <string>


// One scanned file or folder: one line of the index's `entries` table. The same record travels into the
// index (as `Row`) and out of it. Times are seconds since 1970. `name` is the entry's name as the file
// system gave it (a byte string, never decoded); the root's name is the scanned root path itself.
struct EntryInfo {
    int64_t id = 0;                    // the scanned root is 1
    std::optional<int64_t> parentID;   // absent only for the root
    std::string name;
    EntryKind kind = EntryKind::file;
    uint64_t allocSize = 0;            // counted allocated bytes; 0 for folders
    uint64_t logicalSize = 0;          // 0 for folders
    uint64_t totalAlloc = 0;           // counted allocated bytes of the whole subtree
    uint64_t fileCount = 0;            // non-folder entries in the subtree; 1 for a non-folder
    uint64_t selfAlloc = 0;            // folders: counted bytes of the direct non-folder children
    double mtime = 0;
    double atime = 0;
    uint32_t uid = 0;
    uint32_t flags = 0;                // RawEntry::flag... bits
    uint64_t inode = 0;
    uint32_t nlink = 0;                // 0 for folders
    bool isPackage = false;
    bool isHardlinkDup = false;        // a further hard link to a file counted elsewhere
    int32_t skipKind = SkipKind::walked; // SkipKind: walked, excluded path, mount point
    int32_t err = 0;                   // folders: error number of the failed read
    uint64_t rawAlloc = 0;             // allocation before hard links and clones are counted once
    uint64_t cloneID = 0;              // 0 when none

    // True when the folder was not entered (excluded or a mount point).
    bool skipped() const { return skipKind != SkipKind::walked; }
    // The part of this entry's allocation counted at another entry.
    uint64_t sharedElsewhere() const { return rawAlloc >= allocSize ? rawAlloc - allocSize : 0; }
    // The display category from name, kind and package mark.
    FileCategory category() const;

    bool operator==(const EntryInfo&) const = default;
};

// The write form of an entry is the same record.
using Row = EntryInfo;

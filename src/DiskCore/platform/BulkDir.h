#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/RawEntry.h"

// Reads one folder in bulk: the names with getdents64, then one statx per entry relative to the open
// folder (never following links, never triggering an automount). The folder is opened through
// ReadOnlyOpen: its access time stays as it was where the kernel allows, and a path beyond the system's
// length limit is reached through descriptors. Has no state; safe from many threads.
class BulkDir {
public:
    struct Result {
        std::vector<RawEntry> entries; // in the order the file system returned them, without "." and ".."
        int32_t error = 0;             // 0 when the whole folder was read, else the errno of the failure
    };

    // How each entry's attributes are read. `statx` falls back to `fstatat` by itself on kernels without
    // statx; `fstatat` forces the fallback (mount points are then found by a change of device).
    enum class Method { statx, fstatat };

    // Listings of at least this many entries have their attributes read on all cores (oneTBB's pool, the
    // caller's thread included), in runs of `parallelRun` entries; smaller ones on the caller's thread alone.
    static constexpr size_t parallelFrom = 1024;
    static constexpr size_t parallelRun = 128;

    // Reads the folder at `path`. A folder that cannot be opened gives no entries and the errno of the
    // open; a failure part-way gives the entries read so far and the errno. An entry that vanished
    // between listing and statx is dropped; one whose attributes cannot be read otherwise is kept with
    // zero fields and its type from the listing. `owner`, when known, is the folder's owner (ReadOnlyOpen).
    static Result read(const std::string& path, Method method = Method::statx,
                       std::optional<uint32_t> owner = std::nullopt);

    // statx attribute bits (stx_attributes) as the RawEntry::flag... bits.
    static uint32_t flagsFromAttributes(uint64_t attributes);
};

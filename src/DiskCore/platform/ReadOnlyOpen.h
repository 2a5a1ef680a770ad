#pragma once
#include "util/UniqueFd.h"

#include <cstdint>
#include <optional>
#include <string>

// Opens what the programs only read (folders the scan lists, files the duplicate search hashes) so that
// reading them changes nothing the programs measure, at any depth:
// - with O_NOATIME where the kernel allows it (the process owns the file or may act for its owner), so
//   listing a folder or reading a file keeps its access time; refused with EPERM, the open is made again
//   without it;
// - a path longer than the system's limit (PATH_MAX, 4,096 bytes with the terminating zero) is reached
//   through descriptors: each piece of at most 4,095 bytes is opened relative to the folder of the piece
//   before it, never following a link at the end of a piece.
class ReadOnlyOpen {
public:
    // ::open(path, O_RDONLY | O_CLOEXEC | flags), with O_NOATIME where allowed. `owner`, when known, is the
    // owner's user id: O_NOATIME is then not asked for where it would certainly be refused (another owner,
    // and the process is not root), which saves a second lookup of the path. On failure the descriptor is
    // invalid and errno tells why.
    static UniqueFd open(const std::string& path, int flags, std::optional<uint32_t> owner = std::nullopt);
};

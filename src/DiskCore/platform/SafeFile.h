#pragma once
#include "util/UniqueFd.h"

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>

// The one way the programs open the files they read from the data and config folders (sweep.json,
// rules.json, audit.jsonl, scan.sqlite). Anyone who can write the user's files can put a FIFO, a link to
// /dev/zero or a folder in their place, so a file is opened without following a link and without
// waiting for a writer, and must be a regular file of a sane size; anything else is a clear error naming
// the file, at once.
class SafeFile {
public:
    // No limit: the file is read in pieces (the audit log) or by SQLite (the index).
    static constexpr std::uint64_t unlimited = 0;
    // The limit for the small documents read whole (the snapshot, the user's rules).
    static constexpr std::uint64_t documentLimit = 64ull << 20;

    struct Opened {
        UniqueFd fd;             // valid on success
        struct stat status {};   // the open file's status
        bool missing = false;    // nothing at the path (not an error for optional files)
        std::string error;       // the failure, naming the file; empty on success
        explicit operator bool() const { return fd.valid(); }
    };

    struct Contents {
        std::optional<std::string> bytes; // the whole file on success
        bool missing = false;
        std::string error;
    };

    // Opens `path` read-only (no link followed, no blocking, closed on exec); it must be a regular file
    // of at most `maxBytes` (unlimited: any size).
    static Opened open(const std::string& path, std::uint64_t maxBytes);
    // open() and the whole content.
    static Contents read(const std::string& path, std::uint64_t maxBytes);
};

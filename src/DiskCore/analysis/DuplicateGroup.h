#pragma once
#include "analysis/DuplicateFile.h"

#include <cstdint>
#include <string>
#include <vector>

// Two or more files with the same content.
struct DuplicateGroup {
    std::string hash;                  // whole-file SHA-256, 64 lowercase hexadecimal digits
    uint64_t size = 0;                 // logical size of each file
    std::vector<DuplicateFile> files;  // sorted by path

    const std::string& id() const { return hash; }
    // The space that keeping one copy would give back: size × (files − 1); 0 without files.
    uint64_t wastedBytes() const { return files.empty() ? 0 : size * (files.size() - 1); }

    bool operator==(const DuplicateGroup&) const = default;
};

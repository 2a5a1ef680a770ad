#pragma once
#include <cstdint>
#include <string>

// A folder the scan could not read: one row of the index's `errors` table.
struct ScanErrorInfo {
    std::string path;  // full path
    int32_t code = 0;  // the system's error number

    bool operator==(const ScanErrorInfo&) const = default;
};

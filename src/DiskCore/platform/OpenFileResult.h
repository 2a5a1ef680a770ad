#pragma once
#include <string>
#include <vector>

// The answer of the open-file check: the programs that hold a path (or, for a folder, anything below it)
// open, each named once, and whether the check ran to its end.
struct OpenFileResult {
    std::vector<std::string> users;
    bool complete = true;

    bool operator==(const OpenFileResult&) const = default;
};

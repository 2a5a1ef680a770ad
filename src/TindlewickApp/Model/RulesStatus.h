#pragma once
#include <string>
#include <vector>

// What went wrong with the user's rules file when the program loaded it: the file, the loader's problems
// in the file's order, and whether the file could not be read at all (then nothing is removed).
struct RulesStatus {
    std::string path;
    std::vector<std::string> problems;
    bool unreadable = false;

    bool operator==(const RulesStatus&) const = default;
};

#pragma once
#include <string>
#include <vector>

// A rule's cleanup command, copied from the rule when an item is planned.
struct CommandSpec {
    std::vector<std::string> argv; // program name or absolute program path, then its arguments
    std::string summary;           // the rule's short description of what the command does

    bool operator==(const CommandSpec&) const = default;
};

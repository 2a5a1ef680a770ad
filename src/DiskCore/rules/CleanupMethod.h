#pragma once
#include <string>
#include <vector>

// How the matches of a rule are cleaned: moved to the Trash (the default; deleted when the user chose
// permanent removal), or by running a command instead of removing files.
struct CleanupMethod {
    enum class Kind { trash, command };

    Kind kind = Kind::trash;
    std::vector<std::string> argv; // command only: program name and arguments
    std::string summary;           // command only: one line telling the user what the command does

    static CleanupMethod trash() { return {}; }
    static CleanupMethod command(std::vector<std::string> argv, std::string summary) {
        return CleanupMethod{Kind::command, std::move(argv), std::move(summary)};
    }

    bool isTrash() const { return kind == Kind::trash; }
    bool isCommand() const { return kind == Kind::command; }

    bool operator==(const CleanupMethod&) const = default;
};

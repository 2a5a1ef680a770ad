#pragma once
#include <cstdint>
#include <string>
#include <vector>

// What a rule's command answered: its exit status and everything it wrote (standard output and standard
// error interleaved), as UTF-8 text.
struct CommandResult {
    int32_t status = 0;
    std::string output;

    bool operator==(const CommandResult&) const = default;
};

// Runs a safety rule's cleanup command. Never through a shell and never through $PATH: a program given by
// name is looked up only in the search folders, in order, and must be a regular executable file; an
// absolute program path must be one too. Standard input is /dev/null; there is no time limit.
//   status 1   "empty command"                   the argument list is empty
//   status 127 name + " not found"               no search folder holds the program
//   status 126 why it could not be started        the program exists but can't be run
//   128 + n    output + "terminated by signal n"  a signal ended the program
//   otherwise  the program's exit status and output
// Output that is not valid UTF-8 has its bad bytes replaced by U+FFFD.
class RuleCommandRunner {
public:
    // "/usr/local/bin", "/usr/bin", "/bin", "/usr/sbin", "/sbin", "/snap/bin", "/home/linuxbrew/.linuxbrew/bin".
    static const std::vector<std::string>& searchFolders();

    // Whether run() would find `program` as a program it can start: an executable regular file at an absolute
    // path, or a name (no "/") that a search folder holds.
    static bool isInstalled(const std::string& program);
    static bool isInstalled(const std::string& program, const std::vector<std::string>& folders);

    static CommandResult run(const std::vector<std::string>& argv);
    static CommandResult run(const std::vector<std::string>& argv, const std::vector<std::string>& folders);
};

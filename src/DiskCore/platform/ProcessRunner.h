#pragma once
#include <optional>
#include <string>
#include <vector>

// The outcome of one child process.
struct ProcessResult {
    bool started = false;      // false when the program could not be started (see `error`)
    int exitStatus = 0;        // exit status when the child exited
    bool signaled = false;     // true when a signal ended the child
    int signal = 0;            // that signal
    bool timedOut = false;     // the time limit ran out and the child was killed
    std::string output;        // everything the child wrote to standard output
    std::string errorOutput;   // everything the child wrote to standard error
    std::string error;         // why it could not be started
};

// Runs programs without a shell: an argument list, standard input from /dev/null, both outputs captured.
// Programs are looked up only in the folders the caller names, never through $PATH.
class ProcessRunner {
public:
    // The first regular, executable file named `name` in `folders`, in order; a name containing "/" is
    // taken as a path and checked the same way. Nothing when none qualifies.
    static std::optional<std::string> find(const std::string& name, const std::vector<std::string>& folders);

    // Runs argv[0] (an absolute path) with the arguments argv[1...]. With a time limit the child is killed
    // (SIGKILL) when it runs longer, and `timedOut` is set. The environment is inherited.
    // With `errorIntoOutput` standard error goes into the same pipe as standard output, so `output` holds
    // both streams interleaved in the order written and `errorOutput` stays empty.
    static ProcessResult run(const std::vector<std::string>& argv, std::optional<double> timeoutSeconds = std::nullopt,
                             bool errorIntoOutput = false);
};

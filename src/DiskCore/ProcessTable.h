#pragma once
#include "OpenFileResult.h"
#include "RunningApp.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the running system knows about the current user's processes, read from /proc: the running
// applications and which programs hold a path open. The /proc root can be pointed elsewhere so a
// fixture tree can stand in for the system; the parsing and matching helpers are pure.
class ProcessTable {
public:
    // The current user's processes in pid order, each with both a name and an identifier, every
    // (name, identifier) pair once. Kernel threads and processes whose executable can't be read are left out.
    static std::vector<RunningApp> runningApps(const std::string& procRoot = "/proc");

    // Whether one of the current user's processes has the short name `name` or runs an executable of
    // that file name. Both comparisons are exact.
    static bool isAppRunning(const std::string& name, const std::string& procRoot = "/proc");

    // The programs of the current user (this process excepted) holding `path` open: through an open file
    // descriptor, a memory-mapped file or the executable they run. A folder (links followed) counts as
    // held when anything below it is; a process's working and root folders never count. Names are given
    // once each, in pid order. When the walk takes longer than `budgetSeconds` it stops with what it found
    // and `complete` false.
    static OpenFileResult openFileUsers(const std::string& path, double budgetSeconds = 8.0,
                                        const std::string& procRoot = "/proc", int ownPid = -1);

    // --- pure helpers ---

    // Whether `candidate` (a path a process holds) is `target` itself or, for a folder, lies below it.
    static bool holds(std::string_view candidate, std::string_view target, bool targetIsFolder);
    // The file paths of a /proc/<pid>/maps text, in order, each once (anonymous and special regions left out).
    static std::vector<std::string> mappedPaths(std::string_view maps);
    // The value of `key` in a /proc/<pid>/environ text (NUL-separated KEY=value pairs).
    static std::optional<std::string> environValue(std::string_view environ, std::string_view key);
    // The short name of a /proc/<pid>/comm text (without its line feed).
    static std::string commName(std::string_view comm);
    // The file name of an executable link's target, without the " (deleted)" mark of a replaced file.
    static std::string executableName(std::string_view exeTarget);
};

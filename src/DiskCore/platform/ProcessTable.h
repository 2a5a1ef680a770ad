#pragma once
#include "platform/OpenFileResult.h"
#include "platform/RunningApp.h"
#include "util/StringViewHash.h"
#include "util/UniqueFd.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <sys/types.h>
#include <utility>
#include <vector>

// What the running system knows about the current user's processes, read from /proc: the running
// applications and which programs hold a path open. The /proc root can be pointed elsewhere so a
// fixture tree can stand in for the system; the parsing and matching helpers are pure.
class ProcessTable {
public:
    // One of the user's processes as the application checks see it.
    struct AppProcess {
        int pid = 0;
        std::string name;       // short name (comm)
        std::string exeName;    // file name of its executable
        std::string identifier; // Flatpak or Snap id, else the executable's file name
    };

    // The files one process holds: the executable it runs, what its file descriptors name and its
    // memory-mapped files. Never its working or root folder.
    struct HeldFiles {
        int pid = 0;
        std::string name;
        std::vector<std::string> paths;
    };

    // A folder that held-file questions named, as it was when first asked about: its real path and a
    // descriptor of it (links followed) through which its items are looked at.
    struct RealFolder {
        std::optional<std::string> path;
        UniqueFd fd;
        bool asAsked = false; // its real path is the path it was asked by (and not "/")
        bool openLater = false; // known from a caller's note: opened and resolved when first needed
    };
    using RealFolders = std::unordered_map<std::string, RealFolder, StringViewHash, std::equal_to<>>;

    // A reading of the files every process of the user holds, and whether it ran to its end in time.
    struct FileReading {
        std::vector<HeldFiles> processes; // pid order
        bool complete = true;
    };

    // While an object of this class lives, the system-backed checks on this thread read /proc once and
    // answer every later question from that reading. Planning a large selection uses it so a thousand
    // items don't mean a thousand walks of /proc; a cleanup reads afresh for each group of items. Other
    // threads take part in a reading each through an object of their own joined to it.
    class SharedReading {
    public:
        SharedReading();
        // This thread's part in `first`'s reading (which must outlive it): the same look at /proc, taken
        // once by whichever part asks first, whatever its thread. Each part has its own notes (lookedAt).
        struct Join {};
        static constexpr Join join{};
        SharedReading(Join, const SharedReading& first);
        ~SharedReading();
        SharedReading(const SharedReading&) = delete;
        SharedReading& operator=(const SharedReading&) = delete;

        // The reading of this thread's innermost live object, or null.
        static SharedReading* current();

        std::vector<RunningApp> runningApps();
        bool isAppRunning(const std::string& name);
        OpenFileResult openFileUsers(const std::string& path);
        // The caller has just looked at the item at `path` inside its folder (opened with no link on the
        // way) and found it of type `mode`: the next question about that same path takes this type
        // instead of looking at the item again. Any question uses up the note. `folderIsReal`: the path is
        // plain (no empty, "." or ".." part), so that folder's path is its real path.
        void lookedAt(const std::string& path, mode_t mode, bool folderIsReal = false);
        // Starts reading the files held open on another thread, for the first question to take (a reading
        // once made is the one answers come from, whenever it was made).
        void readFilesAhead();

    private:
        // What the parts of one reading share: each half read once, by the first part to need it (the
        // files perhaps read ahead on another thread).
        struct Look;
        const std::vector<AppProcess>& apps();
        const Look& files();

        std::shared_ptr<Look> look_;
        RealFolders realFolders_; // the folders asked about (this part's own)
        // See lookedAt: whether a note is there, and its path and type (this part's own).
        bool looked_ = false;
        std::string lookedPath_;
        mode_t lookedMode_ = 0;
        bool lookedFolderIsReal_ = false;
        SharedReading* outer_;
    };

    // The current user's processes in pid order, each with both a name and an identifier, every
    // (name, identifier) pair once. Kernel threads and processes whose executable can't be read are left out.
    static std::vector<RunningApp> runningApps(const std::string& procRoot = "/proc");

    // Whether one of the current user's processes is the application `name`: one of its Linux programs
    // (AppPrograms::of) is the process's short name, its executable's file name or its Flatpak or Snap
    // id. Every comparison is exact.
    static bool isAppRunning(const std::string& name, const std::string& procRoot = "/proc");

    // The programs of the current user (this process excepted) holding `path` open: through an open file
    // descriptor, a memory-mapped file or the executable they run. A folder (links followed) counts as
    // held when anything below it is; a process's working and root folders never count. Names are given
    // once each, in pid order. When reading /proc takes longer than `budgetSeconds` the check stops with
    // what it found and `complete` false.
    static OpenFileResult openFileUsers(const std::string& path, double budgetSeconds = 8.0,
                                        const std::string& procRoot = "/proc", int ownPid = -1);

    // The user's processes that run an executable (kernel threads and vanished processes left out).
    static std::vector<AppProcess> readApps(const std::string& procRoot = "/proc");
    // The files the user's processes hold (this process excepted when `ownPid` is -1, or that pid). With
    // `mentioning`, a process's memory map is only looked through when its text names one of those paths
    // somewhere (a quick way to skip most maps when one path is checked).
    static FileReading readFiles(double budgetSeconds = 8.0, const std::string& procRoot = "/proc", int ownPid = -1,
                                 const std::vector<std::string>* mentioning = nullptr);

    // --- pure helpers ---

    // The open-file answer for `path` from a reading: the names of the processes holding it, once each,
    // in reading order. `targets` are the forms of the path to look for (as given and its real path).
    static OpenFileResult usersOf(const FileReading& reading, const std::vector<std::string>& targets,
                                  bool targetIsFolder);
    // Applications of a reading, every (name, identifier) pair once, in order.
    static std::vector<RunningApp> appsOf(const std::vector<AppProcess>& processes);
    static bool isRunning(const std::vector<AppProcess>& processes, const std::string& name);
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

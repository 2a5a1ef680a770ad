/*
 * Reads the user's processes from a proc folder and tells which applications run and which
 * programs hold a path open. readApps and readFiles take the snapshots; appsOf, isRunning and
 * usersOf draw answers from them. The static questions read afresh on every call, while a
 * SharedReading takes each snapshot once, when first needed, and shares it with the readings
 * joined to it. It answers path questions from a sorted list of held paths. A thread-local pointer
 * names the innermost reading, so readings on one thread must end in the reverse order of their
 * start.
 */
#include "platform/ProcessTable.h"

#include "platform/AppPrograms.h"

#include "util/DirStream.h"
#include "util/UniqueFd.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <future>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The whole content of `name` below the folder `dirFd`; nothing when it can't be read.
std::optional<std::string> readAt(int dirFd, const char* name) {
    UniqueFd f(::openat(dirFd, name, O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!f) return std::nullopt;
    // Files in /proc do not tell their size beforehand, so the text is read until read answers 0.
    // An error part-way drops what was gathered, so a cut text is not taken for the whole.
    std::string out;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(f.get(), buf, sizeof buf);
        if (n > 0) { out.append(buf, static_cast<size_t>(n)); continue; }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        return out;
    }
}

std::optional<std::string> readLinkAt(int dirFd, const char* name) {
    char buf[PATH_MAX + 64];
    ssize_t n = ::readlinkat(dirFd, name, buf, sizeof buf);
    if (n < 0) return std::nullopt;
    // readlinkat writes no closing null; the length it returns marks the end.
    return std::string(buf, static_cast<size_t>(n));
}

bool isAllDigits(const char* s) {
    // Without this an empty name would pass, having no character that fails.
    if (!*s) return false;
    for (; *s; ++s)
        if (*s < '0' || *s > '9') return false;
    return true;
}

// The pids below `procRoot` owned by `uid`, ascending; an empty list and `ok` false when it can't be read.
std::vector<int> userPids(const std::string& procRoot, uid_t uid, bool& ok) {
    std::vector<int> pids;
    DirStream dir = DirStream::open(procRoot);
    ok = static_cast<bool>(dir);
    if (!dir) return pids;
    const int rootFd = dir.fd();
    while (dirent* e = dir.next()) {
        if (!isAllDigits(e->d_name)) continue;
        struct stat st;
        // The owner of the pid folder stands for the process's user. A process that ended since
        // the listing fails the fstatat and is skipped.
        if (::fstatat(rootFd, e->d_name, &st, 0) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != uid) continue;
        long pid = std::strtol(e->d_name, nullptr, 10);
        // The range is tested before the cast, so a number too large for an int is not cut down to
        // another pid.
        if (pid > 0 && pid <= INT_MAX) pids.push_back(static_cast<int>(pid));
    }
    std::sort(pids.begin(), pids.end());
    return pids;
}

std::optional<std::string> realPathOf(const std::string& path) {
    char* real = ::realpath(path.c_str(), nullptr);
    // realpath fails when the item does not exist; otherwise it allocates the text, which is freed
    // once copied.
    if (!real) return std::nullopt;
    std::string out = real;
    std::free(real);
    return out;
}

// The forms of a path that held files may show: the path as given (trailing "/" dropped) and, when it
// differs, its real path.
struct Targets {
    std::string_view given;
    // Left empty when it equals `given` or could not be found, so the same path is not searched
    // twice.
    std::optional<std::string> real;
    bool isFolder = false; // links followed
};

// The targets of `path` (which must outlive them) and whether it is a folder. The real path of an item that
// is no link is its folder's real path and its name, so each folder asked about is resolved once
// (`realFolders` keeps its real path, and a descriptor through which its items are looked at by name alone).
// `lookedType` is the item's type when the caller has just looked at it in that folder; `folderIsReal`, that
// the folder's path is its real path (a plain path the caller opened with no link on the way).
Targets targetsFor(const std::string& path, ProcessTable::RealFolders& realFolders,
                   std::optional<mode_t> lookedType = std::nullopt, bool folderIsReal = false) {
    Targets out;
    std::string_view target = path;
    while (target.size() > 1 && target.back() == '/') target.remove_suffix(1);
    // An empty or relative path leaves `given` empty, and both forms of openFileUsers then name no
    // users.
    if (target.empty() || target[0] != '/') return out;
    out.given = target;
    struct stat st;
    const size_t slash = target.rfind('/');
    const std::string_view name = target.substr(slash + 1);
    // The shortcut needs a folder part and an ordinary last name. "/etc" has its slash at 0, and
    // "." or ".." joined to a real folder would not be a real path, so these take the full
    // resolution at the end.
    if (slash > 0 && name != "." && name != "..") {
        const std::string_view folder = target.substr(0, slash);
        auto resolve = [&](ProcessTable::RealFolder& real) {
            // O_PATH is enough to look items up by name and does not need read permission on the
            // folder.
            real.fd = UniqueFd(::open(std::string(folder).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
            if (real.fd) real.path = realPathOf(std::string(folder));
            else real.path.reset();
            // "/" is kept out because joining it to a name is a special case: "//x" has the folder
            // "/", and its real path "/x" still differs from the path asked about.
            real.asAsked = real.path && *real.path != "/" && *real.path == folder;
            real.openLater = false;
        };
        auto known = realFolders.find(folder);
        if (known == realFolders.end()) {
            ProcessTable::RealFolder real;
            if (lookedType && folderIsReal) {
                // Nothing to open or resolve yet: the item's type is known, and the folder is where it says.
                real.path = std::string(folder);
                real.asAsked = true;
                real.openLater = true;
            } else {
                resolve(real);
            }
            known = realFolders.emplace(std::string(folder), std::move(real)).first;
        }
        ProcessTable::RealFolder& real = known->second;
        // A folder entered earlier without a descriptor must be opened now, since the item's type
        // has to be read through it.
        if (!lookedType && real.openLater) resolve(real);
        if (lookedType) st.st_mode = *lookedType;
        // A link, or an item that could not be looked at, leaves this block for the full
        // resolution, because the real path and the folder test must then follow the link.
        if ((real.fd || real.openLater) &&
            (lookedType || ::fstatat(real.fd.get(), std::string(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) &&
            !S_ISLNK(st.st_mode)) {
            // (A folder whose real path is the one asked about gives the item's path as given.)
            if (real.path && !real.asAsked) {
                // With "/link" leading to "/data", the item "/link/a" gets the real path
                // "/data/a". The root is replaced by an empty string so that no double slash
                // appears.
                std::string full = (*real.path == "/" ? std::string() : *real.path) + "/" + std::string(name);
                if (full != target) out.real = std::move(full);
            }
            out.isFolder = S_ISDIR(st.st_mode);
            return out;
        }
    }
    const std::string owned(target);
    // stat follows links here, so a link to a folder counts as a folder and what is held below its
    // target is found.
    out.isFolder = ::stat(owned.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    if (auto real = realPathOf(owned); real && *real != target) out.real = std::move(*real);
    return out;
}

// The innermost reading alive on this thread; each reading remembers the one before it in outer_,
// which makes a stack.
thread_local ProcessTable::SharedReading* currentReading = nullptr;

} // namespace

// The snapshot that joined readings own together. call_once lets one thread fill a part while
// others wait, and after that apps, files and held no longer change, so they are read without a
// lock.
struct ProcessTable::SharedReading::Look {
    std::once_flag appsRead, filesRead;
    std::vector<AppProcess> apps;
    FileReading files;
    std::vector<std::pair<std::string, size_t>> held; // every held path with its process's place in `files`
    std::mutex aheadLock; // over the two below
    std::future<FileReading> ahead; // see readFilesAhead
    bool filesTaken = false; // the files were read, or are being read, for `files`
};

// Starts with an empty snapshot; nothing is read from /proc until a question needs it.
ProcessTable::SharedReading::SharedReading() : look_(std::make_shared<Look>()), outer_(currentReading) {
    currentReading = this;
}
// Takes over the snapshot alone. The noted item and the resolved folders stay with `first`, and
// the new reading becomes current on the thread that creates it.
ProcessTable::SharedReading::SharedReading(Join, const SharedReading& first)
    : look_(first.look_), outer_(currentReading) {
    currentReading = this;
}
// Has to run on the thread that made the reading, with inner readings already gone, or the pointer
// would be set back to the wrong one.
ProcessTable::SharedReading::~SharedReading() { currentReading = outer_; }
ProcessTable::SharedReading* ProcessTable::SharedReading::current() { return currentReading; }

// The reference points into the shared snapshot and is good for as long as some reading still
// holds it.
const std::vector<ProcessTable::AppProcess>& ProcessTable::SharedReading::apps() {
    std::call_once(look_->appsRead, [&] { look_->apps = readApps(); });
    return look_->apps;
}

const ProcessTable::SharedReading::Look& ProcessTable::SharedReading::files() {
    std::call_once(look_->filesRead, [&] {
        std::future<FileReading> ahead;
        {
            std::lock_guard lock(look_->aheadLock);
            // Taken under the lock together with the flag, so readFilesAhead cannot start a second
            // reading in between.
            ahead = std::move(look_->ahead);
            look_->filesTaken = true;
        }
        // Waits for the reading begun ahead if there is one, after the lock is released; otherwise
        // reads on this thread.
        look_->files = ahead.valid() ? ahead.get() : readFiles();
        // Every held path once with the processes holding it, sorted: a question is a look-up, not a
        // walk over every file of every process (a cleanup asks once per item).
        for (size_t p = 0; p < look_->files.processes.size(); ++p)
            for (const auto& held : look_->files.processes[p].paths) look_->held.emplace_back(held, p);
        // Pairs sort by path first and process second, so all holders of one path stand side by
        // side.
        std::sort(look_->held.begin(), look_->held.end());
    });
    return *look_;
}

std::vector<RunningApp> ProcessTable::SharedReading::runningApps() { return appsOf(apps()); }

bool ProcessTable::SharedReading::isAppRunning(const std::string& name) { return isRunning(apps(), name); }

OpenFileResult ProcessTable::SharedReading::openFileUsers(const std::string& path) {
    const Look& look = files();
    const auto& held = look.held;
    std::optional<mode_t> known;
    // The note counts only for the very path it was made for.
    const bool noted = looked_ && lookedPath_ == path;
    if (noted) known = lookedMode_;
    // Used up by this question whether it matched or not, so a later one about the same path looks
    // at the item again.
    looked_ = false;
    const Targets found = targetsFor(path, realFolders_, known, noted && lookedFolderIsReal_);
    const bool isFolder = found.isFolder;
    std::vector<size_t> holders;
    // (Looked up by the path alone: the first held entry not before it, whatever its process.)
    auto firstFrom = [&](std::string_view path) {
        return std::lower_bound(held.begin(), held.end(), path,
                                [](const std::pair<std::string, size_t>& held, std::string_view p) { return held.first < p; });
    };
    for (const std::string_view target : {found.given, found.real ? std::string_view(*found.real) : std::string_view()}) {
        if (target.empty()) continue;
        auto at = firstFrom(target);
        // Walks the run of equal paths, one entry for each time a process holds it.
        for (; at != held.end() && at->first == target; ++at) holders.push_back(at->second);
        if (!isFolder) continue;
        // Below the folder: the paths that start with "target/" sort together right after it.
        const std::string below = target == "/" ? std::string("/") : std::string(target) + "/";
        // A new search is needed because other names can lie between: "/a-b" sorts after "/a" but
        // before "/a/x", as "-" comes before "/". holds() then drops an entry that is just the
        // folder with its slash.
        for (at = firstFrom(below); at != held.end() && at->first.starts_with(below); ++at)
            if (holds(at->first, target, true)) holders.push_back(at->second);
    }
    // Brings the process places back into ascending order, so users are named in the order in
    // which usersOf would name them.
    std::sort(holders.begin(), holders.end());
    OpenFileResult result;
    result.complete = look.files.complete;
    for (size_t p : holders) {
        const std::string& name = look.files.processes[p].name;
        // A process holding several files, or several processes with one name, add that name once.
        if (std::find(result.users.begin(), result.users.end(), name) == result.users.end()) result.users.push_back(name);
    }
    return result;
}

// Leaves a note for the next openFileUsers, which uses the mode instead of looking at the item
// again. It must be the item's own mode with links not followed, since a link has to be resolved
// in full.
void ProcessTable::SharedReading::lookedAt(const std::string& path, mode_t mode, bool folderIsReal) {
    lookedPath_.assign(path); // (its room is kept from one item to the next)
    lookedMode_ = mode;
    lookedFolderIsReal_ = folderIsReal;
    looked_ = true;
}

void ProcessTable::SharedReading::readFilesAhead() {
    std::lock_guard lock(look_->aheadLock);
    // Does nothing once the files are taken or a reading is already under way, so repeated calls
    // are harmless.
    if (look_->filesTaken || look_->ahead.valid()) return;
    // Runs on a thread of its own. If nobody asks for the files, destroying the future waits for
    // that thread to finish.
    look_->ahead = std::async(std::launch::async, [] { return readFiles(); });
}

std::vector<ProcessTable::AppProcess> ProcessTable::readApps(const std::string& procRoot) {
    std::vector<AppProcess> processes;
    bool ok = false;
    for (int pid : userPids(procRoot, ::geteuid(), ok)) {
        // The later reads go through this descriptor. If the process ends and its pid is given to
        // another, they fail instead of mixing in the new process.
        UniqueFd dir(::open((procRoot + "/" + std::to_string(pid)).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!dir) continue;
        auto exe = readLinkAt(dir.get(), "exe");
        if (!exe || exe->empty()) continue;  // kernel threads, vanished processes
        AppProcess p;
        p.pid = pid;
        p.exeName = executableName(*exe);
        p.name = commName(readAt(dir.get(), "comm").value_or(""));
        auto environ = readAt(dir.get(), "environ").value_or("");
        auto id = environValue(environ, "FLATPAK_ID");
        // An empty variable counts as unset: the Flatpak id comes first, then the Snap name, then
        // the executable's name.
        if (!id || id->empty()) id = environValue(environ, "SNAP_NAME");
        p.identifier = id && !id->empty() ? *id : p.exeName;
        processes.push_back(std::move(p));
    }
    return processes;
}

ProcessTable::FileReading ProcessTable::readFiles(double budgetSeconds, const std::string& procRoot, int ownPid,
                                                  const std::vector<std::string>* mentioning) {
    using Clock = std::chrono::steady_clock;
    // A negative budget is treated as zero.
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(std::max(0.0, budgetSeconds)));
    // A negative pid stands for the calling process.
    if (ownPid < 0) ownPid = ::getpid();
    FileReading reading;
    bool ok = false;
    const auto pids = userPids(procRoot, ::geteuid(), ok);
    if (!ok) {
        reading.complete = false;
        return reading;
    }
    for (int pid : pids) {
        // What was read so far is kept. With `complete` false, a path missing from it may still be
        // held by a process not reached.
        if (Clock::now() > deadline) {
            reading.complete = false;
            break;
        }
        if (pid == ownPid) continue;
        UniqueFd dir(::open((procRoot + "/" + std::to_string(pid)).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!dir) continue;
        auto exe = readLinkAt(dir.get(), "exe");
        if (!exe || exe->empty()) continue;  // kernel threads and zombies hold no files
        HeldFiles held;
        held.pid = pid;
        // The running program is itself a held file, so it is listed even when the descriptors
        // cannot be read.
        held.paths.push_back(std::move(*exe));
        if (DirStream fds{UniqueFd(::openat(dir.get(), "fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC))}) {
            int seen = 0;
            while (dirent* e = fds.next()) {
                if (e->d_name[0] == '.') continue;
                // Looks at the clock at every 256th descriptor: a process with 1000 of them is
                // checked at 256, 512 and 768, so it cannot use up far more than the budget
                // unnoticed.
                if (++seen % 256 == 0 && Clock::now() > deadline) {
                    reading.complete = false;
                    break;
                }
                auto link = readLinkAt(fds.fd(), e->d_name);
                // Sockets, pipes and the like show texts such as "socket:[123]", which do not
                // start with a slash.
                if (link && !link->empty() && link->front() == '/') held.paths.push_back(std::move(*link));
            }
        }
        if (auto maps = readAt(dir.get(), "maps")) {
            // A quick search of the raw text that spares cutting up maps without any target. It
            // may let too much through, as "/a" also occurs in "/ab"; the exact comparison is left
            // to holds().
            const bool wanted = !mentioning || std::any_of(mentioning->begin(), mentioning->end(), [&](const std::string& t) {
                return maps->find(t) != std::string::npos;
            });
            if (wanted)
                for (auto& mapped : mappedPaths(*maps)) held.paths.push_back(std::move(mapped));
        }
        held.name = commName(readAt(dir.get(), "comm").value_or(""));
        // A holder whose name cannot be read goes by its pid, so it is not reported as an empty
        // name.
        if (held.name.empty()) held.name = std::to_string(pid);
        reading.processes.push_back(std::move(held));
    }
    // The loop tests the clock before each process, so time overrun in the last one is noticed
    // here.
    if (Clock::now() > deadline) reading.complete = false;
    return reading;
}

std::vector<RunningApp> ProcessTable::runningApps(const std::string& procRoot) { return appsOf(readApps(procRoot)); }

bool ProcessTable::isAppRunning(const std::string& name, const std::string& procRoot) {
    return isRunning(readApps(procRoot), name);
}

OpenFileResult ProcessTable::openFileUsers(const std::string& path, double budgetSeconds, const std::string& procRoot,
                                           int ownPid) {
    RealFolders realFolders;
    const Targets found = targetsFor(path, realFolders);
    // Answers without reading any process: no users, and `complete` at its default of true.
    if (found.given.empty()) return {};
    std::vector<std::string> targets{std::string(found.given)};
    if (found.real) targets.push_back(*found.real);
    // The targets serve twice, first to pass over maps that mention none of them and then for the
    // exact comparison.
    return usersOf(readFiles(budgetSeconds, procRoot, ownPid, &targets), targets, found.isFolder);
}

// Compares every held path with every target, which suits a single question; SharedReading uses
// its sorted list instead.
OpenFileResult ProcessTable::usersOf(const FileReading& reading, const std::vector<std::string>& targets,
                                     bool targetIsFolder) {
    OpenFileResult result;
    result.complete = reading.complete;
    for (const auto& process : reading.processes) {
        const bool held = std::any_of(process.paths.begin(), process.paths.end(), [&](const std::string& candidate) {
            return std::any_of(targets.begin(), targets.end(),
                               [&](const std::string& t) { return holds(candidate, t, targetIsFolder); });
        });
        if (held && std::find(result.users.begin(), result.users.end(), process.name) == result.users.end())
            result.users.push_back(process.name);
    }
    return result;
}

std::vector<RunningApp> ProcessTable::appsOf(const std::vector<AppProcess>& processes) {
    std::vector<RunningApp> apps;
    for (const auto& p : processes) {
        if (p.name.empty() || p.identifier.empty()) continue;
        RunningApp app{p.name, p.identifier};
        // Many processes of one application give one entry, at the place of the first. An entry
        // differs as soon as name or identifier differs.
        if (std::find(apps.begin(), apps.end(), app) == apps.end()) apps.push_back(std::move(app));
    }
    return apps;
}

bool ProcessTable::isRunning(const std::vector<AppProcess>& processes, const std::string& name) {
    // The application's Linux programs, by process name, executable name or Flatpak or Snap id.
    const std::vector<std::string> programs = AppPrograms::of(name);
    // One match of a whole name is enough; upper and lower case count as different.
    return std::any_of(processes.begin(), processes.end(), [&](const AppProcess& p) {
        return std::any_of(programs.begin(), programs.end(), [&](const std::string& program) {
            return p.name == program || p.exeName == program || p.identifier == program;
        });
    });
}

bool ProcessTable::holds(std::string_view candidate, std::string_view target, bool targetIsFolder) {
    if (target.empty() || candidate.empty()) return false;
    if (candidate == target) return true;
    if (!targetIsFolder) return false;
    // The general test would look for a slash after "/" and so fail for "/etc".
    if (target == "/") return candidate.front() == '/';
    // The slash after the target keeps neighbours apart: for "/a/b", "/a/b/c" is held and "/a/bc"
    // is not. "/a/b/" is also refused, having no name after the slash.
    return candidate.size() > target.size() + 1 && candidate.substr(0, target.size()) == target &&
           candidate[target.size()] == '/';
}

std::vector<std::string> ProcessTable::mappedPaths(std::string_view maps) {
    std::vector<std::string> paths;
    size_t pos = 0;
    while (pos < maps.size()) {
        size_t end = maps.find('\n', pos);
        if (end == std::string_view::npos) end = maps.size();
        std::string_view line = maps.substr(pos, end - pos);
        pos = end + 1;
        // address perms offset dev inode [path]; the path is what follows the fifth field's spaces.
        size_t at = 0;
        bool complete = true;
        for (int field = 0; field < 5; ++field) {
            while (at < line.size() && line[at] == ' ') ++at;
            size_t fieldEnd = line.find(' ', at);
            // A line that ends before a space follows its fifth field carries no path.
            if (at >= line.size() || fieldEnd == std::string_view::npos) {
                complete = false;
                break;
            }
            at = fieldEnd;
        }
        if (!complete) continue;
        while (at < line.size() && line[at] == ' ') ++at;
        // Runs to the end of the line and not to the next space, so a path with spaces stays
        // whole.
        std::string_view p = line.substr(at);
        // Drops memory without a file, where this part is empty or a label such as "[heap]".
        if (p.empty() || p.front() != '/') continue;
        // A library is usually mapped in several pieces, one line for each, and is listed once.
        if (std::find(paths.begin(), paths.end(), p) == paths.end()) paths.emplace_back(p);
    }
    return paths;
}

std::optional<std::string> ProcessTable::environValue(std::string_view environ, std::string_view key) {
    size_t pos = 0;
    while (pos < environ.size()) {
        size_t end = environ.find('\0', pos);
        if (end == std::string_view::npos) end = environ.size();
        std::string_view pair = environ.substr(pos, end - pos);
        // The "=" must come right after the key, so "SNAP_NAME" does not match "SNAP_NAME_X=1".
        // The first match wins, and "KEY=" gives an empty string rather than nothing.
        if (pair.size() > key.size() && pair.substr(0, key.size()) == key && pair[key.size()] == '=')
            return std::string(pair.substr(key.size() + 1));
        pos = end + 1;
    }
    return std::nullopt;
}

// The kernel ends the name with a newline, which would spoil every comparison with a program's
// name.
std::string ProcessTable::commName(std::string_view comm) {
    while (!comm.empty() && (comm.back() == '\n' || comm.back() == '\0')) comm.remove_suffix(1);
    return std::string(comm);
}

std::string ProcessTable::executableName(std::string_view exeTarget) {
    constexpr std::string_view deleted = " (deleted)";
    // The kernel adds this mark when the program's file was removed or replaced while it runs:
    // "/usr/bin/foo (deleted)" gives "foo".
    if (exeTarget.size() > deleted.size() && exeTarget.substr(exeTarget.size() - deleted.size()) == deleted)
        exeTarget.remove_suffix(deleted.size());
    size_t slash = exeTarget.rfind('/');
    return std::string(slash == std::string_view::npos ? exeTarget : exeTarget.substr(slash + 1));
}

/*
 * Answers questions about the current user's processes by walking the numbered folders of a /proc
 * tree and parsing the links and text files inside them. The public queries start from userPids,
 * which filters by effective user and fixes the pid order that results follow. A process may end
 * at any moment, so failing to open its folder skips that process instead of failing the query. No
 * state is kept between calls, so an answer describes processes as they were met during the walk,
 * not one instant.
 */
#include "ProcessTable.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Owns a descriptor and closes it at scope end. Copying is disabled because two owners would close
// the same number twice; setting fd to -1 gives ownership away.
struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    ~Fd() { if (fd >= 0) ::close(fd); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    bool ok() const { return fd >= 0; }
};

struct DirCloser {
    void operator()(DIR* d) const { if (d) ::closedir(d); }
};

// The whole content of `name` below the folder `dirFd`; nothing when it can't be read.
std::optional<std::string> readAt(int dirFd, const char* name) {
    Fd f(::openat(dirFd, name, O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!f.ok()) return std::nullopt;
    std::string out;
    char buf[65536];
    // Files in /proc report no useful size up front, so the text is read until end of file. An
    // error midway drops what was read so far, so callers never parse a cut-off text.
    for (;;) {
        ssize_t n = ::read(f.fd, buf, sizeof buf);
        if (n > 0) { out.append(buf, static_cast<size_t>(n)); continue; }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        return out;
    }
}

std::optional<std::string> readLinkAt(int dirFd, const char* name) {
    char buf[PATH_MAX + 64];
    // readlinkat adds no terminating NUL, so the string is built from the returned length.
    ssize_t n = ::readlinkat(dirFd, name, buf, sizeof buf);
    if (n < 0) return std::nullopt;
    return std::string(buf, static_cast<size_t>(n));
}

bool isAllDigits(const char* s) {
    if (!*s) return false;
    for (; *s; ++s)
        if (*s < '0' || *s > '9') return false;
    return true;
}

// The pids below `procRoot` owned by `uid`, ascending; an empty list and `ok` false when it can't be read.
std::vector<int> userPids(const std::string& procRoot, uid_t uid, bool& ok) {
    std::vector<int> pids;
    std::unique_ptr<DIR, DirCloser> dir(::opendir(procRoot.c_str()));
    ok = dir != nullptr;
    if (!dir) return pids;
    int rootFd = ::dirfd(dir.get());
    while (dirent* e = ::readdir(dir.get())) {
        if (!isAllDigits(e->d_name)) continue;
        struct stat st;
        // The stat can fail because the process ended after readdir returned its name; such an
        // entry is skipped.
        if (::fstatat(rootFd, e->d_name, &st, 0) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != uid) continue;
        long pid = std::strtol(e->d_name, nullptr, 10);
        if (pid > 0 && pid <= INT_MAX) pids.push_back(static_cast<int>(pid));
    }
    // readdir promises no order, and the callers' pid-ordered results depend on this sort.
    std::sort(pids.begin(), pids.end());
    return pids;
}

struct AppFacts {
    std::string comm;
    std::string exeName;
    std::string identifier;
};

std::optional<AppFacts> appFacts(const std::string& procRoot, int pid, bool wantIdentifier) {
    // The names below are read relative to this open folder, not through fresh paths. If the
    // process ends and its pid is reused, the reads fail instead of mixing facts of two processes.
    Fd dir(::open((procRoot + "/" + std::to_string(pid)).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.ok()) return std::nullopt;
    auto exe = readLinkAt(dir.fd, "exe");
    if (!exe || exe->empty()) return std::nullopt;  // kernel threads, other users' processes
    AppFacts facts;
    facts.exeName = ProcessTable::executableName(*exe);
    facts.comm = ProcessTable::commName(readAt(dir.fd, "comm").value_or(""));
    if (wantIdentifier) {
        auto environ = readAt(dir.fd, "environ").value_or("");
        auto id = ProcessTable::environValue(environ, "FLATPAK_ID");
        // An empty FLATPAK_ID counts as absent, as does an empty SNAP_NAME, after which the
        // executable's file name serves as identifier.
        if (!id || id->empty()) id = ProcessTable::environValue(environ, "SNAP_NAME");
        facts.identifier = id && !id->empty() ? *id : facts.exeName;
    }
    return facts;
}

} // namespace

std::vector<RunningApp> ProcessTable::runningApps(const std::string& procRoot) {
    std::vector<RunningApp> apps;
    bool ok = false;
    for (int pid : userPids(procRoot, ::geteuid(), ok)) {
        auto facts = appFacts(procRoot, pid, true);
        if (!facts || facts->comm.empty() || facts->identifier.empty()) continue;
        RunningApp app{facts->comm, facts->identifier};
        if (std::find(apps.begin(), apps.end(), app) == apps.end()) apps.push_back(std::move(app));
    }
    return apps;
}

bool ProcessTable::isAppRunning(const std::string& name, const std::string& procRoot) {
    if (name.empty()) return false;
    bool ok = false;
    for (int pid : userPids(procRoot, ::geteuid(), ok)) {
        // The identifier is not compared here, so passing false saves reading the environment.
        auto facts = appFacts(procRoot, pid, false);
        // The kernel cuts comm to 15 bytes: gnome-text-editor appears there as gnome-text-edit, so
        // the full name matches through exeName.
        if (facts && (facts->comm == name || facts->exeName == name)) return true;
    }
    return false;
}

OpenFileResult ProcessTable::openFileUsers(const std::string& path, double budgetSeconds, const std::string& procRoot,
                                           int ownPid) {
    using Clock = std::chrono::steady_clock;
    // A negative budget counts as zero, and the steady clock keeps changes of the system time from
    // moving the deadline.
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(std::max(0.0, budgetSeconds)));
    if (ownPid < 0) ownPid = ::getpid();

    OpenFileResult result;
    std::string target = path;
    while (target.size() > 1 && target.back() == '/') target.pop_back();
    if (target.empty() || target[0] != '/') return result;
    struct stat st;
    // A path that can't be examined is treated as a plain file, so it matches by equality alone.
    const bool isFolder = ::stat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    // The kernel names held files by their real path; look for that form too.
    std::vector<std::string> targets{target};
    if (char* real = ::realpath(target.c_str(), nullptr)) {
        if (target != real) targets.emplace_back(real);
        std::free(real);
    }
    auto matches = [&](std::string_view candidate) {
        for (const auto& t : targets)
            if (holds(candidate, t, isFolder)) return true;
        return false;
    };
    // A cheap substring test over the raw maps text, which spares splitting it into paths when no
    // target occurs in it. A hit proves nothing yet, since /a/b also occurs in /a/bc; matches
    // decides.
    auto mentions = [&](const std::string& text) {
        for (const auto& t : targets)
            if (text.find(t) != std::string::npos) return true;
        return false;
    };

    bool ok = false;
    const auto pids = userPids(procRoot, ::geteuid(), ok);
    if (!ok) {
        // Marks the empty list as unknown, so it can't be taken for "nobody holds it".
        result.complete = false;
        return result;
    }
    for (int pid : pids) {
        if (Clock::now() > deadline) {
            result.complete = false;
            break;
        }
        if (pid == ownPid) continue;
        Fd dir(::open((procRoot + "/" + std::to_string(pid)).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!dir.ok()) continue;  // the process ended meanwhile
        bool held = false;
        // The executable link costs one read, so it comes first; descriptors and then maps are
        // examined only while nothing has matched.
        if (auto exe = readLinkAt(dir.fd, "exe")) held = matches(*exe);
        if (!held) {
            Fd fdDir(::openat(dir.fd, "fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (fdDir.ok()) {
                if (DIR* d = ::fdopendir(fdDir.fd)) {
                    // Without this, both fdDir and closer would close the descriptor. If fdopendir
                    // fails, fdDir still owns it.
                    fdDir.fd = -1;  // owned by d now
                    std::unique_ptr<DIR, DirCloser> closer(d);
                    int seen = 0;
                    while (dirent* e = ::readdir(d)) {
                        if (e->d_name[0] == '.') continue;
                        // Reading the clock once per 256 descriptors keeps the check cheap. The
                        // break leaves just this loop; the deadline checks outside it then clear
                        // `complete`.
                        if (++seen % 256 == 0 && Clock::now() > deadline) break;
                        auto link = readLinkAt(::dirfd(d), e->d_name);
                        if (link && matches(*link)) {
                            held = true;
                            break;
                        }
                    }
                }
            }
        }
        if (!held) {
            if (auto maps = readAt(dir.fd, "maps"); maps && mentions(*maps)) {
                for (const auto& mapped : mappedPaths(*maps))
                    if (matches(mapped)) {
                        held = true;
                        break;
                    }
            }
        }
        if (!held) continue;
        std::string name = commName(readAt(dir.fd, "comm").value_or(""));
        // The process may have ended since the match, leaving no comm to read; its pid stands in
        // so the holder is still reported.
        if (name.empty()) name = std::to_string(pid);
        if (std::find(result.users.begin(), result.users.end(), name) == result.users.end())
            result.users.push_back(std::move(name));
    }
    // Catches a deadline that passed during the last process, where no further loop check follows.
    if (Clock::now() > deadline) result.complete = false;
    return result;
}

bool ProcessTable::holds(std::string_view candidate, std::string_view target, bool targetIsFolder) {
    if (target.empty() || candidate.empty()) return false;
    if (candidate == target) return true;
    if (!targetIsFolder) return false;
    // The root already ends in a slash, so the separator test below would look one character too
    // far.
    if (target == "/") return candidate.front() == '/';
    // The slash after the prefix keeps neighbours out: for target /a/b, /a/b/c matches, but /a/bc
    // has c at index 4 and doesn't.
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
        // Skips five space-separated fields. In "10-20 r--p 0 08:01 42   /opt/a b.so" `at` ends
        // after 42, and the rest, inner space included, is the path. A line ending right at its
        // fifth field is dropped as incomplete.
        for (int field = 0; field < 5; ++field) {
            while (at < line.size() && line[at] == ' ') ++at;
            size_t fieldEnd = line.find(' ', at);
            if (at >= line.size() || fieldEnd == std::string_view::npos) {
                complete = false;
                break;
            }
            at = fieldEnd;
        }
        if (!complete) continue;
        while (at < line.size() && line[at] == ' ') ++at;
        std::string_view p = line.substr(at);
        // Drops anonymous regions, whose path is empty, and special ones such as [heap].
        if (p.empty() || p.front() != '/') continue;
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
        // Requiring '=' right after the key keeps FLATPAK_ID from matching FLATPAK_ID_X=1. The
        // first match wins, and "KEY=" yields an empty string, not nullopt.
        if (pair.size() > key.size() && pair.substr(0, key.size()) == key && pair[key.size()] == '=')
            return std::string(pair.substr(key.size() + 1));
        pos = end + 1;
    }
    return std::nullopt;
}

std::string ProcessTable::commName(std::string_view comm) {
    while (!comm.empty() && (comm.back() == '\n' || comm.back() == '\0')) comm.remove_suffix(1);
    return std::string(comm);
}

std::string ProcessTable::executableName(std::string_view exeTarget) {
    constexpr std::string_view deleted = " (deleted)";
    // The mark goes before the file name is cut out: "/usr/bin/foo (deleted)" becomes
    // /usr/bin/foo, then foo.
    if (exeTarget.size() > deleted.size() && exeTarget.substr(exeTarget.size() - deleted.size()) == deleted)
        exeTarget.remove_suffix(deleted.size());
    size_t slash = exeTarget.rfind('/');
    return std::string(slash == std::string_view::npos ? exeTarget : exeTarget.substr(slash + 1));
}

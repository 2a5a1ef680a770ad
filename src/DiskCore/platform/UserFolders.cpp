/*
 * Works out the user's home, data and config folders afresh on each call, so a changed environment
 * variable shows at the next one. A variable counts only when it holds an absolute path; otherwise
 * the location is built on the home folder, which itself falls back to the password database and
 * then "/". Data files are looked up in the current folder before the legacy one.
 */
#include "platform/UserFolders.h"

#include "util/PathText.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Unset and relative values both give an empty string, which callers take as "use the fallback".
// "/data//" becomes "/data", while "/" stays.
std::string envPath(const char* name) {
    const char* v = std::getenv(name);
    if (v && v[0] == '/') {
        std::string s(v);
        while (s.size() > 1 && s.back() == '/') s.pop_back();
        return s;
    }
    return {};
}

// lstat doesn't follow links, so a dangling one counts as existing.
bool exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

} // namespace

std::string UserFolders::home() {
    std::string h = envPath("HOME");
    if (!h.empty()) return h;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "/";
}

std::optional<std::string> UserFolders::homeProblem() {
    const std::string h = home();
    struct stat st {};
    if (::stat(h.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return "Your home folder " + h + " doesn't exist.";
        return "Your home folder " + h + " can't be reached (" + std::strerror(errno) + ").";
    }
    if (!S_ISDIR(st.st_mode)) return "Your home folder " + h + " isn't a folder.";
    return std::nullopt;
}

bool UserFolders::isCleanableHome(std::string_view home) { return PathText::isPlainAbsolute(home); }

bool UserFolders::isInsideHome(std::string_view path, std::string_view home) {
    return isCleanableHome(home) && PathText::isBelow(path, home);
}

std::string UserFolders::canonicalHome() {
    std::string h = home();
    char buf[PATH_MAX];
    if (::realpath(h.c_str(), buf)) return buf;
    return h;
}

std::string UserFolders::dataHome() {
    std::string d = envPath("XDG_DATA_HOME");
    return d.empty() ? home() + "/.local/share" : d;
}

std::string UserFolders::configHome() {
    std::string d = envPath("XDG_CONFIG_HOME");
    return d.empty() ? home() + "/.config" : d;
}

std::string UserFolders::dataFolder() { return dataHome() + "/Tindlewick"; }

std::string UserFolders::legacyDataFolder() { return dataHome() + "/Quillfen"; }

std::string UserFolders::dataFile(const std::string& name) {
    std::string current = dataFolder() + "/" + name;
    if (exists(current)) return current;
    std::string legacy = legacyDataFolder() + "/" + name;
    if (exists(legacy)) return legacy;
    // Neither exists: a new file belongs in the current folder.
    return current;
}

bool UserFolders::ensureDataFolder() { return makeFolders(dataFolder(), 0700) == 0; }

// Returns 0 or an errno value. Missing parents are made first, with the same mode; existing
// folders keep theirs.
int UserFolders::makeFolders(const std::string& path, unsigned mode) {
    if (path.empty() || path == "/") return 0;
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    auto slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0)
        if (int err = makeFolders(path.substr(0, slash))) return err;
    if (::mkdir(path.c_str(), static_cast<mode_t>(mode)) == 0) return 0;
    const int err = errno;
    // Another process may have made it since the first stat. "/a/b/" ends here too: the recursion
    // has already made "/a/b".
    if (err == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return 0;
    return err;
}

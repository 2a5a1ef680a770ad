/*
 * Decides whether the program sees the real disk by listing the user's real home from inside a
 * sandbox. currentEnvironment gathers the facts and the listing function, and check judges them
 * without touching the system itself.
 */
#include "platform/FullDiskAccess.h"

#include "platform/UserFolders.h"
#include "util/DirStream.h"

#include <cstdlib>
#include <sys/stat.h>

namespace {

std::optional<std::vector<std::string>> listFolder(const std::string& path) {
    DirStream dir = DirStream::open(path);
    if (!dir) return std::nullopt;
    std::vector<std::string> names;
    while (dirent* e = dir.next()) {
        std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    return names;
}

} // namespace

FullDiskAccess::Environment FullDiskAccess::currentEnvironment() {
    Environment env;
    struct stat st;
    env.inFlatpak = ::lstat("/.flatpak-info", &st) == 0;
    const char* snap = std::getenv("SNAP");
    env.inSnap = snap && *snap;
    const char* realHome = std::getenv("SNAP_REAL_HOME");
    // An empty or relative SNAP_REAL_HOME is passed over in favour of the ordinary home folder.
    env.realHome = env.inSnap && realHome && *realHome == '/' ? realHome : UserFolders::home();
    env.listFolder = listFolder;
    return env;
}

bool FullDiskAccess::check(const Environment& env) {
    if (!env.inFlatpak && !env.inSnap) return true;
    if (!env.listFolder) return false;
    auto names = env.listFolder(env.realHome);
    if (!names) return false;
    // One foreign name is enough. A home that is empty or holds just ".var" and "snap" falls
    // through to false.
    for (const auto& name : *names)
        if (name != ".var" && name != "snap") return true;
    return false;
}

bool FullDiskAccess::check() { return check(currentEnvironment()); }

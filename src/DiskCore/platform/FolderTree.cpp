#include "platform/FolderTree.h"

#include "platform/SafeFolder.h"
#include "util/UniqueFd.h"

#include <cerrno>
#include <sys/stat.h>

namespace {

// Deeper than any real tree; it also bounds the descriptors held open on the way down.
constexpr int kDeepest = 4096;

// False when the look ends here (a mount point or the visitor's answer).
bool lookInside(int folder, const std::string& path, const FolderTree::Visitor& visit, FolderTree::Look& look,
                int depth) {
    auto unreadable = [&](const std::string& at, int error) {
        if (!look.unreadable) {
            look.unreadable = at;
            look.unreadableError = error;
        }
    };
    if (depth > kDeepest) {
        unreadable(path, ELOOP);
        return true;
    }
    bool complete = false;
    const auto names = SafeFolder::names(folder, &complete);
    if (!complete) unreadable(path, errno ? errno : EIO);
    for (const auto& name : names) {
        const std::string below = path + "/" + name;
        int error = 0;
        auto status = SafeFolder::statusAt(folder, name, &error);
        if (!status) {
            if (error != ENOENT) unreadable(below, error);
            continue;
        }
        if (status->mountPoint) {
            look.mountPoint = below;
            return false;
        }
        const bool isFolder = S_ISDIR(status->mode);
        if (!visit(below, isFolder)) {
            look.stopped = true;
            return false;
        }
        if (!isFolder) continue;
        UniqueFd child = SafeFolder::openChild(folder, name, &error);
        if (!child && error == EXDEV) { // mounted on since it was looked at
            look.mountPoint = below;
            return false;
        }
        if (!child) {
            if (error != ENOENT) unreadable(below, error);
            continue;
        }
        if (SafeFolder::identity(child.get()) != status->id) { // replaced since it was looked at
            unreadable(below, EAGAIN);
            continue;
        }
        if (!lookInside(child.get(), below, visit, look, depth + 1)) return false;
    }
    return true;
}

} // namespace

FolderTree::Look FolderTree::look(int folder, const std::string& path, const Visitor& visit) {
    Look look;
    lookInside(folder, path, visit, look, 0);
    return look;
}

/*
 * Walks everything below an open folder, depth first, either to show each entry to a visitor or to
 * add up sizes and change times. Both walks list a folder's names, take each entry's status by
 * name, then open a child folder from its parent's descriptor and compare its identity with that
 * status before going down. In a look, false travels up through every level and ends the walk,
 * while an entry that cannot be read is noted and passed over. A measurement passes over such
 * entries without noting them.
 */
#include "platform/FolderTree.h"

#include "platform/SafeFolder.h"
#include "util/UniqueFd.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <set>
#include <utility>
#include <sys/stat.h>

namespace {

// Deeper than any real tree; it also bounds the descriptors held open on the way down.
constexpr int kDeepest = 4096;

// False when the look ends here (a mount point or the visitor's answer).
bool lookInside(int folder, const std::string& path, const FolderTree::Visitor& visit, FolderTree::Look& look,
                int depth) {
    // Keeps the first failure and drops later ones, so path and error number belong together.
    auto unreadable = [&](const std::string& at, int error) {
        if (!look.unreadable) {
            look.unreadable = at;
            look.unreadableError = error;
        }
    };
    // Too deep counts as unreadable, not as a stop: answering true lets the folders beside this
    // one still be visited.
    if (depth > kDeepest) {
        unreadable(path, ELOOP);
        return true;
    }
    bool complete = false;
    const auto names = SafeFolder::names(folder, &complete);
    // A listing cut short without an error number is noted as EIO.
    if (!complete) unreadable(path, errno ? errno : EIO);
    for (const auto& name : names) {
        const std::string below = path + "/" + name;
        int error = 0;
        auto status = SafeFolder::statusAt(folder, name, &error);
        if (!status) {
            // ENOENT means the entry went away after the listing, so nothing there was left
            // unseen.
            if (error != ENOENT) unreadable(below, error);
            continue;
        }
        if (status->mountPoint) {
            look.mountPoint = below;
            return false;
        }
        const bool isFolder = S_ISDIR(status->mode);
        // Asked before the folder is opened, which puts parents ahead of their contents.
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

void measureInside(int folder, FolderTree::Measure& out, std::set<std::pair<dev_t, ino_t>>& linked, int depth) {
    struct stat self;
    if (depth > kDeepest || ::fstat(folder, &self) != 0) return;
    // Adding or removing an entry moves a folder's mtime, a change of mode or owner only its
    // ctime, so both are compared.
    out.latestFolderChange = std::max({out.latestFolderChange, static_cast<double>(self.st_mtim.tv_sec),
                                       static_cast<double>(self.st_ctim.tv_sec)});
    for (const auto& name : SafeFolder::names(folder)) {
        auto status = SafeFolder::statusAt(folder, name);
        if (!status || status->mountPoint) continue;
        if (S_ISDIR(status->mode)) {
            UniqueFd child = SafeFolder::openChild(folder, name);
            if (child && SafeFolder::identity(child.get()) == status->id) measureInside(child.get(), out, linked, depth + 1);
            continue;
        }
        struct stat st;
        if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        // Files with one name skip the set, which keeps it small. A file with two names here is
        // counted at the first and skipped at the second.
        if (st.st_nlink > 1 && !linked.insert({st.st_dev, st.st_ino}).second) continue;
        out.bytes += static_cast<std::uint64_t>(st.st_blocks) * 512;
    }
}

} // namespace

FolderTree::Measure FolderTree::measure(int folder) {
    Measure out;
    std::set<std::pair<dev_t, ino_t>> linked;
    measureInside(folder, out, linked, 0);
    return out;
}

FolderTree::Look FolderTree::look(int folder, const std::string& path, const Visitor& visit) {
    Look look;
    lookInside(folder, path, visit, look, 0);
    return look;
}

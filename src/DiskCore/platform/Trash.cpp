#include "platform/Trash.h"

#include "platform/MountTable.h"

#include "platform/UserFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

std::string message(int err) { return std::strerror(err); }

bool hasNul(const std::string& s) { return s.find('\0') != std::string::npos; }

bool validUtf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        int len = 0;
        unsigned cp = 0;
        if (c >= 0xC2 && c <= 0xDF) len = 2, cp = c & 0x1F;
        else if (c >= 0xE0 && c <= 0xEF) len = 3, cp = c & 0x0F;
        else if (c >= 0xF0 && c <= 0xF4) len = 4, cp = c & 0x07;
        else return false;
        if (i + static_cast<size_t>(len) > s.size()) return false;
        for (int k = 1; k < len; ++k) {
            unsigned char b = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
            if ((b & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (b & 0x3F);
        }
        if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
            return false;
        i += static_cast<size_t>(len);
    }
    return true;
}

std::string parentOf(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The path with repeated slashes, "." parts and trailing slashes removed and ".." parts resolved
// by their text alone.
std::string lexicallyNormal(const std::string& path) {
    std::vector<std::string_view> parts;
    std::string_view rest(path);
    while (!rest.empty()) {
        auto slash = rest.find('/');
        std::string_view part = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    std::string out;
    for (auto p : parts) {
        out += '/';
        out += p;
    }
    return out.empty() ? "/" : out;
}

// True for an absolute path whose every part is a real name (no empty, "." or ".." part).
bool isPlainAbsolute(const std::string& path) {
    if (path.size() < 2 || path[0] != '/' || hasNul(path)) return false;
    std::string_view rest(path);
    rest.remove_prefix(1);
    for (;;) {
        auto slash = rest.find('/');
        std::string_view part = rest.substr(0, slash);
        if (part.empty() || part == "." || part == "..") return false;
        if (slash == std::string_view::npos) return true;
        rest.remove_prefix(slash + 1);
    }
}

std::string uidText() { return std::to_string(::getuid()); }

// A Trash folder of this user by its shape: the home Trash, "<top>/.Trash-<uid>" or "<top>/.Trash/<uid>".
bool isTrashFolder(const std::string& folder) {
    if (folder == lexicallyNormal(Trash::homeTrash())) return true;
    const std::string uid = uidText();
    const std::string name = nameOf(folder);
    if (name == ".Trash-" + uid) return true;
    return name == uid && nameOf(parentOf(folder)) == ".Trash";
}

// The folder that relative locations in a Trash folder's information files start from.
std::optional<std::string> topFolderOf(const std::string& trashFolder) {
    if (trashFolder == lexicallyNormal(Trash::homeTrash())) return std::nullopt;
    const std::string name = nameOf(trashFolder);
    if (name.rfind(".Trash-", 0) == 0) return parentOf(trashFolder);
    return parentOf(parentOf(trashFolder));
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<std::string> percentDecoded(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            out += s[i];
            continue;
        }
        if (i + 2 >= s.size()) return std::nullopt;
        int hi = hexValue(s[i + 1]);
        int lo = hexValue(s[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return out;
}

// The raw value of "Path=" in the "[Trash Info]" group of an information file.
std::optional<std::string> infoPathValue(const std::string& infoFile) {
    int fd = ::open(infoFile.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string text;
    char buf[4096];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buf, static_cast<size_t>(n));
        if (text.size() > 65536) break; // no real information file is this long
    }
    ::close(fd);
    bool inGroup = false;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t eol = text.find('\n', pos);
        if (eol == std::string::npos) eol = text.size();
        std::string_view line(text.data() + pos, eol - pos);
        pos = eol + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!line.empty() && line.front() == '[') {
            inGroup = line == "[Trash Info]";
            continue;
        }
        if (inGroup && line.rfind("Path=", 0) == 0) return std::string(line.substr(5));
    }
    return std::nullopt;
}

// Both readings of an information file's location: as written, and percent-decoded. Relative
// locations start from the Trash's top folder.
std::vector<std::string> infoLocations(const std::string& trashedTo) {
    std::vector<std::string> out;
    auto info = Trash::infoFileFor(trashedTo);
    if (!info) return out;
    auto value = infoPathValue(*info);
    if (!value || value->empty()) return out;
    const std::string trashFolder = parentOf(parentOf(trashedTo));
    auto place = [&](std::string v) {
        if (v.empty()) return;
        if (v[0] != '/') {
            auto top = topFolderOf(trashFolder);
            if (!top) return;
            v = (*top == "/" ? "" : *top) + "/" + v;
        }
        out.push_back(std::move(v));
    };
    if (auto decoded = percentDecoded(*value); decoded && *decoded != *value) place(*decoded);
    place(*value);
    return out;
}

// Everything inside an open folder, deleted without following links or leaving the file system.
// Goes on after a failure; `firstError` keeps the first one.
void deleteContents(int dirFd, dev_t device, int& firstError, int depth = 0) {
    auto fail = [&](int e) {
        if (firstError == 0) firstError = e;
    };
    if (depth > 4096) return fail(ELOOP);
    int listFd = ::dup(dirFd);
    if (listFd < 0) return fail(errno);
    DIR* dir = ::fdopendir(listFd);
    if (!dir) {
        int e = errno;
        ::close(listFd);
        return fail(e);
    }
    bool madeWritable = false;
    while (dirent* ent = ::readdir(dir)) {
        const char* name = ent->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        struct stat st;
        if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) fail(errno);
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            if (st.st_dev != device) { // another file system is mounted here
                fail(EBUSY);
                continue;
            }
            int child = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child < 0 && errno == EACCES && st.st_uid == ::getuid()) {
                // A folder of ours without read or search permission (read-only module caches): allow it.
                ::fchmodat(dirFd, name, (st.st_mode & 07777) | S_IRWXU, 0);
                child = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            }
            if (child < 0) {
                fail(errno);
                continue;
            }
            deleteContents(child, device, firstError, depth + 1);
            ::close(child);
        }
        int flags = S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0;
        if (::unlinkat(dirFd, name, flags) != 0) {
            int e = errno;
            struct stat self;
            if ((e == EACCES || e == EPERM) && !madeWritable && ::fstat(dirFd, &self) == 0 &&
                self.st_uid == ::getuid() && ::fchmod(dirFd, (self.st_mode & 07777) | S_IRWXU) == 0) {
                madeWritable = true;
                if (::unlinkat(dirFd, name, flags) == 0) continue;
                e = errno;
            }
            if (e != ENOENT) fail(e);
        }
    }
    ::closedir(dir);
}

// Allocated bytes below an open folder, links not followed, hard links counted once.
std::uint64_t contentsSize(int dirFd, dev_t device, std::set<std::pair<dev_t, ino_t>>& seen, int depth = 0) {
    if (depth > 4096) return 0;
    int listFd = ::dup(dirFd);
    if (listFd < 0) return 0;
    DIR* dir = ::fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
        return 0;
    }
    std::uint64_t total = 0;
    while (dirent* ent = ::readdir(dir)) {
        const char* name = ent->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        struct stat st;
        if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (st.st_nlink > 1 && !S_ISDIR(st.st_mode) && !seen.insert({st.st_dev, st.st_ino}).second) continue;
        total += static_cast<std::uint64_t>(st.st_blocks) * 512;
        if (S_ISDIR(st.st_mode) && st.st_dev == device) {
            int child = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child >= 0) {
                total += contentsSize(child, device, seen, depth + 1);
                ::close(child);
            }
        }
    }
    ::closedir(dir);
    return total;
}

std::uint64_t pathSize(const std::string& path, std::set<std::pair<dev_t, ino_t>>& seen) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return 0;
    if (st.st_nlink > 1 && !S_ISDIR(st.st_mode) && !seen.insert({st.st_dev, st.st_ino}).second) return 0;
    std::uint64_t total = static_cast<std::uint64_t>(st.st_blocks) * 512;
    if (S_ISDIR(st.st_mode)) {
        int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            total += contentsSize(fd, st.st_dev, seen);
            ::close(fd);
        }
    }
    return total;
}

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return names;
    while (dirent* ent = ::readdir(dir)) {
        if (std::strcmp(ent->d_name, ".") == 0 || std::strcmp(ent->d_name, "..") == 0) continue;
        names.emplace_back(ent->d_name);
    }
    ::closedir(dir);
    return names;
}

bool isRealFolder(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<std::string> mountPoints() {
    static const std::set<std::string, std::less<>> skipped = {
        "autofs", "proc", "sysfs", "devtmpfs", "devpts", "cgroup", "cgroup2", "securityfs", "debugfs",
        "tracefs", "bpf", "pstore", "configfs", "mqueue", "hugetlbfs", "fusectl", "binfmt_misc", "efivarfs",
        "rpc_pipefs", "nsfs"};
    std::vector<std::string> out;
    for (const auto& mount : MountTable::parse(MountTable::readOwn()))
        if (!skipped.count(mount.fsType)) out.push_back(mount.mountPoint);
    return out;
}

} // namespace

Trash::MoveResult Trash::moveToTrash(const std::string& path) {
    MoveResult r;
    if (path.empty() || hasNul(path) || !validUtf8(path)) {
        r.error = "the name is not valid UTF-8";
        return r;
    }
    // Without the data folder, Qt would pick a Trash relative to the working folder.
    if (!UserFolders::ensureDataFolder()) {
        r.error = "the data folder " + UserFolders::dataFolder() + " cannot be created";
        return r;
    }
    QFile file(QString::fromStdString(path));
    if (!file.moveToTrash()) {
        r.error = file.errorString().toStdString();
        return r;
    }
    r.ok = true;
    r.trashedTo = QDir::cleanPath(QFileInfo(file.fileName()).absoluteFilePath()).toStdString();
    if (!isInsideTrash(r.trashedTo))
        std::fprintf(stderr, "Tindlewick: %s went to %s, which is not a Trash folder\n", path.c_str(),
                     r.trashedTo.c_str());
    return r;
}

bool Trash::isInsideTrash(const std::string& path) {
    if (!isPlainAbsolute(path)) return false;
    const std::string files = parentOf(path);
    if (nameOf(files) != "files") return false;
    return isTrashFolder(parentOf(files));
}

std::optional<std::string> Trash::infoFileFor(const std::string& trashedTo) {
    if (trashedTo.empty() || hasNul(trashedTo) || trashedTo.back() == '/') return std::nullopt;
    const std::string files = parentOf(trashedTo);
    if (nameOf(files) != "files") return std::nullopt;
    const std::string name = nameOf(trashedTo);
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    return parentOf(files) + "/info/" + name + ".trashinfo";
}

std::vector<std::string> Trash::originalPathReadings(const std::string& trashedTo) { return infoLocations(trashedTo); }

std::optional<std::string> Trash::originalPath(const std::string& trashedTo) {
    auto locations = infoLocations(trashedTo);
    if (locations.empty()) return std::nullopt;
    return locations.front();
}

bool Trash::infoNames(const std::string& trashedTo, const std::string& original) {
    for (const auto& location : infoLocations(trashedTo))
        if (location == original) return true;
    return false;
}

Trash::RestoreResult Trash::restore(const std::string& trashedTo, const std::string& original) {
    RestoreResult r;
    if (hasNul(trashedTo) || hasNul(original) || original.empty() || original[0] != '/') {
        r.error = message(EINVAL);
        return r;
    }
    struct stat st;
    if (::lstat(original.c_str(), &st) == 0) {
        r.status = RestoreStatus::occupied;
        return r;
    }
    if (int err = UserFolders::makeFolders(parentOf(original))) {
        r.error = message(err);
        return r;
    }
    if (::renameat2(AT_FDCWD, trashedTo.c_str(), AT_FDCWD, original.c_str(), RENAME_NOREPLACE) != 0) {
        int e = errno;
        if (e == EINVAL || e == ENOSYS) {
            // The file system cannot refuse to replace by itself: look once more right before moving.
            if (::lstat(original.c_str(), &st) == 0) {
                r.status = RestoreStatus::occupied;
                return r;
            }
            if (::rename(trashedTo.c_str(), original.c_str()) != 0) e = errno;
            else e = 0;
        }
        if (e == EEXIST) {
            r.status = RestoreStatus::occupied;
            return r;
        }
        if (e != 0) {
            r.error = message(e);
            return r;
        }
    }
    if (auto info = infoFileFor(trashedTo)) ::unlink(info->c_str());
    r.status = RestoreStatus::done;
    return r;
}

std::optional<std::string> Trash::purge(const std::string& trashedTo) {
    if (auto err = deleteTree(trashedTo)) return err;
    if (auto info = infoFileFor(trashedTo)) ::unlink(info->c_str());
    return std::nullopt;
}

std::optional<std::string> Trash::deleteTree(const std::string& path) {
    if (path.empty() || hasNul(path)) return message(EINVAL);
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return message(errno);
    if (!S_ISDIR(st.st_mode)) {
        if (::unlink(path.c_str()) != 0) return message(errno);
        return std::nullopt;
    }
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == EACCES && st.st_uid == ::getuid()) {
        ::chmod(path.c_str(), (st.st_mode & 07777) | S_IRWXU);
        fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (fd < 0) return message(errno);
    struct stat opened;
    if (::fstat(fd, &opened) != 0 || opened.st_dev != st.st_dev || opened.st_ino != st.st_ino) {
        ::close(fd);
        return message(EAGAIN); // replaced while we looked
    }
    int firstError = 0;
    deleteContents(fd, st.st_dev, firstError);
    ::close(fd);
    if (firstError != 0) return message(firstError);
    if (::rmdir(path.c_str()) != 0) return message(errno);
    return std::nullopt;
}

std::string Trash::homeTrash() { return UserFolders::dataHome() + "/Trash"; }

std::vector<std::string> Trash::userTrashFolders() {
    std::vector<std::string> out;
    std::set<std::string> seen;
    auto add = [&](const std::string& folder) {
        if (seen.insert(folder).second) out.push_back(folder);
    };
    const std::string home = lexicallyNormal(homeTrash());
    if (isRealFolder(home)) add(home);
    const std::string uid = uidText();
    for (const auto& mount : mountPoints()) {
        const std::string top = mount == "/" ? "" : mount;
        struct stat st;
        const std::string own = top + "/.Trash-" + uid;
        if (::lstat(own.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid()) add(own);
        const std::string shared = top + "/.Trash";
        if (::lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) {
            const std::string mine = shared + "/" + uid;
            if (::lstat(mine.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid()) add(mine);
        }
    }
    return out;
}

std::uint64_t Trash::sizeOf(const std::vector<std::string>& trashFolders) {
    std::set<std::pair<dev_t, ino_t>> seen;
    std::uint64_t total = 0;
    for (const auto& folder : trashFolders) {
        const std::string files = folder + "/files";
        for (const auto& name : namesIn(files)) total += pathSize(files + "/" + name, seen);
    }
    return total;
}

Trash::EmptyResult Trash::empty(const std::vector<std::string>& trashFolders) {
    EmptyResult r;
    for (const auto& given : trashFolders) {
        const std::string folder = lexicallyNormal(given);
        if (hasNul(folder) || !isTrashFolder(folder)) {
            r.failed.push_back(given + ": not a Trash folder");
            continue;
        }
        const std::string files = folder + "/files";
        for (const auto& name : namesIn(files)) {
            const std::string item = files + "/" + name;
            std::set<std::pair<dev_t, ino_t>> seen;
            const std::uint64_t bytes = pathSize(item, seen);
            if (auto err = deleteTree(item)) {
                r.failed.push_back(item + ": " + *err);
                continue;
            }
            ++r.removed;
            r.bytes += bytes;
        }
        // Information files whose item is gone (kept for the items that could not be deleted).
        const std::string info = folder + "/info";
        for (const auto& name : namesIn(info)) {
            static constexpr std::string_view suffix = ".trashinfo";
            struct stat st;
            if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0 &&
                ::lstat((files + "/" + name.substr(0, name.size() - suffix.size())).c_str(), &st) == 0)
                continue;
            ::unlink((info + "/" + name).c_str());
        }
        ::unlink((folder + "/directorysizes").c_str());
    }
    return r;
}

#include "platform/Trash.h"

#include "platform/FolderRemoval.h"
#include "platform/FolderTree.h"
#include "platform/MountTable.h"
#include "platform/SafeFolder.h"
#include "platform/UserFolders.h"
#include "util/PathText.h"
#include "util/UniqueFd.h"
#include "util/UtcDate.h"
#include "util/Utf8Text.h"

#include <QByteArray>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <fcntl.h>
#include <set>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

std::string message(int err) { return std::strerror(err); }

bool hasNul(const std::string& s) { return s.find('\0') != std::string::npos; }

std::string parentOf(const std::string& path) { return std::string(PathText::parentOf(path)); }

std::string nameOf(const std::string& path) { return std::string(PathText::nameOf(path)); }

bool isPlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos && !hasNul(name);
}

std::string lexicallyNormal(const std::string& path) { return PathText::lexicallyNormal(path); }

std::string uidText() { return std::to_string(::getuid()); }

// The home Trash with every link in the data folder's path resolved: the folder that is opened.
std::string canonicalHomeTrash() {
    const std::string data = UserFolders::dataHome();
    char* real = ::realpath(data.c_str(), nullptr);
    if (!real) return lexicallyNormal(data + "/Trash");
    std::string out = std::string(real) + "/Trash";
    std::free(real);
    return out;
}

bool isMountPoint(const std::string& folder, const std::vector<std::string>& mountPoints) {
    for (const auto& m : mountPoints)
        if (lexicallyNormal(m) == folder) return true;
    return false;
}

// A Trash folder of this user: the home Trash, or "<top>/.Trash-<uid>" / "<top>/.Trash/<uid>" where <top>
// is a mount point. A folder of that name anywhere else is not a Trash.
bool isTrashFolder(const std::string& folder, const std::vector<std::string>& mountPoints) {
    if (folder == lexicallyNormal(Trash::homeTrash()) || folder == canonicalHomeTrash()) return true;
    const std::string uid = uidText();
    const std::string name = nameOf(folder);
    if (name == ".Trash-" + uid) return isMountPoint(parentOf(folder), mountPoints);
    return name == uid && nameOf(parentOf(folder)) == ".Trash" && isMountPoint(parentOf(parentOf(folder)), mountPoints);
}

// The folder that relative locations in a Trash folder's information files start from.
std::optional<std::string> topFolderOf(const std::string& trashFolder) {
    if (trashFolder == lexicallyNormal(Trash::homeTrash()) || trashFolder == canonicalHomeTrash()) return std::nullopt;
    const std::string name = nameOf(trashFolder);
    if (name.starts_with(".Trash-")) return parentOf(trashFolder);
    return parentOf(parentOf(trashFolder));
}

// Opens a Trash folder by its path; the home Trash through its resolved path. No link is followed.
UniqueFd openTrashFolder(const std::string& folder, int* error) {
    const std::string normal = lexicallyNormal(folder);
    return SafeFolder::open(normal == lexicallyNormal(Trash::homeTrash()) ? canonicalHomeTrash() : normal, error);
}

// The parts of an item path inside a Trash: the Trash folder and the item's name in "files".
bool splitItem(const std::string& trashedTo, std::string& folder, std::string& name) {
    if (trashedTo.empty() || hasNul(trashedTo) || trashedTo.back() == '/') return false;
    const std::string files = parentOf(trashedTo);
    if (nameOf(files) != "files") return false;
    name = nameOf(trashedTo);
    folder = parentOf(files);
    return isPlainName(name) && !folder.empty();
}

// The "files" or "info" folder of an open Trash folder; made (mode 0700) when `make` is set.
UniqueFd openPart(int trashFolder, const char* part, bool make, int* error) {
    if (make && ::mkdirat(trashFolder, part, 0700) != 0 && errno != EEXIST) {
        if (error) *error = errno;
        return {};
    }
    return SafeFolder::openChild(trashFolder, part, error);
}

struct InfoText {
    std::optional<std::string> path;
    std::optional<std::string> deletionDate;
    std::optional<std::string> key;
};

// The raw values of "Path=" and "DeletionDate=" in the "[Trash Info]" group of an information file.
// By hand rather than QSettings: a bounded read that never follows a link and takes a key's first value.
InfoText readInfoText(const std::string& infoFile, std::optional<struct stat>* file) {
    InfoText out;
    UniqueFd fd(::open(infoFile.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st;
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return out;
    if (file) *file = st;
    std::string text;
    char buf[4096];
    for (;;) {
        ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buf, static_cast<size_t>(n));
        if (text.size() > 65536) break; // no real information file is this long
    }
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
        if (!inGroup) continue;
        if (!out.path && line.starts_with("Path=")) out.path = std::string(line.substr(5));
        if (!out.deletionDate && line.starts_with("DeletionDate=")) out.deletionDate = std::string(line.substr(13));
        if (!out.key && line.starts_with(Trash::keyName) && line.substr(Trash::keyName.size()).starts_with('='))
            out.key = std::string(line.substr(Trash::keyName.size() + 1));
    }
    return out;
}

// "YYYY-MM-DDThh:mm:ss" in local time, read once per daylight-saving state.
std::vector<double> localTimeReadings(const std::string& text) {
    std::tm tm{};
    const char* end = ::strptime(text.c_str(), "%Y-%m-%dT%H:%M:%S", &tm);
    if (!end) return {};
    std::vector<double> out;
    for (int dst : {0, 1}) {
        std::tm copy = tm;
        copy.tm_isdst = dst;
        const time_t t = ::mktime(&copy);
        if (t != static_cast<time_t>(-1)) out.push_back(static_cast<double>(t));
    }
    return out;
}

std::string localTimeText(time_t t) {
    std::tm tm{};
    ::localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
    return buf;
}

// Both readings of an information file's location: percent-decoded, and as written. Relative
// locations start from the Trash's top folder.
std::vector<std::string> infoLocations(const std::string& trashedTo, const InfoText& text) {
    std::vector<std::string> out;
    if (!text.path || text.path->empty()) return out;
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
    const QByteArray raw = QByteArray::fromStdString(*text.path);
    const std::string decoded = QByteArray::fromPercentEncoding(raw).toStdString();
    if (decoded != *text.path) place(decoded);
    place(*text.path);
    return out;
}

using Seen = std::set<std::pair<dev_t, ino_t>>;

// Allocated bytes of `name` in an open folder and everything below it, links not followed, hard links
// counted once.
std::uint64_t sizeAt(int folder, const std::string& name, Seen& seen, int depth = 0) {
    if (depth > 4096) return 0;
    struct stat st;
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return 0;
    if (st.st_nlink > 1 && !S_ISDIR(st.st_mode) && !seen.insert({st.st_dev, st.st_ino}).second) return 0;
    std::uint64_t total = static_cast<std::uint64_t>(st.st_blocks) * 512;
    if (S_ISDIR(st.st_mode)) {
        UniqueFd child = SafeFolder::openChild(folder, name);
        struct stat self;
        if (child && ::fstat(child.get(), &self) == 0 && self.st_dev == st.st_dev)
            for (const auto& inner : SafeFolder::names(child.get())) total += sizeAt(child.get(), inner, seen, depth + 1);
    }
    return total;
}

bool isRealFolder(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// `text` cut to at most `limit` bytes at a character boundary (never lengthened).
void cutToCharacters(std::string& text, size_t limit) {
    if (text.size() <= limit) return;
    text.resize(limit);
    while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) text.pop_back();
    if (!text.empty() && static_cast<unsigned char>(text.back()) >= 0xC0) text.pop_back();
}

// The room for an item's name in a Trash: NAME.trashinfo must still fit a file name.
constexpr size_t kNameRoom = NAME_MAX - std::char_traits<char>::length(".trashinfo");

// A name an item may have in a Trash: a plain name (no "/", no NUL, not "." or ".."), valid UTF-8, with
// room for ".trashinfo" after it.
bool isTrashName(const std::string& name) {
    return isPlainName(name) && name.size() <= kNameRoom && Utf8Text::isValid(name);
}

} // namespace

std::string Trash::placeName(const std::string& name, int n) {
    std::string stem = name, extension;
    const auto dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) {
        stem = name.substr(0, dot);
        extension = name.substr(dot);
    }
    const std::string number = n > 1 ? "." + std::to_string(n) : std::string();
    if (stem.size() + number.size() + extension.size() > kNameRoom) {
        // An extension keeps at most half the room, its start; the stem takes what is left.
        cutToCharacters(extension, kNameRoom / 2);
        cutToCharacters(stem, kNameRoom - number.size() - extension.size());
    }
    return stem + number + extension;
}

namespace {

// Where an item goes: an open Trash folder and the path it is known by.
} // namespace

// Out of the anonymous namespace: KeptPlaces (declared in the header) keeps places between moves.
namespace TrashDetail {
struct Place {
    UniqueFd folder;
    std::string path;               // recorded in trashedTo
    std::optional<std::string> top; // the mount point for relative locations; none for the home Trash
    UniqueFd files;                 // its "files" and "info" folders, once opened
    UniqueFd info;
    // Kept from one move to the next: the last DeletionDate written (a run's moves share a handful) and
    // the buffers of the .trashinfo text and name.
    time_t dateOf = -1;
    std::string dateText;
    std::string text;
    std::string infoName;
};
} // namespace TrashDetail

namespace {

using TrashDetail::Place;

// The home Trash, when it is on the item's file system.
std::optional<Place> homePlace(dev_t device, int* error) {
    if (!UserFolders::ensureDataFolder()) return std::nullopt;
    const std::string canonical = canonicalHomeTrash();
    struct stat st;
    if (::stat(parentOf(canonical).c_str(), &st) != 0 || st.st_dev != device) return std::nullopt;
    if (::mkdir(canonical.c_str(), 0700) != 0 && errno != EEXIST) {
        *error = errno;
        return std::nullopt;
    }
    Place p;
    p.folder = SafeFolder::open(canonical, error);
    if (!p.folder) return std::nullopt;
    p.path = lexicallyNormal(Trash::homeTrash());
    return p;
}

// The Trash at the top of the item's own mount: "$top/.Trash/$uid" when "$top/.Trash" is a real sticky
// folder, else "$top/.Trash-$uid"; either must be a real folder of this user.
std::optional<Place> topPlace(const std::string& path, dev_t device, int* error) {
    std::string top;
    for (const auto& m : Trash::mountPoints()) {
        const std::string mount = lexicallyNormal(m);
        const bool below = PathText::isBelow(path, mount);
        if (!below || mount.size() <= top.size()) continue;
        struct stat st;
        if (::stat(mount.c_str(), &st) == 0 && st.st_dev == device) top = mount;
    }
    if (top.empty()) {
        *error = EXDEV;
        return std::nullopt;
    }
    UniqueFd topFd = SafeFolder::open(top, error);
    if (!topFd) return std::nullopt;
    const std::string uid = uidText();
    const std::string base = top == "/" ? "" : top;
    auto ours = [](const UniqueFd& fd) {
        struct stat st;
        return fd && ::fstat(fd.get(), &st) == 0 && st.st_uid == ::getuid();
    };

    struct stat shared;
    if (::fstatat(topFd.get(), ".Trash", &shared, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(shared.st_mode) &&
        (shared.st_mode & S_ISVTX)) {
        if (UniqueFd sharedFd = SafeFolder::openChild(topFd.get(), ".Trash")) {
            ::mkdirat(sharedFd.get(), uid.c_str(), 0700);
            UniqueFd mine = SafeFolder::openChild(sharedFd.get(), uid);
            if (ours(mine)) return Place{std::move(mine), base + "/.Trash/" + uid, top, {}, {}, -1, {}, {}, {}};
        }
    }
    const std::string own = ".Trash-" + uid;
    if (::mkdirat(topFd.get(), own.c_str(), 0700) != 0 && errno != EEXIST) {
        *error = errno;
        return std::nullopt;
    }
    UniqueFd mine = SafeFolder::openChild(topFd.get(), own, error);
    if (!ours(mine)) {
        if (mine) *error = EPERM;
        return std::nullopt;
    }
    return Place{std::move(mine), base + "/" + own, top, {}, {}, -1, {}, {}, {}};
}

// Appends `location` percent-encoded as a .trashinfo's Path: every byte but the unreserved characters
// (letters, digits, "-", ".", "_", "~") and "/" as "%XX".
void appendPercentEncoded(std::string& out, std::string_view location) {
    static constexpr char hex[] = "0123456789ABCDEF";
    for (const char c : location) {
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '-' || b == '.' ||
            b == '_' || b == '~' || b == '/') {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(hex[b >> 4]);
            out.push_back(hex[b & 15]);
        }
    }
}

// Moves `name` of `parent` into one Trash place: the .trashinfo first, then the rename. `inode` is the
// item's, as the caller's look right before found it (a rename keeps it).
Trash::MoveResult moveInto(Place& place, int parent, const std::string& name, const std::string& path,
                           std::string_view key, std::uint64_t inode) {
    Trash::MoveResult r;
    auto fail = [&](int e) {
        r.errorNumber = e;
        r.error = message(e);
        return r;
    };
    int error = 0;
    if (!place.files) place.files = openPart(place.folder.get(), "files", true, &error);
    if (!place.files) return fail(error);
    if (!place.info) place.info = openPart(place.folder.get(), "info", true, &error);
    if (!place.info) return fail(error);
    const UniqueFd& files = place.files;
    const UniqueFd& info = place.info;

    std::string_view location = path;
    if (place.top && *place.top != "/" && PathText::isBelow(path, *place.top)) location.remove_prefix(place.top->size() + 1);
    else if (place.top && *place.top == "/") location.remove_prefix(1);
    const time_t now = static_cast<time_t>(UtcDate::now());
    if (now != place.dateOf) {
        place.dateText = localTimeText(now);
        place.dateOf = now;
    }
    std::string& text = place.text;
    text.assign("[Trash Info]\nPath=");
    appendPercentEncoded(text, location);
    text.append("\nDeletionDate=").append(place.dateText).append("\n");
    if (!key.empty()) text.append(Trash::keyName).append("=").append(key).append("\n");

    std::string numbered;
    for (int n = 1; n < 100000; ++n) {
        // The first try is the name itself (most items): no copy of it.
        const bool asIs = n == 1 && name.size() <= kNameRoom;
        if (!asIs) numbered = Trash::placeName(name, n);
        const std::string& candidate = asIs ? name : numbered;
        if (!isTrashName(candidate)) return fail(ENAMETOOLONG);
        std::string& infoName = place.infoName;
        infoName.assign(candidate).append(".trashinfo");
        UniqueFd out(::openat(info.get(), infoName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!out) {
            if (errno == EEXIST) continue;
            return fail(errno);
        }
        size_t done = 0;
        while (done < text.size()) {
            ssize_t w = ::write(out.get(), text.data() + done, text.size() - done);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                const int e = w < 0 ? errno : EIO;
                ::unlinkat(info.get(), infoName.c_str(), 0);
                return fail(e);
            }
            done += static_cast<size_t>(w);
        }
        out.reset();
        // Only the rename without replacing tells whether the name is free in "files" (a look first would
        // only repeat it, and could be out of date by the rename).
        int moved = ::renameat2(parent, name.c_str(), files.get(), candidate.c_str(), RENAME_NOREPLACE);
        if (moved != 0 && errno == EINVAL) { // no RENAME_NOREPLACE here
            if (SafeFolder::identityAt(files.get(), candidate)) errno = EEXIST;
            else moved = ::renameat(parent, name.c_str(), files.get(), candidate.c_str());
        }
        if (moved != 0) {
            const int e = errno;
            ::unlinkat(info.get(), infoName.c_str(), 0);
            if (e == EEXIST) continue;
            return fail(e);
        }
        r.ok = true;
        r.trashedTo.reserve(place.path.size() + 7 + candidate.size());
        r.trashedTo.append(place.path).append("/files/").append(candidate);
        r.inode = inode;
        r.deletedAt = static_cast<double>(now);
        return r;
    }
    return fail(EEXIST);
}

} // namespace

bool Trash::Info::deletedNear(double date, double tolerance) const {
    for (double t : deletedAt)
        if (std::fabs(t - date) <= tolerance) return true;
    return false;
}

std::vector<std::string> Trash::mountPoints() {
    static const std::set<std::string, std::less<>> skipped = {
        "autofs", "proc", "sysfs", "devtmpfs", "devpts", "cgroup", "cgroup2", "securityfs", "debugfs",
        "tracefs", "bpf", "pstore", "configfs", "mqueue", "hugetlbfs", "fusectl", "binfmt_misc", "efivarfs",
        "rpc_pipefs", "nsfs"};
    std::vector<std::string> out;
    for (const auto& mount : MountTable::parse(MountTable::readOwn()))
        if (!skipped.count(mount.fsType)) out.push_back(mount.mountPoint);
    return out;
}

struct Trash::KeptPlaces::Held {
    std::map<dev_t, std::optional<TrashDetail::Place>> homes; // by the device of the items moved: the home Trash, or none
};

Trash::KeptPlaces::KeptPlaces() : held_(std::make_unique<Held>()) {}
Trash::KeptPlaces::~KeptPlaces() = default;

Trash::MoveResult Trash::moveToTrash(int parent, const std::string& name, const std::string& path, std::string_view key) {
    KeptPlaces once;
    return moveToTrash(parent, name, path, key, once);
}

Trash::MoveResult Trash::moveToTrash(int parent, const std::string& name, const std::string& path, std::string_view key,
                                     KeptPlaces& kept) {
    struct stat st;
    if (isPlainName(name) && ::fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        MoveResult r;
        r.errorNumber = errno;
        r.error = message(errno);
        return r;
    }
    if (!isPlainName(name)) st = {};
    return moveToTrash(parent, name, path, key, kept, st);
}

Trash::MoveResult Trash::moveToTrash(int parent, const std::string& name, const std::string& path, std::string_view key,
                                     KeptPlaces& kept, const struct stat& seen) {
    const dev_t device = seen.st_dev;
    const auto inode = static_cast<std::uint64_t>(seen.st_ino);
    MoveResult r;
    if (!isPlainName(name) || path.empty() || hasNul(path) || !Utf8Text::isValid(path) ||
        key.find_first_of("\n\r") != std::string_view::npos) {
        r.error = "the name is not valid UTF-8";
        r.errorNumber = EINVAL;
        return r;
    }
    int error = 0;
    auto home = kept.held_->homes.find(device);
    if (home == kept.held_->homes.end()) {
        std::optional<Place> place = homePlace(device, &error);
        if (!place && error != 0) {
            r.errorNumber = error;
            r.error = message(error);
            return r;
        }
        home = kept.held_->homes.emplace(device, std::move(place)).first;
    }
    if (home->second) {
        r = moveInto(*home->second, parent, name, path, key, inode);
        if (r.ok || r.errorNumber != EXDEV) return r; // EXDEV: the same disk through another mount
    }
    auto top = topPlace(path, device, &error);
    if (!top) {
        r.errorNumber = error ? error : EXDEV;
        r.error = message(r.errorNumber);
        return r;
    }
    return moveInto(*top, parent, name, path, key, inode);
}

Trash::MoveResult Trash::moveToTrash(const std::string& path) {
    MoveResult r;
    int error = 0;
    UniqueFd parent = SafeFolder::open(parentOf(path), &error);
    if (!parent) {
        r.errorNumber = error;
        r.error = message(error);
        return r;
    }
    return moveToTrash(parent.get(), nameOf(path), path);
}

bool Trash::isInsideTrash(const std::string& path, const std::vector<std::string>& mountPoints) {
    if (!PathText::isPlainAbsolute(path)) return false;
    const std::string files = parentOf(path);
    if (nameOf(files) != "files") return false;
    return isTrashFolder(parentOf(files), mountPoints);
}

bool Trash::isInsideTrash(const std::string& path) { return isInsideTrash(path, mountPoints()); }

std::optional<std::string> Trash::infoFileFor(const std::string& trashedTo) {
    std::string folder, name;
    if (!splitItem(trashedTo, folder, name)) return std::nullopt;
    return folder + "/info/" + name + ".trashinfo";
}

Trash::Info Trash::info(const std::string& trashedTo) { return InfoReader().read(trashedTo); }

Trash::Info Trash::InfoReader::read(const std::string& trashedTo, std::optional<struct stat>* fileState) {
    Info out;
    if (fileState) fileState->reset();
    auto file = infoFileFor(trashedTo);
    if (!file) return out;
    InfoText text = readInfoText(*file, fileState);
    out.origins = infoLocations(trashedTo, text);
    out.key = std::move(text.key);
    if (!text.deletionDate) return out;
    // Items trashed together share their date: look through the last few texts, newest first.
    for (auto it = dates_.rbegin(); it != dates_.rend(); ++it)
        if (it->first == *text.deletionDate) {
            out.deletedAt = it->second;
            return out;
        }
    out.deletedAt = localTimeReadings(*text.deletionDate);
    constexpr size_t kept = 8;
    if (dates_.size() == kept) dates_.erase(dates_.begin());
    dates_.emplace_back(std::move(*text.deletionDate), out.deletedAt);
    return out;
}

std::vector<std::string> Trash::originalPathReadings(const std::string& trashedTo) { return info(trashedTo).origins; }

std::optional<std::string> Trash::originalPath(const std::string& trashedTo) {
    auto locations = originalPathReadings(trashedTo);
    if (locations.empty()) return std::nullopt;
    return locations.front();
}

bool Trash::infoNames(const std::string& trashedTo, const std::string& original) {
    for (const auto& location : originalPathReadings(trashedTo))
        if (location == original) return true;
    return false;
}

struct Trash::KeptFolders::Held {
    struct TrashParts {
        UniqueFd folder;
        UniqueFd files;
        UniqueFd info; // invalid when it could not be opened: the .trashinfo then stays
    };
    std::map<std::string, TrashParts> trashes; // by the Trash folder's path as recorded
    std::map<std::string, UniqueFd> parents;   // by the folder's path
};

Trash::KeptFolders::KeptFolders() : held_(std::make_unique<Held>()) {}
Trash::KeptFolders::~KeptFolders() = default;

Trash::RestoreResult Trash::restore(const std::string& trashedTo, const std::string& original) {
    KeptFolders once;
    return restore(trashedTo, original, once);
}

Trash::RestoreResult Trash::restore(const std::string& trashedTo, const std::string& original, KeptFolders& kept) {
    RestoreResult r;
    std::string folder, name;
    if (!splitItem(trashedTo, folder, name) || !PathText::isPlainAbsolute(original)) {
        r.error = message(EINVAL);
        return r;
    }
    int error = 0;
    auto trashAt = kept.held_->trashes.find(folder);
    if (trashAt == kept.held_->trashes.end()) {
        UniqueFd trash = openTrashFolder(folder, &error);
        UniqueFd files = trash ? SafeFolder::openChild(trash.get(), "files", &error) : UniqueFd();
        if (!files) {
            r.error = message(error);
            return r;
        }
        UniqueFd info = SafeFolder::openChild(trash.get(), "info");
        trashAt = kept.held_->trashes.emplace(folder, KeptFolders::Held::TrashParts{std::move(trash), std::move(files), std::move(info)}).first;
    }
    const UniqueFd& files = trashAt->second.files;
    // The folder it came from, opened the way removal opens it: a link anywhere on the way, or a folder
    // that is gone or is now something else, refuses the restore; it never lands somewhere else.
    const std::string parentPath = parentOf(original);
    auto parentAt = kept.held_->parents.find(parentPath);
    if (parentAt == kept.held_->parents.end()) {
        UniqueFd parent = SafeFolder::open(parentPath, &error);
        if (!parent) {
            if (error == ELOOP || error == EXDEV) {
                r.status = RestoreStatus::refused;
                r.error = std::string(throughLink);
            } else if (error == ENOENT || error == ENOTDIR) {
                r.status = RestoreStatus::refused;
                r.error = std::string(folderGone);
            } else {
                r.error = message(error);
            }
            return r;
        }
        parentAt = kept.held_->parents.emplace(parentPath, std::move(parent)).first;
    }
    const UniqueFd& parent = parentAt->second;
    const std::string leaf = nameOf(original);
    if (SafeFolder::identityAt(parent.get(), leaf)) {
        r.status = RestoreStatus::occupied;
        return r;
    }
    if (::renameat2(files.get(), name.c_str(), parent.get(), leaf.c_str(), RENAME_NOREPLACE) != 0) {
        int e = errno;
        if (e == EINVAL || e == ENOSYS) {
            // The file system cannot refuse to replace by itself: look once more right before moving.
            if (SafeFolder::identityAt(parent.get(), leaf)) {
                r.status = RestoreStatus::occupied;
                return r;
            }
            e = ::renameat(files.get(), name.c_str(), parent.get(), leaf.c_str()) != 0 ? errno : 0;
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
    if (const UniqueFd& info = trashAt->second.info) ::unlinkat(info.get(), (name + ".trashinfo").c_str(), 0);
    r.status = RestoreStatus::done;
    return r;
}

ActionResult Trash::purge(const std::string& trashedTo, bool* started) {
    if (started) *started = false;
    std::string folder, name;
    if (!splitItem(trashedTo, folder, name)) return ActionResult::failed(message(EINVAL));
    int error = 0;
    UniqueFd trash = openTrashFolder(folder, &error);
    UniqueFd files = trash ? SafeFolder::openChild(trash.get(), "files", &error) : UniqueFd();
    if (!files) return ActionResult::failed(message(error));
    struct stat st;
    if (::fstatat(files.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return ActionResult::failed(message(errno));
    UniqueFd info = SafeFolder::openChild(trash.get(), "info");
    const std::string infoName = name + ".trashinfo";
    if (!S_ISDIR(st.st_mode)) {
        if (::unlinkat(files.get(), name.c_str(), 0) != 0) return ActionResult::failed(message(errno));
        if (started) *started = true;
        if (info) ::unlinkat(info.get(), infoName.c_str(), 0);
        return ActionResult::done();
    }
    // A folder goes in many steps: its information file goes first, once the look found nothing that
    // refuses it whole, so a folder cut short halfway is never offered to be put back.
    UniqueFd item = SafeFolder::openChild(files.get(), name, &error);
    if (!item && error == EACCES && FolderRemoval::openUpForOwner(files.get(), name, st))
        item = SafeFolder::openChild(files.get(), name, &error);
    if (!item && error == EXDEV) return ActionResult::failed(std::string(holdsMount));
    if (!item) return ActionResult::failed(message(error));
    if (SafeFolder::identity(item.get()) != SafeFolder::Identity{st.st_dev, st.st_ino}) return ActionResult::failed(message(EAGAIN));
    if (FolderTree::look(item.get(), name, [](const std::string&, bool) { return true; }).mountPoint)
        return ActionResult::failed(std::string(holdsMount));
    if (info) ::unlinkat(info.get(), infoName.c_str(), 0);
    if (started) *started = true;
    return deleteSeen(files.get(), name, st, true);
}

ActionResult Trash::deleteAt(int parent, const std::string& name, bool lookedThrough) {
    if (!isPlainName(name)) return ActionResult::failed(message(EINVAL));
    struct stat st;
    if (::fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return ActionResult::failed(message(errno));
    return deleteSeen(parent, name, st, lookedThrough);
}

ActionResult Trash::deleteSeen(int parent, const std::string& name, const struct stat& st, bool lookedThrough) {
    FolderRemoval::Result ignored;
    return deleteSeen(parent, name, st, lookedThrough, name, {}, ignored);
}

ActionResult Trash::deleteSeen(int parent, const std::string& name, const struct stat& st, bool lookedThrough,
                                              const std::string& path, const FolderRemoval::Gate& gate,
                                              FolderRemoval::Result& result) {
    result = {};
    if (!isPlainName(name)) return ActionResult::failed(message(EINVAL));
    if (!S_ISDIR(st.st_mode)) {
        if (::unlinkat(parent, name.c_str(), 0) != 0) return ActionResult::failed(message(errno));
        ++result.entries;
        if (st.st_nlink <= 1) result.bytes += static_cast<std::uint64_t>(st.st_blocks) * 512;
        return ActionResult::done();
    }
    int error = 0;
    UniqueFd folder = SafeFolder::openChild(parent, name, &error);
    if (!folder && error == EACCES && FolderRemoval::openUpForOwner(parent, name, st))
        folder = SafeFolder::openChild(parent, name, &error);
    if (!folder && error == EXDEV) return ActionResult::failed(std::string(holdsMount)); // it is a mount point itself
    if (!folder) return ActionResult::failed(message(error));
    if (SafeFolder::identity(folder.get()) != SafeFolder::Identity{st.st_dev, st.st_ino})
        return ActionResult::failed(message(EAGAIN)); // replaced while we looked
    // A folder with a mount inside goes nowhere, not even in part. (Deleting never enters a mount either:
    // this look makes the refusal whole.)
    if (!lookedThrough) {
        FolderTree::Look look = FolderTree::look(folder.get(), name, [](const std::string&, bool) { return true; });
        if (look.mountPoint) return ActionResult::failed(std::string(holdsMount));
    }
    result = FolderRemoval::removeContents(folder.get(), path, gate);
    if (result.refusedAt) return ActionResult::done(); // stopped by the gate: the folder stays with what is left
    if (result.firstError != 0) return ActionResult::failed(message(result.firstError));
    if (::unlinkat(parent, name.c_str(), AT_REMOVEDIR) != 0) return ActionResult::failed(message(errno));
    ++result.entries;
    return ActionResult::done();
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
    Seen seen;
    std::uint64_t total = 0;
    for (const auto& folder : trashFolders) {
        UniqueFd trash = openTrashFolder(folder, nullptr);
        UniqueFd files = trash ? SafeFolder::openChild(trash.get(), "files") : UniqueFd();
        if (!files) continue;
        for (const auto& name : SafeFolder::names(files.get())) total += sizeAt(files.get(), name, seen);
    }
    return total;
}

Trash::EmptyResult Trash::emptyAll(const std::vector<std::string>& trashFolders, const std::vector<std::string>& mountPoints) {
    EmptyResult r;
    for (const auto& given : trashFolders) {
        const std::string folder = lexicallyNormal(given);
        if (hasNul(folder) || !isTrashFolder(folder, mountPoints)) {
            r.failed.push_back(given + ": not a Trash folder");
            continue;
        }
        int error = 0;
        UniqueFd trash = openTrashFolder(folder, &error);
        if (!trash) {
            r.failed.push_back(given + ": " + message(error));
            continue;
        }
        UniqueFd files = SafeFolder::openChild(trash.get(), "files");
        const std::string filesPath = folder + "/files";
        if (files) {
            for (const auto& name : SafeFolder::names(files.get())) {
                Seen seen;
                const std::uint64_t bytes = sizeAt(files.get(), name, seen);
                if (ActionResult removed = deleteAt(files.get(), name); !removed.ok()) {
                    r.failed.push_back(filesPath + "/" + name + ": " + removed.reason());
                    continue;
                }
                ++r.removed;
                r.bytes += bytes;
            }
        }
        // Information files whose item is gone (kept for the items that could not be deleted).
        if (UniqueFd info = SafeFolder::openChild(trash.get(), "info")) {
            static constexpr std::string_view suffix = ".trashinfo";
            for (const auto& name : SafeFolder::names(info.get())) {
                if (files && name.size() > suffix.size() && name.ends_with(suffix) &&
                    SafeFolder::identityAt(files.get(), name.substr(0, name.size() - suffix.size())))
                    continue;
                ::unlinkat(info.get(), name.c_str(), 0);
            }
        }
        ::unlinkat(trash.get(), "directorysizes", 0);
    }
    return r;
}

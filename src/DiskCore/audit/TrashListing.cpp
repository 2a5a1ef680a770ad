#include "audit/TrashListing.h"
#include "audit/AuditLog.h"

#include "util/DirStream.h"
#include "util/PathText.h"
#include "util/SameTime.h"
#include "util/UtcDate.h"
#include "util/Uuid.h"

#include <algorithm>
#include <cstdint>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace {

// The names in one Trash "files" folder, as listed at a known state of the folder. A listing is reused
// while the folder's identity and times are unchanged; a folder that changed a moment ago (see settled())
// is listed again every time, since its time stamp may not yet show a change in the same clock tick.
struct Listing {
    dev_t device = 0;
    ino_t inode = 0;
    timespec modified{};
    timespec changed{};
    bool reusable = false;
    TrashListing::Names names;
};

std::mutex listingLock;
std::unordered_map<std::string, std::shared_ptr<const Listing>> listings;
constexpr size_t listingLimit = 64;

// True when a change after this state would show in its times. The kernel stamps a change with a clock
// that lags by at most one tick (10 ms at the coarsest), so on a file system with sub-second times (a
// nanosecond part in the stamp) 20 ms suffice; one with whole-second or coarser times waits two seconds.
bool settled(const struct stat& st) {
    auto seconds = [](const timespec& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9; };
    const bool fine = st.st_mtim.tv_nsec != 0 || st.st_ctim.tv_nsec != 0;
    const double latest = fine ? std::max(seconds(st.st_mtim), seconds(st.st_ctim))
                               : static_cast<double>(std::max(st.st_mtim.tv_sec, st.st_ctim.tv_sec));
    return UtcDate::now() - latest >= (fine ? 0.02 : 2.0);
}

// The state of one file or folder, to notice any change of it.
struct Stamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    static Stamp of(const struct stat& st) { return {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim}; }
    bool operator==(const Stamp& o) const {
        return device == o.device && inode == o.inode && size == o.size && sameTime(modified, o.modified) &&
               sameTime(changed, o.changed);
    }
};

// The original locations and dates read from the .trashinfo files of one Trash "info" folder. A reading
// is used again without looking at its file while the folder is settled and unchanged since the reading
// was checked (information files are written once, and one put in an old one's place changes the
// folder); after the folder changed, while the file itself is unchanged since before it was read and
// had settled by then (so a new cleanup's items do not make every older file be read again).
struct InfoMemo {
    struct Reading {
        Trash::Info info;
        std::optional<Stamp> file;   // the file's state just before it was read, when it had settled then
        std::uint64_t checkedIn = 0; // the folder state (`generation`) it was last read or checked in
    };
    Stamp folder;
    std::uint64_t generation = 0; // counts the settled folder states seen; 0: none yet
    std::unordered_map<std::string, Reading, StringViewHash, std::equal_to<>> readings; // by item name
};

std::mutex infoLock;
std::unordered_map<std::string, InfoMemo> infoMemos; // by "files" folder
constexpr size_t readingLimit = 1 << 16;

} // namespace

std::shared_ptr<const TrashListing::Names> TrashListing::namesIn(const std::string& folder) {
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::make_shared<const Names>();
    {
        std::lock_guard g(listingLock);
        auto it = listings.find(folder);
        if (it != listings.end() && it->second->reusable && it->second->device == st.st_dev &&
            it->second->inode == st.st_ino && sameTime(it->second->modified, st.st_mtim) &&
            sameTime(it->second->changed, st.st_ctim))
            return {it->second, &it->second->names};
    }
    DirStream dir = DirStream::open(folder);
    if (!dir) return nullptr;
    auto listing = std::make_shared<Listing>();
    listing->device = st.st_dev;
    listing->inode = st.st_ino;
    listing->modified = st.st_mtim;
    listing->changed = st.st_ctim;
    while (dirent* ent = dir.next()) listing->names.emplace(ent->d_name);
    listing->reusable = settled(st);
    std::lock_guard g(listingLock);
    if (listings.size() >= listingLimit) listings.clear();
    listings[folder] = listing;
    return {listing, &listing->names};
}


TrashListing::TrashListing(const std::vector<std::string>& folders)
    : folders_(folders), folderFds_(folders.size()), infoFolders_(folders.size()), opened_(folders.size(), false) {}

bool TrashListing::holds(const AuditRecord& r, size_t folder, std::string_view name) {
    const std::string& path = folders_[folder];
    if (!opened_[folder]) {
        opened_[folder] = true;
        folderFds_[folder].reset(::open(path.empty() ? "." : path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        infoFolders_[folder] = openInfoFolder(path);
    }
    const UniqueFd& folderFd = folderFds_[folder];
    struct stat st;
    if (!folderFd || ::fstatat(folderFd.get(), std::string(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (r.trashedInode && static_cast<std::uint64_t>(st.st_ino) != *r.trashedInode) return false;
    return infoNamesRemembered(r, name, path, infoFolders_[folder], reader_);
}

TrashListing::InfoFolder TrashListing::openInfoFolder(const std::string& filesFolder) {
    InfoFolder out;
    const std::string_view trash = PathText::parentOf(filesFolder);
    if (trash.empty()) return out;
    out.fd.reset(::open((std::string(trash) + "/info").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat st;
    if (out.fd && ::fstat(out.fd.get(), &st) == 0 && settled(st)) out.settledState = st;
    return out;
}

// True when the item's .trashinfo is the one the record's move wrote (so it is the item the record moved
// there, not a later one that got the same name and inode number): it names the record's path and carries
// the record's key; a record from before keys were written needs a deletion date within a few seconds of
// its own instead.
bool TrashListing::infoNamesRemembered(const AuditRecord& r, std::string_view name, const std::string& filesFolder,
                                       const InfoFolder& info, Trash::InfoReader& reader) {
    auto matches = [&](const Trash::Info& readings) {
        if (std::find(readings.origins.begin(), readings.origins.end(), r.path) == readings.origins.end()) return false;
        if (r.trashKey) return readings.key && Uuid::parse(*readings.key) == r.trashKey;
        return readings.deletedNear(r.date, AuditLog::deletionDateTolerance);
    };
    // The memo of this folder, its state brought up to date (a new state trusts nothing checked before).
    auto memoOf = [&]() -> InfoMemo& {
        InfoMemo& memo = infoMemos[filesFolder];
        if (info.settledState && !(memo.generation != 0 && memo.folder == Stamp::of(*info.settledState))) {
            memo.folder = Stamp::of(*info.settledState);
            ++memo.generation;
        }
        return memo;
    };
    bool stamped = false; // a reading with the state of its file is known
    {
        std::lock_guard g(infoLock);
        InfoMemo& memo = memoOf();
        auto known = memo.readings.find(name);
        if (known != memo.readings.end()) {
            if (info.settledState && known->second.checkedIn == memo.generation) return matches(known->second.info);
            stamped = known->second.file.has_value();
        }
    }
    struct stat st;
    const std::string infoName = std::string(name) + ".trashinfo";
    if (stamped && info.fd && ::fstatat(info.fd.get(), infoName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        std::lock_guard g(infoLock);
        InfoMemo& memo = memoOf();
        auto known = memo.readings.find(name);
        if (known != memo.readings.end() && known->second.file == Stamp::of(st)) {
            if (info.settledState) known->second.checkedIn = memo.generation;
            return matches(known->second.info);
        }
    }
    // The state is taken as the file is opened, before its text is read: a change after that point
    // makes the next look read it again.
    std::optional<struct stat> opened;
    InfoMemo::Reading reading{reader.read(*r.trashedTo, &opened), std::nullopt, 0};
    if (opened && settled(*opened)) reading.file = Stamp::of(*opened);
    const bool found = matches(reading.info);
    std::lock_guard g(infoLock);
    if (infoMemos.size() >= listingLimit && !infoMemos.count(filesFolder)) infoMemos.clear();
    InfoMemo& memo = memoOf();
    if (memo.readings.size() >= readingLimit) memo.readings.clear();
    if (info.settledState) reading.checkedIn = memo.generation;
    memo.readings.insert_or_assign(std::string(name), std::move(reading));
    return found;
}

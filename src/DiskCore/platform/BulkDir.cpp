#include "platform/BulkDir.h"

#include "platform/ReadOnlyOpen.h"
#include "util/UniqueFd.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

namespace {

// Large enough that most folders are listed in one system call; one per thread, reused.
constexpr size_t listingBufferSize = 256 * 1024;

bool isDotOrDotDot(const char* name) { return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)); }

// Set once a statx call answered ENOSYS: the kernel has none, use fstatat from then on.
std::atomic<bool> statxMissing{false};

struct LinuxDirent64 {
    uint64_t d_ino;
    int64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[1];
};

uint32_t typeFromDirentType(unsigned char t) {
    switch (t) {
    case DT_REG: return RawEntry::typeRegular;
    case DT_DIR: return RawEntry::typeDirectory;
    case DT_BLK: return RawEntry::typeBlockDevice;
    case DT_CHR: return RawEntry::typeCharDevice;
    case DT_LNK: return RawEntry::typeSymlink;
    case DT_SOCK: return RawEntry::typeSocket;
    case DT_FIFO: return RawEntry::typeFifo;
    default: return 0;
    }
}

uint32_t typeFromMode(mode_t mode) {
    switch (mode & S_IFMT) {
    case S_IFREG: return RawEntry::typeRegular;
    case S_IFDIR: return RawEntry::typeDirectory;
    case S_IFBLK: return RawEntry::typeBlockDevice;
    case S_IFCHR: return RawEntry::typeCharDevice;
    case S_IFLNK: return RawEntry::typeSymlink;
    case S_IFSOCK: return RawEntry::typeSocket;
    case S_IFIFO: return RawEntry::typeFifo;
    default: return 0;
    }
}

double seconds(int64_t sec, uint32_t nsec) { return static_cast<double>(sec) + static_cast<double>(nsec) / 1e9; }

// The folder's own device, read once when a mount point has to be recognised by a change of device.
struct FolderDevice {
    int fd;
    bool known = false;
    uint64_t dev = 0;
    uint64_t get() {
        if (!known) {
            struct stat st {};
            if (::fstat(fd, &st) == 0) dev = st.st_dev;
            known = true;
        }
        return dev;
    }
};

enum class StatOutcome { filled, vanished, failed, noStatx };

StatOutcome fillWithStatx(int fd, const char* name, RawEntry& e, FolderDevice& folderDevice) {
    struct statx stx {};
    if (::statx(fd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | AT_STATX_DONT_SYNC,
                STATX_BASIC_STATS, &stx) != 0) {
        if (errno == ENOENT) return StatOutcome::vanished;
        if (errno == ENOSYS) return StatOutcome::noStatx;
        return StatOutcome::failed;
    }
    if (stx.stx_mask & STATX_TYPE) e.type = typeFromMode(stx.stx_mode);
    e.modTime = seconds(stx.stx_mtime.tv_sec, stx.stx_mtime.tv_nsec);
    e.accTime = seconds(stx.stx_atime.tv_sec, stx.stx_atime.tv_nsec);
    e.uid = stx.stx_uid;
    e.flags = BulkDir::flagsFromAttributes(stx.stx_attributes & stx.stx_attributes_mask);
    e.fileID = stx.stx_ino;
    e.devID = makedev(stx.stx_dev_major, stx.stx_dev_minor);
    e.linkCount = stx.stx_nlink;
    e.allocSize = static_cast<int64_t>(stx.stx_blocks * 512);
    e.dataLength = static_cast<int64_t>(stx.stx_size);
    if (e.type == RawEntry::typeDirectory) {
        if (stx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT)
            e.isMountPoint = (stx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
        else
            e.isMountPoint = e.devID != folderDevice.get();
    }
    return StatOutcome::filled;
}

StatOutcome fillWithStat(int fd, const char* name, RawEntry& e, FolderDevice& folderDevice) {
    struct stat st {};
    if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT) != 0)
        return errno == ENOENT ? StatOutcome::vanished : StatOutcome::failed;
    e.type = typeFromMode(st.st_mode);
    e.modTime = seconds(st.st_mtim.tv_sec, static_cast<uint32_t>(st.st_mtim.tv_nsec));
    e.accTime = seconds(st.st_atim.tv_sec, static_cast<uint32_t>(st.st_atim.tv_nsec));
    e.uid = st.st_uid;
    e.fileID = st.st_ino;
    e.devID = st.st_dev;
    e.linkCount = static_cast<uint32_t>(st.st_nlink);
    e.allocSize = static_cast<int64_t>(st.st_blocks) * 512;
    e.dataLength = static_cast<int64_t>(st.st_size);
    if (e.type == RawEntry::typeDirectory) e.isMountPoint = e.devID != folderDevice.get();
    return StatOutcome::filled;
}

// The attributes of the entry named `e.name` in the open folder `fd`, with statx while `useStatx` (cleared, for
// this and every later call, on a kernel without it) and fstatat else. An entry whose attributes cannot be read
// is kept with zero fields and `listedType`; `vanished` when it is gone since it was listed.
StatOutcome readAttributes(int fd, RawEntry& e, uint32_t listedType, FolderDevice& folderDevice, bool& useStatx) {
    StatOutcome outcome = StatOutcome::failed;
    if (useStatx) {
        outcome = fillWithStatx(fd, e.name.c_str(), e, folderDevice);
        if (outcome == StatOutcome::noStatx) {
            statxMissing.store(true, std::memory_order_relaxed);
            useStatx = false;
        }
    }
    if (!useStatx) outcome = fillWithStat(fd, e.name.c_str(), e, folderDevice);
    if (outcome == StatOutcome::failed) {
        std::string kept = std::move(e.name);
        e = RawEntry{};
        e.name = std::move(kept);
        e.type = listedType;
    }
    return outcome;
}

} // namespace

uint32_t BulkDir::flagsFromAttributes(uint64_t attributes) {
    uint32_t flags = 0;
    if (attributes & STATX_ATTR_NODUMP) flags |= RawEntry::flagNoDump;
    if (attributes & STATX_ATTR_IMMUTABLE) flags |= RawEntry::flagImmutable;
    if (attributes & STATX_ATTR_APPEND) flags |= RawEntry::flagAppend;
    if (attributes & STATX_ATTR_COMPRESSED) flags |= RawEntry::flagCompressed;
    return flags;
}

// Hand-written over the system calls because the walk's cost is these calls: one getdents64 lists many
// names at once and one statx per entry, relative to the open folder, reads just the needed attributes.
BulkDir::Result BulkDir::read(const std::string& path, Method method, std::optional<uint32_t> owner) {
    Result result;
    UniqueFd folder = ReadOnlyOpen::open(path, O_DIRECTORY | O_NOFOLLOW, owner);
    if (!folder) {
        result.error = errno;
        return result;
    }
    const int fd = folder.get();
    thread_local std::unique_ptr<char[]> buffer(new char[listingBufferSize]);
    FolderDevice folderDevice{fd};
    bool useStatx = method == Method::statx && !statxMissing.load(std::memory_order_relaxed);

    for (;;) {
        long n = ::syscall(SYS_getdents64, fd, buffer.get(), listingBufferSize);
        if (n < 0) {
            if (errno == EINTR) continue;
            result.error = errno;
            break;
        }
        if (n == 0) break;
        // Room for this listing's entries at once: a folder of many thousands would otherwise leave the
        // list at up to twice their size, after holding both the old and the new list while it grew.
        size_t listed = 0;
        for (long pos = 0; pos < n; pos += reinterpret_cast<LinuxDirent64*>(buffer.get() + pos)->d_reclen)
            if (!isDotOrDotDot(reinterpret_cast<LinuxDirent64*>(buffer.get() + pos)->d_name)) ++listed;
        if (result.entries.size() + listed > result.entries.capacity()) result.entries.reserve(result.entries.size() + listed);
        if (listed < parallelFrom) {
            for (long pos = 0; pos < n;) {
                auto* d = reinterpret_cast<LinuxDirent64*>(buffer.get() + pos);
                pos += d->d_reclen;
                if (isDotOrDotDot(d->d_name)) continue;
                RawEntry e;
                e.name.assign(d->d_name);
                if (readAttributes(fd, e, typeFromDirentType(d->d_type), folderDevice, useStatx) != StatOutcome::vanished)
                    result.entries.push_back(std::move(e));
            }
            continue;
        }
        // A large listing: the names first (the buffer is then free), then the attributes on all cores, in runs,
        // since one folder of many thousands of entries would otherwise keep one core busy long after the others
        // are done. The entries keep the order of the listing.
        const size_t first = result.entries.size();
        std::vector<uint32_t> listedTypes;
        listedTypes.reserve(listed);
        for (long pos = 0; pos < n;) {
            auto* d = reinterpret_cast<LinuxDirent64*>(buffer.get() + pos);
            pos += d->d_reclen;
            if (isDotOrDotDot(d->d_name)) continue;
            result.entries.emplace_back().name.assign(d->d_name);
            listedTypes.push_back(typeFromDirentType(d->d_type));
        }
        std::vector<uint8_t> vanished(listed, 0);
        // Isolated: a thread that waits for the runs takes no other work meanwhile (a walk of its own, say),
        // which would hold this folder back.
        tbb::this_task_arena::isolate([&] {
            tbb::parallel_for(tbb::blocked_range<size_t>(0, listed, parallelRun), [&](const tbb::blocked_range<size_t>& run) {
                FolderDevice device{fd};
                bool withStatx = useStatx && !statxMissing.load(std::memory_order_relaxed);
                for (size_t i = run.begin(); i < run.end(); ++i)
                    vanished[i] = readAttributes(fd, result.entries[first + i], listedTypes[i], device, withStatx) ==
                                  StatOutcome::vanished;
            });
        });
        useStatx = useStatx && !statxMissing.load(std::memory_order_relaxed);
        // Entries gone since they were listed leave the list.
        size_t kept = first;
        for (size_t i = 0; i < listed; ++i) {
            if (vanished[i]) continue;
            if (kept != first + i) result.entries[kept] = std::move(result.entries[first + i]);
            ++kept;
        }
        result.entries.erase(result.entries.begin() + static_cast<ptrdiff_t>(kept), result.entries.end());
    }
    return result;
}

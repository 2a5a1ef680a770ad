/*
 * Builds a flat vector of rows for one item and what lies below it. Each row comes from a status
 * call passed through rowOf, a stack of open folders drives the walk, and a last backward pass
 * adds sums into parents. A row's id is its index plus one, so a parentID also locates the
 * parent's row in the same vector.
 */
#include "scan/SubtreeMeasure.h"

#include "index/SkipKind.h"
#include "platform/SafeFolder.h"
#include "util/PathText.h"
#include "util/SaturatingAdd.h"
#include "util/UniqueFd.h"

#include <cerrno>
#include <set>
#include <utility>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

double seconds(const timespec& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9; }

// The row of one entry from its status; a file's bytes counted once per inode among `links`.
Row rowOf(std::string name, const struct stat& st, std::set<std::pair<dev_t, ino_t>>& links) {
    Row row;
    row.name = std::move(name);
    row.mtime = seconds(st.st_mtim);
    row.atime = seconds(st.st_atim);
    row.uid = st.st_uid;
    row.inode = st.st_ino;
    // A folder returns before any size is set: its own blocks are not counted.
    if (S_ISDIR(st.st_mode)) {
        row.kind = EntryKind::directory;
        return row;
    }
    row.kind = S_ISREG(st.st_mode) ? EntryKind::file : S_ISLNK(st.st_mode) ? EntryKind::symlink : EntryKind::other;
    // st_blocks counts units of 512 bytes whatever the file system's block size, so 8 blocks are
    // 4096 bytes.
    const uint64_t raw = static_cast<uint64_t>(st.st_blocks) * 512;
    uint64_t counted = raw;
    // The first link met takes the bytes. For a 4096-byte file with two links, the second row
    // counts 0 while both keep 4096 in rawAlloc. The device is part of the key because inode
    // numbers repeat across file systems.
    if (S_ISREG(st.st_mode) && st.st_nlink >= 2 && !links.insert({st.st_dev, st.st_ino}).second) {
        counted = 0;
        row.isHardlinkDup = true;
    }
    row.allocSize = counted;
    row.logicalSize = st.st_size < 0 ? 0 : static_cast<uint64_t>(st.st_size);
    row.totalAlloc = counted;
    row.fileCount = 1;
    row.nlink = static_cast<uint32_t>(st.st_nlink);
    row.rawAlloc = raw;
    return row;
}

} // namespace

std::optional<std::vector<Row>> SubtreeMeasure::measure(const std::string& path, std::size_t rowLimit) {
    if (!PathText::isPlainAbsolute(path) || path == "/") return std::nullopt;
    const UniqueFd parent = SafeFolder::open(std::string(PathText::parentOf(path)));
    if (!parent) return std::nullopt;
    const std::string name(PathText::nameOf(path));
    struct stat st;
    if (::fstatat(parent.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;

    std::set<std::pair<dev_t, ino_t>> links;
    std::vector<Row> rows;
    rows.push_back(rowOf(name, st, links));
    rows.back().id = 1;
    if (!S_ISDIR(st.st_mode)) return rows;

    // Depth first, so only the folders on the way down are open at once.
    struct Frame {
        UniqueFd fd;
        std::vector<std::string> names;
        std::size_t next = 0;
        // Index into rows, one less than the folder's id.
        std::size_t row = 0;
        int depth = 0;
    };
    std::vector<Frame> open;
    auto enter = [&](int folder, const std::string& child, std::size_t row, int depth) {
        int error = 0;
        UniqueFd fd = SafeFolder::openChild(folder, child, &error);
        // A folder that can't be opened keeps its row and the walk goes on without its contents.
        if (!fd) {
            if (error == EXDEV) rows[row].skipKind = SkipKind::mountPoint;
            else rows[row].err = error;
            return;
        }
        bool complete = true;
        std::vector<std::string> names = SafeFolder::names(fd.get(), &complete);
        // The names that were read are still walked; the error marks the sums as partial.
        if (!complete) rows[row].err = EIO;
        open.push_back({std::move(fd), std::move(names), 0, row, depth});
    };
    enter(parent.get(), name, 0, 0);
    while (!open.empty()) {
        Frame& frame = open.back();
        if (frame.next == frame.names.size()) {
            open.pop_back();
            continue;
        }
        // The name is copied and next advanced before enter can move the frames, so the walk
        // resumes at the following name.
        const std::string child = frame.names[frame.next++];
        struct stat below;
        if (::fstatat(frame.fd.get(), child.c_str(), &below, AT_SYMLINK_NOFOLLOW) != 0) continue; // gone meanwhile
        // Checked before adding, so exactly rowLimit rows still succeed; beyond that the whole
        // result is dropped, not cut short.
        if (rows.size() >= rowLimit) return std::nullopt;
        const std::size_t at = rows.size();
        rows.push_back(rowOf(child, below, links));
        rows.back().id = static_cast<int64_t>(at) + 1;
        rows.back().parentID = static_cast<int64_t>(frame.row) + 1;
        if (S_ISDIR(below.st_mode) && frame.depth < maxDepth) {
            const int folder = frame.fd.get();
            const int depth = frame.depth + 1;
            enter(folder, child, at, depth); // (may move the frames: `frame` is not used after it)
        }
    }
    // Every row comes after its parent: summed from the last, each folder holds its subtree's sums.
    for (std::size_t i = rows.size(); i-- > 1;) {
        Row& row = rows[i];
        Row& above = rows[static_cast<std::size_t>(*row.parentID) - 1];
        above.totalAlloc = saturatingAdd(above.totalAlloc, row.totalAlloc);
        above.fileCount = saturatingAdd(above.fileCount, row.fileCount);
        // Only direct non-folder children count here: a 4096-byte file beside a subfolder holding
        // 8192 bytes gives selfAlloc 4096 and totalAlloc 12288.
        if (row.kind != EntryKind::directory) above.selfAlloc = saturatingAdd(above.selfAlloc, row.allocSize);
    }
    return rows;
}

#pragma once
// Helpers for scanner tests: a scripted folder reader and whole-index checks.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/BulkDir.h"
#include "scan/DiskScanner.h"
#include "index/Index.h"

// A disk made of listings: path -> what reading it gives. Unknown paths answer ENOENT. Thread-safe.
struct FakeDisk {
    std::map<std::string, BulkDir::Result> folders;
    std::mutex lock;
    std::vector<std::string> asked;

    BulkDir::Result read(const std::string& path) {
        std::lock_guard guard(lock);
        asked.push_back(path);
        auto it = folders.find(path);
        if (it == folders.end()) return BulkDir::Result{{}, ENOENT};
        return it->second;
    }
    DiskScanner::FolderReader reader() {
        return [this](const std::string& path) { return read(path); };
    }
    size_t readCount() {
        std::lock_guard guard(lock);
        return asked.size();
    }

    static RawEntry file(const std::string& name, int64_t alloc, uint64_t inode = 0, uint32_t links = 1) {
        RawEntry e;
        e.name = name;
        e.type = RawEntry::typeRegular;
        e.allocSize = alloc;
        e.dataLength = alloc;
        e.fileID = inode;
        e.devID = 7;
        e.linkCount = links;
        return e;
    }
    static RawEntry folder(const std::string& name, bool mountPoint = false) {
        RawEntry e;
        e.name = name;
        e.type = RawEntry::typeDirectory;
        e.isMountPoint = mountPoint;
        e.devID = 7;
        return e;
    }
};

// Every row of a finished scan, by id (ids run from 1 without gaps).
inline std::map<int64_t, EntryInfo> allRows(const Index& index) {
    std::map<int64_t, EntryInfo> rows;
    for (int64_t id = 1;; ++id) {
        auto e = index.entry(id);
        if (!e) break;
        rows[id] = *e;
    }
    return rows;
}

// The bookkeeping every scan must satisfy: entryCount is the row count, each folder's totals are its own
// bytes plus its subfolders', and a folder's entries have consecutive ids.
inline void expectConsistent(const Index& index, const ScanSummary& summary) {
    auto rows = allRows(index);
    EXPECT_EQ(rows.size(), summary.entryCount);
    EXPECT_EQ(index.entry(static_cast<int64_t>(rows.size()) + 1), std::nullopt);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[1].parentID, std::nullopt);
    EXPECT_EQ(rows[1].totalAlloc, summary.totalAlloc);

    std::map<int64_t, std::vector<const EntryInfo*>> kids;
    for (const auto& [id, e] : rows) {
        if (e.parentID) kids[*e.parentID].push_back(&e);
    }
    for (const auto& [id, e] : rows) {
        if (e.kind != EntryKind::directory) {
            EXPECT_EQ(e.totalAlloc, e.allocSize) << e.name;
            EXPECT_EQ(e.fileCount, 1u) << e.name;
            continue;
        }
        uint64_t self = 0, total = 0, files = 0;
        int64_t lo = INT64_MAX, hi = 0;
        for (const EntryInfo* k : kids[id]) {
            lo = std::min(lo, k->id);
            hi = std::max(hi, k->id);
            if (k->kind == EntryKind::directory) {
                total += k->totalAlloc;
                files += k->fileCount;
            } else {
                self += k->allocSize;
                files += 1;
            }
        }
        EXPECT_EQ(e.selfAlloc, self) << e.name;
        EXPECT_EQ(e.totalAlloc, self + total) << e.name;
        EXPECT_EQ(e.fileCount, files) << e.name;
        if (!kids[id].empty()) {
            EXPECT_EQ(hi - lo + 1, static_cast<int64_t>(kids[id].size())) << e.name;
        }
    }
}

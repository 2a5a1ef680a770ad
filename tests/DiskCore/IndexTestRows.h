/*
 * Fills rows from a few arguments and loads them into an index. Folder totals are stored as given,
 * not summed from children, so a caller must keep them consistent.
 */
#pragma once
#include "index/EntryInfo.h"
#include "index/Index.h"

#include <memory>
#include <vector>

#include <optional>
#include <string>

// Small row builders for index tests.
inline Row folderRow(int64_t id, std::optional<int64_t> parent, const std::string& name, uint64_t total = 0,
                     uint64_t files = 0, uint64_t self = 0) {
    Row r;
    r.id = id;
    r.parentID = parent;
    r.name = name;
    r.kind = EntryKind::directory;
    r.totalAlloc = total;
    r.fileCount = files;
    r.selfAlloc = self;
    return r;
}

inline Row fileRow(int64_t id, int64_t parent, const std::string& name, uint64_t alloc, uint64_t logical = 0) {
    Row r;
    r.id = id;
    r.parentID = parent;
    r.name = name;
    r.kind = EntryKind::file;
    r.allocSize = alloc;
    // Zero stands for "same as alloc": 4096 alone gives a logical size of 4096, so a zero logical
    // size needs a zero alloc.
    r.logicalSize = logical ? logical : alloc;
    r.totalAlloc = alloc;
    r.fileCount = 1;
    r.nlink = 1;
    r.rawAlloc = alloc;
    return r;
}

// A finished in-memory index holding `rows`, with a summary that names only the root.
inline std::shared_ptr<Index> finishedInMemory(const std::vector<Row>& rows, const std::string& root) {
    auto index = Index::createInMemory();
    index->append(rows);
    ScanSummary s;
    s.root = root;
    // Comes after the rows and supplies the root that resolving a path depends on.
    index->finish(s);
    return index;
}

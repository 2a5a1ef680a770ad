#pragma once
#include "IndexTestRows.h"
#include "Explorer/Treemap/TreemapSource.h"
#include "index/Index.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

// A small scan tree for the explorer's tests. Rows are added top down; finish() rolls sizes and file
// counts up the parent chain and returns a finished in-memory index.
class FixtureTree {
public:
    int64_t folder(int64_t parent, const std::string& name) {
        Row r = folderRow(next(), parent ? std::optional<int64_t>(parent) : std::nullopt, name);
        return add(r);
    }
    int64_t file(int64_t parent, const std::string& name, uint64_t bytes) { return add(fileRow(next(), parent, name, bytes)); }
    // Any row; its own totals count, and are added to its ancestors.
    int64_t add(Row r) {
        r.id = r.id ? r.id : next();
        ids_[r.id] = rows_.size();
        rows_.push_back(r);
        return r.id;
    }
    Row& row(int64_t id) { return rows_[ids_.at(id)]; }

    std::shared_ptr<Index> finish() {
        for (size_t i = rows_.size(); i-- > 0;) {
            const Row& r = rows_[i];
            if (!r.parentID) continue;
            Row& p = row(*r.parentID);
            p.totalAlloc += r.totalAlloc;
            p.fileCount += r.kind == EntryKind::directory ? r.fileCount : 1;
            if (r.kind != EntryKind::directory) p.selfAlloc += r.allocSize;
        }
        return finishedInMemory(rows_, rows_.front().name);
    }

private:
    int64_t next() const { return static_cast<int64_t>(rows_.size()) + 1; }
    std::vector<Row> rows_;
    std::map<int64_t, size_t> ids_;
};

// Counts every read the treemap makes.
class CountingSource : public TreemapSource {
public:
    explicit CountingSource(std::shared_ptr<const Index> index) : index_(std::move(index)) {}
    std::optional<EntryInfo> entry(int64_t id) const override { ++entries; return index_->entry(id); }
    std::vector<EntryInfo> children(int64_t of, int64_t limit) const override {
        ++childQueries;
        return index_->children(of, limit);
    }
    std::string path(int64_t of) const override { ++paths; return index_->path(of); }
    const Index& index() const override { return *index_; }
    int total() const { return entries + childQueries + paths; }
    void reset() { entries = childQueries = paths = 0; }

    mutable int entries = 0, childQueries = 0, paths = 0;

private:
    std::shared_ptr<const Index> index_;
};

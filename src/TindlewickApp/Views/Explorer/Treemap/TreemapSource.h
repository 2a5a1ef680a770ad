#pragma once
#include "index/EntryInfo.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class Index;

// What the treemap reads of a scan: an entry, a folder's largest children and an entry's full path. The
// pane reads through it so that tests can count the queries a layout or a repaint makes.
class TreemapSource {
public:
    virtual ~TreemapSource() = default;
    virtual std::optional<EntryInfo> entry(int64_t id) const = 0;
    virtual std::vector<EntryInfo> children(int64_t of, int64_t limit) const = 0;
    virtual std::string path(int64_t of) const = 0;
    // The index itself, for classification (project rules look at an item's siblings).
    virtual const Index& index() const = 0;
};

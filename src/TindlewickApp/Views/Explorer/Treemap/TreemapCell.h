#pragma once
#include "index/EntryInfo.h"

#include <QRectF>

#include <cstdint>
#include <optional>
#include <string>

// One rectangle of the treemap: an entry of the index, or the remainder of a folder's small items.
struct TreemapCell {
    int64_t id = 0;                   // the entry's id; negative for a remainder cell
    std::optional<EntryInfo> entry;   // absent for a remainder cell
    QRectF rect;                      // in the drawing area, origin top left
    int depth = 0;                    // 0 outer level, 1 inner level
    std::string label;                // raw bytes, decoded only when drawn
    uint64_t bytes = 0;               // the size the area stands for
    bool hasInner = false;            // an inner level was laid out inside this outer cell

    bool isRemainder() const { return !entry.has_value(); }
    bool isFolder() const { return entry && entry->kind == EntryKind::directory; }
};

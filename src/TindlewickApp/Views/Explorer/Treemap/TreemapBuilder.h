#pragma once
#include "Explorer/Treemap/TreemapCell.h"

#include <QSizeF>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class TreemapSource;

// Turns one folder of the scan into two levels of treemap cells: the folder's children, and inside each
// child folder large enough to hold them, that child's own children (after collapsing a chain of folders
// that each hold nearly all of their parent).
class TreemapBuilder {
public:
    // Outer and inner children read per folder.
    static constexpr int64_t outerLimit = 250;
    static constexpr int64_t innerLimit = 80;
    // A drawing area must be larger than this in both directions.
    static constexpr double minAreaSide = 10;
    // A child folder gets an inner level when its rectangle is wider and taller than these.
    static constexpr double innerMinWidth = 90;
    static constexpr double innerMinHeight = 60;
    // Space kept for the folder's header band and around its inner level.
    static constexpr double headerHeight = 19;
    static constexpr double innerMargin = 2;
    // At most this many dominant folders are collapsed into one label.
    static constexpr int maxCollapse = 6;
    // A largest child folder holding at least this share of its parent is collapsed into it.
    static constexpr double dominantShare = 0.9;
    // The missing bytes of a folder get a remainder cell when above this share of its total.
    static constexpr double remainderShare = 0.002;
    static constexpr const char* remainderLabel = "smaller items";

    // Raised once for every remainder item made; the remainder's id is the negated new value, so remainder
    // ids never repeat in one run of the program and never equal an entry id.
    static std::atomic<int64_t> otherCounter;

    // The cells for the folder `rootID` in a drawing area of `size`: outer cells in item order, then inner
    // cells in the order made (every inner cell comes after the outer cell that holds it).
    static std::vector<TreemapCell> build(const TreemapSource& source, int64_t rootID, QSizeF size);

private:
    struct Item {
        int64_t id = 0;
        std::optional<EntryInfo> entry;
        std::string label;
        uint64_t bytes = 0;
    };

    static std::vector<Item> items(const EntryInfo& entry, const TreemapSource& source, int64_t limit);
    // The children of `entry` that have a size, as items, largest first; no remainder.
    static std::vector<Item> sizedChildren(const EntryInfo& entry, const TreemapSource& source, int64_t limit);
    // The inner level of a collapsed chain: the last folder's children and what the folders on the way
    // hold beside the next one, largest first, with the remainder of `outer`'s total.
    static std::vector<Item> chainItems(const EntryInfo& outer, const EntryInfo& last, std::vector<Item> beside,
                                        const TreemapSource& source);
    static void addRemainder(std::vector<Item>& items, uint64_t total);
    static std::vector<QRectF> layout(const std::vector<Item>& items, const QRectF& in);
};

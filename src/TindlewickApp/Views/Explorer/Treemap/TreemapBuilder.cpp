/*
 * Reads a folder's children from the source, lays them out over the area, then gives each large
 * enough child folder a second level of cells. Both levels take the same path: children with a
 * size become items, a remainder item may stand for the missing bytes, and the layout returns one
 * rectangle per item, matched by index. Before the inner level, build follows a chain of dominant
 * folders and gathers what lies beside it, so that chainItems can account for the whole outer
 * folder.
 */
#include "Explorer/Treemap/TreemapBuilder.h"

#include "Explorer/Treemap/Squarify.h"
#include "Explorer/Treemap/TreemapSource.h"

#include <algorithm>
#include <iterator>

std::atomic<int64_t> TreemapBuilder::otherCounter{0};

// The limit applies before empty children are dropped, so fewer than `limit` items may come back.
// The order is the source's own.
std::vector<TreemapBuilder::Item> TreemapBuilder::sizedChildren(const EntryInfo& entry, const TreemapSource& source,
                                                                int64_t limit) {
    std::vector<Item> out;
    for (EntryInfo& child : source.children(entry.id, limit)) {
        if (child.totalAlloc == 0) continue;
        Item item;
        item.id = child.id;
        item.label = child.name;
        item.bytes = child.totalAlloc;
        // Moved last, because the id, the name and the size are read from `child` above.
        item.entry = std::move(child);
        out.push_back(std::move(item));
    }
    return out;
}

void TreemapBuilder::addRemainder(std::vector<Item>& items, uint64_t total) {
    uint64_t kept = 0;
    for (const Item& item : items) kept += item.bytes;
    // Both numbers are unsigned, so total > kept must hold before the subtraction or it would
    // wrap. With a total of 1,000,000, 1,500 missing bytes add nothing and 2,500 add a remainder.
    if (total > kept && static_cast<double>(total - kept) > remainderShare * static_cast<double>(total)) {
        Item rest;
        // fetch_add returns the old value, hence the + 1: the first remainder gets -1, never 0.
        rest.id = -(otherCounter.fetch_add(1) + 1);
        rest.label = remainderLabel;
        rest.bytes = total - kept;
        items.push_back(std::move(rest));
    }
}

std::vector<TreemapBuilder::Item> TreemapBuilder::items(const EntryInfo& entry, const TreemapSource& source,
                                                        int64_t limit) {
    std::vector<Item> out = sizedChildren(entry, source, limit);
    addRemainder(out, entry.totalAlloc);
    return out;
}

std::vector<TreemapBuilder::Item> TreemapBuilder::chainItems(const EntryInfo& outer, const EntryInfo& last,
                                                             std::vector<Item> beside, const TreemapSource& source) {
    std::vector<Item> out = sizedChildren(last, source, innerLimit);
    out.insert(out.end(), std::make_move_iterator(beside.begin()), std::make_move_iterator(beside.end()));
    // The layout expects the largest first, and two sorted lists joined end to end are not sorted.
    // On a tie the last folder's children stay ahead.
    std::stable_sort(out.begin(), out.end(), [](const Item& a, const Item& b) { return a.bytes > b.bytes; });
    if (out.size() > size_t(innerLimit)) out.resize(size_t(innerLimit));
    // The cell stands for the whole outer folder: whatever is not drawn is its remainder.
    addRemainder(out, outer.totalAlloc);
    return out;
}

std::vector<QRectF> TreemapBuilder::layout(const std::vector<Item>& items, const QRectF& in) {
    std::vector<double> values;
    values.reserve(items.size());
    for (const Item& item : items) values.push_back(static_cast<double>(item.bytes));
    return Squarify::layout(values, in);
}

std::vector<TreemapCell> TreemapBuilder::build(const TreemapSource& source, int64_t rootID, QSizeF size) {
    // Negating the whole test also turns away a NaN side.
    if (!(size.width() > minAreaSide && size.height() > minAreaSide)) return {};
    const std::optional<EntryInfo> folder = source.entry(rootID);
    if (!folder) return {};

    const std::vector<Item> outer = items(*folder, source, outerLimit);
    const std::vector<QRectF> rects = layout(outer, QRectF(0, 0, size.width(), size.height()));

    std::vector<TreemapCell> cells;
    std::vector<TreemapCell> inner;
    for (size_t i = 0; i < outer.size(); ++i) {
        const Item& item = outer[i];
        const QRectF& r = rects[i];
        if (r.width() < 1 || r.height() < 1) continue;

        std::string label = item.label;
        bool hasInner = false;
        if (item.entry && item.entry->kind == EntryKind::directory && r.width() > innerMinWidth &&
            r.height() > innerMinHeight) {
            // A 100 x 70 folder at the origin leaves 96 x 49 at (2, 19): the band above, the
            // margin on the other three sides.
            const QRectF innerRect(r.x() + innerMargin, r.y() + headerHeight, r.width() - 2 * innerMargin,
                                   r.height() - headerHeight - innerMargin);
            EntryInfo node = *item.entry;
            // What the collapsed folders hold beside the folder each leads to: the chain's cell stands for
            // all of it, so those items stay in its inner level.
            std::vector<Item> beside;
            // From a folder of 1000, a child of 950 and its child of 900 are both followed; if the
            // next largest is 500, the walk stops. The label then holds three names, and `beside`
            // up to 50 bytes from each of the two steps.
            for (int step = 0; step < maxCollapse; ++step) {
                std::vector<EntryInfo> largest = source.children(node.id, 1);
                if (largest.empty()) break;
                EntryInfo& child = largest.front();
                if (child.kind != EntryKind::directory ||
                    !(static_cast<double>(child.totalAlloc) >= dominantShare * static_cast<double>(node.totalAlloc)))
                    break;
                // A child as large as its parent leaves nothing beside it, so the second query is
                // saved. This must run before `node` is replaced below.
                if (child.totalAlloc < node.totalAlloc) {
                    for (Item& other : sizedChildren(node, source, innerLimit))
                        if (other.id != child.id) beside.push_back(std::move(other));
                }
                label += "/" + child.name;
                node = std::move(child);
            }
            const std::vector<Item> innerItems =
                beside.empty() ? items(node, source, innerLimit) : chainItems(*item.entry, node, std::move(beside), source);
            const std::vector<QRectF> innerRects = layout(innerItems, innerRect);
            for (size_t j = 0; j < innerItems.size(); ++j) {
                const QRectF& ir = innerRects[j];
                if (ir.width() < 2 || ir.height() < 2) continue;
                inner.push_back(TreemapCell{innerItems[j].id, innerItems[j].entry, ir, 1, innerItems[j].label,
                                            innerItems[j].bytes, false});
            }
            // Depends on the items, not on the cells kept: it stays true even if every inner
            // rectangle was too small to keep.
            hasInner = !innerItems.empty();
        }
        cells.push_back(TreemapCell{item.id, item.entry, r, 0, std::move(label), item.bytes, hasInner});
    }
    // Inner cells go last so that drawing forward puts them over their folders and hit testing
    // backward finds them first.
    cells.insert(cells.end(), std::make_move_iterator(inner.begin()), std::make_move_iterator(inner.end()));
    return cells;
}

/*
 * Holds the sort choice and returns the rows as a sorted copy. The sort permutes indices instead
 * of rows, so entries are copied once, at the end, and `children` stays untouched. Each key is
 * sorted ascending first; direction is applied afterwards in one place.
 */
#include "Explorer/SortState.h"

#include <QCollator>
#include <QString>

#include <algorithm>
#include <numeric>

// From the default, size descending, pressing size gives size ascending; pressing name then gives
// name ascending, and modified after that starts descending.
void SortState::press(SortKey pressed) {
    if (pressed == key) {
        ascending = !ascending;
        return;
    }
    key = pressed;
    ascending = pressed == SortKey::name;
}

std::vector<EntryInfo> SortState::sorted(const std::vector<EntryInfo>& children) const {
    std::vector<size_t> order(children.size());
    std::iota(order.begin(), order.end(), size_t{0});
    switch (key) {
    case SortKey::name: {
        QCollator collator;
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        // The C locale's collation compares code points and ignores the case setting: fold case first.
        const bool fold = collator.locale().language() == QLocale::C;
        // One collation key per row, made once instead of at each comparison. Keys stay at the
        // row's original position, which is what `order` holds.
        std::vector<QCollatorSortKey> keys;
        keys.reserve(children.size());
        for (const EntryInfo& e : children) {
            QString name = QString::fromUtf8(e.name.data(), static_cast<qsizetype>(e.name.size()));
            keys.push_back(collator.sortKey(fold ? name.toCaseFolded() : name));
        }
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return keys[a].compare(keys[b]) < 0; });
        break;
    }
    case SortKey::size:
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t a, size_t b) { return children[a].totalAlloc < children[b].totalAlloc; });
        break;
    case SortKey::items:
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t a, size_t b) { return children[a].fileCount < children[b].fileCount; });
        break;
    case SortKey::modified:
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t a, size_t b) { return children[a].mtime < children[b].mtime; });
        break;
    }
    // Sizes 5, 5, 9 for rows a, b, c sort to a, b, c and reverse to c, b, a.
    if (!ascending) std::reverse(order.begin(), order.end());
    std::vector<EntryInfo> out;
    out.reserve(children.size());
    for (size_t i : order) out.push_back(children[i]);
    return out;
}

#pragma once
#include <QSizeF>

#include <cstdint>
#include <optional>

// The identity of one treemap layout: the drawing area in whole points (truncated toward zero), the folder
// shown, the index's generation and its data version. The pane rebuilds exactly when the key changes.
struct TreemapLayoutKey {
    int w = 0;
    int h = 0;
    std::optional<int64_t> id;
    int64_t gen = 0;
    int64_t data = 0;

    static TreemapLayoutKey make(QSizeF size, std::optional<int64_t> current, int64_t generation,
                                 int64_t dataVersion) {
        return TreemapLayoutKey{static_cast<int>(size.width()), static_cast<int>(size.height()), current,
                                generation, dataVersion};
    }

    bool operator==(const TreemapLayoutKey&) const = default;
};

#include "Model/LinuxWords.h"

#include <array>

namespace {

constexpr std::array<LinuxWords::Row, 5> rows = {{
    {"Macintosh HD", "Computer"},
    {"Scan my Mac", "Scan my computer"},
    {"Show in Finder", "Show in Folder"},
    {"Empty Entire macOS Trash...", "Empty Entire Trash..."},
    {"Full Disk Access", "File access"},
}};

} // namespace

std::string_view LinuxWords::forText(std::string_view designed) {
    for (const auto& row : rows)
        if (row.designed == designed) return row.shown;
    return designed;
}

std::span<const LinuxWords::Row> LinuxWords::table() { return rows; }

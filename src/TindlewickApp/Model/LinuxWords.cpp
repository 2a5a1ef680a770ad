#include "Model/LinuxWords.h"

#include <array>

namespace {

constexpr std::array<LinuxWords::Row, 6> rows = {{
    {"Macintosh HD", "Computer"},
    {"Scan my Mac", "Scan my computer"},
    {"Show in Finder", "Show in Folder"},
    {"Empty Entire macOS Trash...", "Empty Entire Trash..."},
    {"Full Disk Access", "File access"},
    // A mount point is entered by no scan here, so its bytes are counted nowhere.
    {"Another volume is mounted here (a disk image, say). Its bytes are already counted where the image file lives.",
     "Another file system is mounted here. Its bytes are not counted in this scan."},
}};

} // namespace

std::string_view LinuxWords::forText(std::string_view designed) {
    for (const auto& row : rows)
        if (row.designed == designed) return row.shown;
    return designed;
}

std::span<const LinuxWords::Row> LinuxWords::table() { return rows; }

#include "Model/LinuxWords.h"

#include <array>

namespace {

constexpr std::array<LinuxWords::Row, 16> rows = {{
    {"Macintosh HD", "Computer"},
    {"Scan my Mac", "Scan my computer"},
    {"Show in Finder", "Show in Folder"},
    {"Empty Entire macOS Trash...", "Empty Entire Trash..."},
    {"Full Disk Access", "File access"},
    {"your Mac", "your computer"},
    {"this Mac", "this computer"},
    {"in macOS Trash.", "in Trash."},
    {"Empty entire macOS Trash", "Empty entire Trash"},
    {"Open Trash in Finder", "Open Trash in File Manager"},
    // File access can be limited only inside a sandbox, where the home folder is what goes missing.
    {"Full Disk Access is off", "File access is limited"},
    {"Mail, Photos, iCloud and device backups", "your home folder"},
    // A mount point is entered by no scan here, so its bytes are counted nowhere.
    {"Another volume is mounted here (a disk image, say). Its bytes are already counted where the image file lives.",
     "Another file system is mounted here. Its bytes are not counted in this scan."},
    {"Full Disk Access shows the hidden folders", "File access shows the hidden folders"},
    // Nothing here grants more access to the Trash: the file manager is the other way to empty it.
    {". Full Disk Access lets Tindlewick empty its own items, or empty the Trash in Finder.",
     ". You can empty the Trash in your file manager instead."},
    // Emptying the Trash is our own code here, and it can fail part-way.
    {"Couldn't empty the Trash: ", "Couldn't empty the Trash: "},
}};

} // namespace

std::string_view LinuxWords::forText(std::string_view designed) {
    for (const auto& row : rows)
        if (row.designed == designed) return row.shown;
    return designed;
}

std::span<const LinuxWords::Row> LinuxWords::table() { return rows; }

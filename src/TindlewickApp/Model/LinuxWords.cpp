#include "Model/LinuxWords.h"

#include <array>

namespace {

constexpr std::array<LinuxWords::Row, 37> rows = {{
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
    // One folder where the design lists several: the sentence reads in the singular.
    {"Full Disk Access is off, so Mail, Photos, iCloud and device backups are missing from these results.",
     "File access is limited, so your home folder is missing from these results."},
    // A mount point is entered by no scan here, so its bytes are counted nowhere.
    {"Another volume is mounted here (a disk image, say). Its bytes are already counted where the image file lives.",
     "Another file system is mounted here. Its bytes are not counted in this scan."},
    {"Full Disk Access shows the hidden folders", "File access shows the hidden folders"},
    // Nothing here grants more access to the Trash: the file manager is the other way to empty it.
    {". Full Disk Access lets Tindlewick empty its own items, or empty the Trash in Finder.",
     ". You can empty the Trash in your file manager instead."},
    // Emptying the Trash is our own code here, and it can fail part-way.
    {"Couldn't empty the Trash: ", "Couldn't empty the Trash: "},
    // There is no "Library" folder in a Linux home.
    {"Looks for identical files in your own folders, skipping Library, hidden folders and apps. It reads file "
     "contents, so it can take a minute.",
     "Looks for identical files in your own folders, skipping hidden folders and apps. It reads file contents, so "
     "it can take a minute."},
    // The home screen, its sheets and the settings: a Linux disk is no APFS container.
    {"Press anywhere on your Mac", "Press anywhere on your computer"},
    {"All files go to the macOS Trash first with built-in Instant Undo.",
     "All files go to the Trash first with built-in Instant Undo."},
    {"Option", "Alt"},
    {"Gave Tindlewick Full Disk Access.", "Gave Tindlewick file access."},
    {"Full Disk Access: the helper hasn't reported yet.", "File access: the helper hasn't reported yet."},
    {"macOS's own numbers for each part of the disk, next to what Tindlewick could read.",
     "The system's own numbers for each part of the disk, next to what Tindlewick could read."},
    {"This breakdown needs a scan of the whole startup disk on an APFS Mac.",
     "This breakdown needs a scan of the whole startup disk."},
    {"Every file it could read on the system and data volumes, with shared and linked copies counted once.",
     "Every file it could read on the system and data volumes, with hard-linked copies counted once."},
    {"Tindlewick counted more than macOS says these volumes hold. That shouldn't happen. Blocks shared between files "
     "may be counted twice somewhere. Treat the totals as an upper bound.",
     "Tindlewick counted more than the system says these volumes hold. That shouldn't happen. Blocks shared between "
     "files may be counted twice somewhere. Treat the totals as an upper bound."},
    {", so this much was not counted. It can't be pinned to one cause, because macOS doesn't report snapshot sizes. "
     "The likely sources are:",
     ", so this much was not counted. It can't be pinned to one cause, because the system doesn't report snapshot "
     "sizes. The likely sources are:"},
    {"Full Disk Access is off. Granting it and rescanning is the one step that will shrink this.",
     "File access is limited. Granting it and rescanning is the one step that will shrink this."},
    {"macOS's hidden volumes", "Other parts of this disk"},
    {"startup files for macOS and updates", "startup files for the system and updates"},
    {"the system you boot into to reinstall macOS", "the system you boot into to reinstall the system"},
    {"swap and sleep image, macOS's extra memory", "swap and sleep image, the system's extra memory"},
    {"staging area for macOS updates", "staging area for the system's updates"},
    {" is counted as used but macOS clears it automatically when it needs room. Finder includes it as available.",
     " is counted as used but the system clears it automatically when it needs room. The file manager includes it "
     "as available."},
    {"Frozen copies of the disk that keep older versions of changed files. macOS does not report how big they are, "
     "and it thins its own automatically.",
     "Frozen copies of the disk that keep older versions of changed files. The system does not report how big they "
     "are, and it thins its own automatically."},
    {"Created by a macOS update. Can't be removed from here.", "Created by a system update. Can't be removed from here."},
}};

} // namespace

std::string_view LinuxWords::forText(std::string_view designed) {
    for (const auto& row : rows)
        if (row.designed == designed) return row.shown;
    return designed;
}

std::span<const LinuxWords::Row> LinuxWords::table() { return rows; }

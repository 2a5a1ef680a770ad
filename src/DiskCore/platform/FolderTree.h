#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// Looks through everything below an open folder before it is removed as a whole, so that a removal can be
// refused before any of it goes. Every folder is entered through a descriptor opened here from its parent,
// never following a link and never entering another file system mounted inside (bind mounts included:
// SafeFolder tells a mount point by its mount, not by its device).
class FolderTree {
public:
    struct Look {
        std::optional<std::string> mountPoint; // the first mount point met; the look stopped there
        std::optional<std::string> unreadable; // the first folder that could not be opened or listed in full
        int unreadableError = 0;               // its error number
        bool stopped = false;                  // the visitor stopped the look
        // Nothing below was left unseen and nothing stopped the look.
        bool whole() const { return !mountPoint && !unreadable && !stopped; }
    };
    // Called with each entry's path (the folder's `path` + "/" + the names on the way) and whether it is a
    // folder; answering false stops the look.
    using Visitor = std::function<bool(const std::string& path, bool isFolder)>;

    // Visits everything below `folder`, whose path is `path`, parents before their contents. A folder that
    // cannot be opened or listed is noted (the first one) and passed over; the look goes on.
    static Look look(int folder, const std::string& path, const Visitor& visit);

    // What a folder holds now: the allocated bytes of its files (hard links once) and the latest change
    // of any folder in it, itself included (seconds since 1970). Entered as look() enters it.
    struct Measure {
        std::uint64_t bytes = 0;
        double latestFolderChange = 0;
    };
    static Measure measure(int folder);
};

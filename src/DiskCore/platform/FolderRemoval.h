#pragma once
#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// Deletes everything inside an open folder, one entry at a time, through descriptors opened here: never
// following a link, never entering another file system (bind mounts included), and showing each entry to
// a gate right before it goes, so a decision about an entry is taken when the deletion meets it and not
// earlier. A refused entry stops the deletion there: it and everything not yet deleted stay.
//
// A folder of ours that its owner may not read or write (read-only module caches) is opened up for its
// owner only through a descriptor of that very folder (opened without following a link and checked to be
// the folder that was looked at), never by name: a link swapped in meanwhile never passes a mode on.
class FolderRemoval {
public:
    // Called with each entry's path (the folder's path + "/" + the names on the way) and whether it is a
    // folder, right before it is deleted (a folder before its contents); false keeps it and stops.
    using Gate = std::function<bool(const std::string& path, bool isFolder)>;

    struct Result {
        int firstError = 0;                    // the first failure (0: none); the deletion went on past it
        std::optional<std::string> refusedAt;  // the entry the gate refused; the deletion stopped there
        std::uint64_t entries = 0;             // entries deleted (folders included)
        std::uint64_t bytes = 0;               // allocated bytes of the files deleted (hard links once)
        bool complete() const { return firstError == 0 && !refusedAt; }
    };

    // Everything inside `folder`, whose path is `path` (the gate's paths start with it); `folder` stays.
    static Result removeContents(int folder, const std::string& path, const Gate& gate = {});

    // Gives the folder `name` of `parent`, which was seen as `seen` (fstatat, not followed), read, write and
    // search permission for its owner when it is a folder of the caller's. True when its mode now allows it.
    static bool openUpForOwner(int parent, const std::string& name, const struct stat& seen);
};

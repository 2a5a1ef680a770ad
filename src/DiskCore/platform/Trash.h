#pragma once
#include "platform/FolderRemoval.h"
#include "util/ActionResult.h"

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The user's Trash as the freedesktop.org Trash specification lays it out: the home Trash
// $XDG_DATA_HOME/Trash and, on other file systems, $topdir/.Trash/$uid (when .Trash is a real sticky
// folder) or $topdir/.Trash-$uid. A Trash folder holds "files" (the trashed items) and "info" (one
// NAME.trashinfo per item, naming where it came from and when it was trashed).
//
// Our own implementation rather than a library's path-based one: every operation acts relative to
// folders opened here without following any link, so nothing swapped in on the way can redirect a move
// or a deletion.
class Trash {
public:
    struct MoveResult {
        bool ok = false;
        std::string trashedTo;              // ok: the item's full path inside the Trash
        std::optional<std::uint64_t> inode; // ok: its inode number there (a rename keeps it): the one the
                                            // look right before the move found
        double deletedAt = 0;               // ok: the DeletionDate written, in whole seconds since 1970
        std::string error;                  // not ok: the system's message
        int errorNumber = 0;                // not ok: the error number, when there is one
    };

    // What an item's .trashinfo says.
    struct Info {
        std::vector<std::string> origins;  // the original location, percent-decoded and as written
        std::optional<std::string> key;    // our own key (keyName), in the .trashinfo files this program writes
        std::vector<double> deletedAt;     // DeletionDate (local time) in seconds since 1970: one reading per
                                           // daylight-saving state, so an hour that occurs twice still agrees
        // True when the DeletionDate is at most `tolerance` seconds from `date`.
        bool deletedNear(double date, double tolerance) const;
    };

    enum class RestoreStatus { done, occupied, refused, failed };
    struct RestoreResult {
        RestoreStatus status = RestoreStatus::failed;
        std::string error; // failed: the system's message; refused: the reason (throughLink, folderGone)
    };

    // Why a folder (or what it holds) is not deleted: another file system is mounted there.
    static constexpr std::string_view holdsMount = "Holds another file system mounted inside it.";
    // Why an item is not put back: the way to its folder passes through a link, or the folder is gone
    // (or is now something else).
    static constexpr std::string_view throughLink = "The path passes through a symbolic link.";
    static constexpr std::string_view folderGone = "The folder it was in no longer exists.";

    struct EmptyResult {
        std::int64_t removed = 0;        // top-level items deleted from the Trash folders
        std::uint64_t bytes = 0;         // their allocated size
        std::vector<std::string> failed; // "path: message", one per item that was not deleted
    };

    // The key of our own in the .trashinfo files this program writes: it ties an item in the Trash to the
    // audit record of the move, beyond its path, inode number and date, which others can repeat.
    static constexpr std::string_view keyName = "X-Tindlewick-Key";

    // Moves the item `name` of the open folder `parent` to the Trash of its file system (a rename, never a
    // copy, so its inode stays) and tells where it went. `path` is the item's full path, which the
    // .trashinfo records, with `key` (when not empty) under keyName. The .trashinfo is made first (a
    // unique name, created exclusively); a failed move removes it again. A link is moved as a link, a
    // dangling one too. Paths that are not valid UTF-8 are refused.
    static MoveResult moveToTrash(int parent, const std::string& name, const std::string& path,
                                  std::string_view key = {});

    // The home Trash (with its "files" and "info" folders) opened at the first move into it and kept
    // open for the moves that follow: a run of many moves opens it once. Keep one for a short stretch of
    // moves only (a cleanup keeps one per group of items): a Trash folder moved away meanwhile would
    // still be the one moved into.
    class KeptPlaces {
    public:
        KeptPlaces();
        ~KeptPlaces();
        KeptPlaces(const KeptPlaces&) = delete;
        KeptPlaces& operator=(const KeptPlaces&) = delete;

    private:
        friend class Trash;
        struct Held;
        std::unique_ptr<Held> held_;
    };
    // moveToTrash through the places kept in `kept`.
    static MoveResult moveToTrash(int parent, const std::string& name, const std::string& path, std::string_view key,
                                  KeptPlaces& kept);
    // The same for an item the caller looked at through `parent` right before (fstatat, not followed) and
    // found as `seen`: its device picks the Trash (a move across file systems still fails as such), and
    // its inode is the one the answer names. Nothing of the item is looked at again here: the rename
    // moves what the name holds at that moment, so the caller's look is the last before the move.
    static MoveResult moveToTrash(int parent, const std::string& name, const std::string& path, std::string_view key,
                                  KeptPlaces& kept, const struct stat& seen);
    // The same for a path whose parent folder is opened here (no link on the way).
    static MoveResult moveToTrash(const std::string& path);

    // The name of the n-th try (from 1) for an item called `name` in a Trash folder: the name itself, then
    // "stem.N.ext"; shortened at character boundaries (an extension to at most half) so that
    // NAME.trashinfo still fits a file name. Never empty for a plain name, never holds a NUL.
    static std::string placeName(const std::string& name, int n);

    // The structural test: an absolute path without "." or ".." parts whose parent is the "files" folder
    // of the home Trash, or of a ".Trash-<uid>" / ".Trash/<uid>" folder of this user directly at the top
    // of a mounted file system (one of `mountPoints`). No file is examined.
    static bool isInsideTrash(const std::string& path, const std::vector<std::string>& mountPoints);
    // The same over the mount table.
    static bool isInsideTrash(const std::string& path);
    // The mount points of the mount table (pseudo file systems left out).
    static std::vector<std::string> mountPoints();

    // The .trashinfo file that belongs to an item path ("<trash>/files/NAME" -> "<trash>/info/NAME.trashinfo");
    // none when the item's parent is not a folder named "files".
    static std::optional<std::string> infoFileFor(const std::string& trashedTo);

    // The original location that the item's .trashinfo names (percent-encoded or plain; a relative
    // location is taken from the Trash's top folder); none when there is no readable information file.
    static std::optional<std::string> originalPath(const std::string& trashedTo);

    // Every reading of the original location in the item's .trashinfo: as percent-decoded (when that
    // differs) and as written, since some writers leave the location unencoded. Empty without a file.
    static std::vector<std::string> originalPathReadings(const std::string& trashedTo);

    // True when the item's .trashinfo exists and names `original`.
    static bool infoNames(const std::string& trashedTo, const std::string& original);
    // Everything the item's .trashinfo says; empty without a readable file.
    static Info info(const std::string& trashedTo);

    // Reads the information files of many items in a row, as info() does, turning each distinct
    // DeletionDate text into times only once (the items of one cleanup share a handful of dates, and the
    // local-time conversion costs more than reading the file). Keep one only for a run of reads: a change
    // of the time zone meanwhile is not noticed.
    class InfoReader {
    public:
        // `file`, when given, gets the information file's state as it was opened (none when it was not).
        Info read(const std::string& trashedTo, std::optional<struct stat>* file = nullptr);

    private:
        std::vector<std::pair<std::string, std::vector<double>>> dates_; // the latest few, newest last
    };

    // Moves a trashed item back to `original` without ever replacing anything there (a dangling link
    // counts as something), into its parent folder opened with no link on the way; removes its .trashinfo
    // afterwards. A parent reached through a link, missing, or not a folder refuses the restore (never a
    // restore elsewhere, never folders made on the way). The caller checks isInsideTrash first.
    static RestoreResult restore(const std::string& trashedTo, const std::string& original);

    // The Trash folders (with "files" and "info") and the folders items go back into, each opened at the
    // first restore that needs it and kept open for the restores that follow, so a run of many items
    // opens each once. A folder is kept only once opened the safe way (no link, no mount on the way); the
    // check that the name is free and the move itself still happen at each item. Keep one for a short
    // stretch of restores only (an undo keeps one per chunk of items): a folder moved away meanwhile would
    // still be the one moved into.
    class KeptFolders {
    public:
        KeptFolders();
        ~KeptFolders();
        KeptFolders(const KeptFolders&) = delete;
        KeptFolders& operator=(const KeptFolders&) = delete;

    private:
        friend class Trash;
        struct Held;
        std::unique_ptr<Held> held_;
    };
    // restore through the folders kept in `kept`.
    static RestoreResult restore(const std::string& trashedTo, const std::string& original, KeptFolders& kept);

    // Deletes a trashed item for good (a folder with everything below it; links are removed, never
    // followed, mounts never entered) and its .trashinfo. A folder's .trashinfo goes before its contents,
    // once nothing refuses it whole, so a purge cut short never leaves a half folder that seems whole.
    // On failure, the system's message or holdsMount; `started` (when given) tells whether any
    // of it went. The caller checks isInsideTrash first.
    static ActionResult purge(const std::string& trashedTo, bool* started = nullptr);

    // Deletes the item `name` of the open folder `parent` and everything below it without following any
    // link and without entering a mount (bind mounts included). A folder that is a mount point or holds
    // one is refused whole (holdsMount) after a look through it, which `lookedThrough` skips when the
    // caller has just looked (FolderTree); deleting still never enters a mount. On failure, the system's
    // message for the first failure.
    static ActionResult deleteAt(int parent, const std::string& name, bool lookedThrough = false);
    // The same for an item whose status the caller has just read (fstatat, not followed): a file goes with
    // one unlink.
    static ActionResult deleteSeen(int parent, const std::string& name, const struct stat& seen,
                                                  bool lookedThrough = false);
    // The same with each entry inside a folder shown to `gate` right before it goes (its path starts with
    // `path`, the item's own): a refused entry stops the deletion, keeping it and all that is left
    // (no error; `done.refusedAt` names it). `done` tells what went, the item itself included.
    static ActionResult deleteSeen(int parent, const std::string& name, const struct stat& seen,
                                                  bool lookedThrough, const std::string& path,
                                                  const FolderRemoval::Gate& gate, FolderRemoval::Result& done);

    // The home Trash folder ($XDG_DATA_HOME/Trash).
    static std::string homeTrash();
    // The home Trash and every mounted file system's Trash folder of this user that exists.
    static std::vector<std::string> userTrashFolders();

    // Allocated bytes of everything in the "files" folders of the given Trash folders (hard links
    // counted once, links not followed).
    static std::uint64_t sizeOf(const std::vector<std::string>& trashFolders);
    static std::uint64_t size() { return sizeOf(userTrashFolders()); }

    // Deletes everything in the "files" and "info" folders of the given Trash folders (and the size
    // cache "directorysizes"); a folder that is not a Trash (over `mountPoints`) is left alone. The
    // caller asks the user first.
    static EmptyResult emptyAll(const std::vector<std::string>& trashFolders, const std::vector<std::string>& mountPoints);
    // Every Trash folder of this user.
    static EmptyResult emptyAll() { return emptyAll(userTrashFolders(), mountPoints()); }
};

#pragma once
#include "audit/AuditRecord.h"
#include "platform/Trash.h"
#include "util/StringViewHash.h"
#include "util/UniqueFd.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unordered_set>
#include <vector>

// What the Trash holds of the items the audit log moved there. Two process-wide caches keep a look cheap
// for a long history: the names of each Trash "files" folder, listed again only when the folder changed,
// and the .trashinfo readings of each "info" folder, read again only when they may have changed. Both are
// bounded and shared by every thread, each behind its own lock; nothing in them outlives the state of the
// file or folder it was read at.
class TrashListing {
public:
    using Names = std::unordered_set<std::string, StringViewHash, std::equal_to<>>;

    // The names in the Trash "files" folder `folder`: none when it is not a folder, null when it cannot be
    // listed (then every item there is examined alone).
    static std::shared_ptr<const Names> namesIn(const std::string& folder);

    // One look at items in `folders` (Trash "files" folders; "" is the current folder), which must outlive
    // it: each folder and its "info" folder are opened once, when the first item there is asked about.
    explicit TrashListing(const std::vector<std::string>& folders);

    // True when the item the clean record `r` moved to `name` in folders[folder] is still there: something
    // there with the recorded inode, whose .trashinfo is the one the record's move wrote (inode numbers are
    // reused, so the Trash's own record of the item must name the same original).
    bool holds(const AuditRecord& r, std::size_t folder, std::string_view name);

private:
    // A Trash folder's "info" folder, opened once for the items of one look.
    struct InfoFolder {
        UniqueFd fd;
        std::optional<struct stat> settledState; // its state when settled
    };
    static InfoFolder openInfoFolder(const std::string& filesFolder);
    static bool infoNamesRemembered(const AuditRecord& r, std::string_view name, const std::string& filesFolder,
                                    const InfoFolder& info, Trash::InfoReader& reader);

    const std::vector<std::string>& folders_;
    Trash::InfoReader reader_;
    std::vector<UniqueFd> folderFds_;
    std::vector<InfoFolder> infoFolders_;
    std::vector<bool> opened_;
};

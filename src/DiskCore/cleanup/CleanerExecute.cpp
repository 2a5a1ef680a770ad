// Carrying out a plan (a CleanupRun), what the removal of one target asks of the disk, and purging and
// restoring what went to the Trash.
#include "cleanup/Cleaner.h"
#include "cleanup/CleanupRun.h"
#include "cleanup/RefusalTexts.h"

#include "platform/FolderRemoval.h"
#include "platform/FolderTree.h"
#include "platform/SafeFolder.h"
#include "platform/Trash.h"
#include "scan/SubtreeMeasure.h"
#include "util/Log.h"
#include "util/AsciiText.h"
#include "util/PathText.h"
#include "util/SaturatingAdd.h"
#include "util/UniqueFd.h"
#include "util/UtcDate.h"
#include "util/Utf8Text.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <set>
#include <unordered_set>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using refusal_texts::kGone;
using refusal_texts::kNotText;
using refusal_texts::kThroughLink;

std::string cantLookInside(const std::string& path) {
    return "Couldn't look inside " + path + ", so Tindlewick can't tell whether it holds protected items.";
}

std::atomic<bool> stopAsked{false};
static_assert(std::atomic<bool>::is_always_lock_free, "requestStop is called from signal handlers");

} // namespace

void Cleaner::requestStop(bool stop) { stopAsked.store(stop); }
bool Cleaner::stopRequested() { return stopAsked.load(); }

CleanupReport Cleaner::execute(const CleanupPlan& plan, RemovalMode mode, bool dryRun) const {
    return CleanupRun(*this, plan, mode, dryRun).run();
}

UniqueFd Cleaner::reopened(const std::string& path, const SafeFolder::Identity& checked, std::string& refusal) {
    int error = 0;
    UniqueFd folder = SafeFolder::open(path, &error);
    if (!folder) {
        if (error == ENOENT) refusal = kGone;
        else if (error == ELOOP || error == ENOTDIR || error == EXDEV) refusal = kThroughLink;
        else refusal = std::strerror(error);
    } else if (SafeFolder::identity(folder.get()) != checked) {
        refusal = std::string(Cleaner::movedSinceCheck);
        folder = UniqueFd();
    }
    return folder;
}

std::vector<RemovalTarget> Cleaner::targetsOf(const PlannedItem& item, const Seen& seen,
                                              std::vector<CleanupOutcome>& refused, bool& onlyKeptData) const {
    auto skip = [&](const std::string& text) {
        refused.push_back(CleanupOutcome::skipped(item.path, 0, "none", text));
        return std::vector<RemovalTarget>{};
    };
    const std::string name(PathText::nameOf(item.path));
    // The item is looked at through the folder the check opened (or, where it could not, the folder opened
    // again by its path and found to be the one the check saw): it must be the file the index and the
    // check knew. Whether the path still leads to that folder is asked again right before the folder's
    // first removal (see CleanupRun); every removal acts through this descriptor.
    // (The check looked at the item through this very descriptor a moment ago: what it saw stands.)
    std::shared_ptr<UniqueFd> parent = seen.parentFd;
    SafeFolder::Identity current = seen.item;
    mode_t mode = seen.mode;
    if (!parent) {
        std::string refusal;
        parent = std::make_shared<UniqueFd>(reopened(std::string(PathText::parentOf(item.path)), seen.parent, refusal));
        if (!*parent) return skip(refusal);
        struct stat status;
        if (::fstatat(parent->get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
            return skip(errno == ENOENT ? kGone : std::strerror(errno));
        current = {status.st_dev, status.st_ino};
        mode = status.st_mode;
    }
    if (current != seen.item || (item.entry.inode != 0 && current.inode != item.entry.inode))
        return skip(std::string(movedSinceCheck));

    const bool isFolder = S_ISDIR(mode);
    std::shared_ptr<UniqueFd> folder;
    if (isFolder) {
        folder = std::make_shared<UniqueFd>(SafeFolder::openChild(parent->get(), name));
        if (!*folder || SafeFolder::identity(folder->get()) != seen.item) return skip(std::string(movedSinceCheck));
    }

    std::vector<RemovalTarget> targets;
    const bool safe = item.classification.tier == SafetyTier::safe;
    const bool aroundKeptData = safe && folder && (item.contentsOnly || holdsKeptData(folder->get(), item.path));
    // A folder removed in pieces is refused whole, before any piece goes, for what would refuse it if it
    // went at once.
    if (folder && (aroundKeptData || item.contentsOnly))
        if (auto refusal = refusalAround(folder->get(), item)) return skip(*refusal);
    if (aroundKeptData) {
        const auto names = SafeFolder::names(folder->get());
        for (const auto& child : names) cleanableTargets(folder, child, item.path + "/" + child, 0, targets);
        onlyKeptData = targets.empty() && !names.empty();
    } else if (item.contentsOnly) {
        if (!folder) return skip(std::string(movedSinceCheck));
        for (const auto& child : SafeFolder::names(folder->get())) {
            const std::string path = item.path + "/" + child;
            targets.push_back({folder, child, path, pieceBytes(folder->get(), child, path),
                               SafeFolder::identityAt(folder->get(), child), std::nullopt});
        }
    } else {
        targets.push_back({parent, name, item.path, item.bytes, current, item.entry.id});
    }
    return targets;
}

std::string Cleaner::partlyRemoved(std::uint64_t entries, const std::string& why) {
    return std::string(AuditRecord::partlyRemovedPrefix) + std::to_string(entries) +
           (entries == 1 ? " item went before it stopped. " : " items went before it stopped. ") + why;
}

TargetRemoval Cleaner::remove(const RemovalTarget& target, RemovalMode mode, bool dryRun, const std::string& key,
                              Trash::KeptPlaces& places, FolderAccesses& folders) const {
    TargetRemoval removal;
    const std::string& path = target.path;
    if (!Utf8Text::isValid(path)) {
        removal.outcome = CleanupOutcome::skipped(path, 0, "none", kNotText);
        return removal;
    }
    if (classifier_->classify(path, std::nullopt, UtcDate::now()).tier == SafetyTier::protected_) {
        removal.outcome = CleanupOutcome::skipped(path, 0, "none", "Protected");
        return removal;
    }
    const std::string method = mode == RemovalMode::trash ? "trash" : "delete";
    if (dryRun) {
        removal.outcome = CleanupOutcome::skipped(path, target.bytes, method, "Dry run");
        return removal;
    }
    if (beforeRemoving_) beforeRemoving_(path);

    const int parent = target.parent->get();
    struct stat status;
    if (::fstatat(parent, target.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        removal.outcome = CleanupOutcome::failed(path, method, std::strerror(errno));
        return removal;
    }
    if (target.expected && SafeFolder::Identity{status.st_dev, status.st_ino} != *target.expected) {
        removal.outcome = CleanupOutcome::skipped(path, 0, "none", std::string(movedSinceCheck));
        return removal;
    }

    if (S_ISDIR(status.st_mode))
        if (auto refusal = refusalInside(parent, target.name, path)) {
            removal.outcome = CleanupOutcome::skipped(path, 0, "none", *refusal);
            return removal;
        }
    if (mode == RemovalMode::permanent)
        if (int denied = deniedLikeAMove(parent, target.name, status, folders)) {
            removal.outcome = CleanupOutcome::failed(path, method, std::strerror(denied));
            return removal;
        }

    CleanupOutcome& o = removal.outcome;
    o.path = path;
    o.method = method;
    if (mode == RemovalMode::trash) {
        Trash::MoveResult moved = Trash::moveToTrash(parent, target.name, path, key, places, status);
        if (!moved.ok) {
            o = CleanupOutcome::failed(path, method, moved.error);
            return removal;
        }
        o.trashedTo = moved.trashedTo;
        removal.trashedInode = moved.inode;
        removal.trashedAt = moved.deletedAt;
    } else {
        // The look above saw the folder a moment ago; each entry is classified again as the deletion meets
        // it, through the folder it is deleted from, so a protected item that came since stops the deletion
        // there. A deletion stopped or failed part way records what went.
        const double now = UtcDate::now();
        FolderRemoval::Result done;
        const ActionResult deleted = Trash::deleteSeen(parent, target.name, status, true, path,
                                               [&](const std::string& below, bool) {
                                                   return classifier_->classify(below, std::nullopt, now).tier !=
                                                          SafetyTier::protected_;
                                               },
                                               done);
        if (!deleted.ok() || done.refusedAt) {
            const std::string why =
                done.refusedAt ? std::string(holdsProtectedPrefix) + *done.refusedAt + "." : deleted.reason();
            if (done.entries == 0) {
                o = done.refusedAt ? CleanupOutcome::skipped(path, 0, "none", why) : CleanupOutcome::failed(path, method, why);
            } else {
                o = CleanupOutcome::failed(path, method, partlyRemoved(done.entries, why));
                o.bytes = done.bytes;
            }
            return removal;
        }
    }
    o.bytes = target.bytes;
    o.status = CleanupOutcome::Status::done();
    return removal;
}

std::optional<std::string> Cleaner::refusalInside(int parent, const std::string& name, const std::string& path) const {
    struct stat st;
    if (::fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
    int error = 0;
    UniqueFd folder = SafeFolder::openChild(parent, name, &error);
    if (!folder && error == EXDEV) return std::string(Trash::holdsMount);
    if (!folder || SafeFolder::identity(folder.get()) != SafeFolder::Identity{st.st_dev, st.st_ino})
        return cantLookInside(path);
    // What the folder holds now, not what the scan saw: whatever came since, or was out of the scan's
    // reach, is classified by the same rules (globs included) before any of it goes.
    const double now = UtcDate::now();
    std::optional<std::string> protectedItem;
    FolderTree::Look look = FolderTree::look(folder.get(), path, [&](const std::string& below, bool) {
        if (classifier_->classify(below, std::nullopt, now).tier != SafetyTier::protected_) return true;
        protectedItem = below;
        return false;
    });
    if (look.mountPoint) return std::string(Trash::holdsMount);
    if (protectedItem) return std::string(holdsProtectedPrefix) + *protectedItem + ".";
    if (look.unreadable) return cantLookInside(*look.unreadable);
    return std::nullopt;
}

std::optional<std::string> Cleaner::refusalAround(int folder, const PlannedItem& item) const {
    // Protected items the removal keeps are no reason to refuse: a direct child of a folder cleaned by
    // contents (skipped as a target of its own) and, in a safe folder, data kept inside (cleaned around);
    // nor is what lies below them. A part that can't be read is left in place by the pieces, so it is no
    // reason either.
    const bool safe = item.classification.tier == SafetyTier::safe;
    const double now = UtcDate::now();
    std::vector<std::string> kept;
    std::optional<std::string> protectedItem;
    FolderTree::Look look = FolderTree::look(folder, item.path, [&](const std::string& below, bool) {
        for (const auto& k : kept)
            if (PathText::isBelow(below, k)) return true;
        Classification c = classifier_->classify(below, std::nullopt, now);
        if (c.tier != SafetyTier::protected_) return true;
        if ((item.contentsOnly && PathText::parentOf(below) == item.path) || (safe && c.rule && c.rule->keepInside)) {
            kept.push_back(below);
            return true;
        }
        protectedItem = below;
        return false;
    });
    if (look.mountPoint) return std::string(Trash::holdsMount);
    if (protectedItem) return std::string(holdsProtectedPrefix) + *protectedItem + ".";
    return std::nullopt;
}

int Cleaner::deniedLikeAMove(int parent, const std::string& name, const struct stat& st, FolderAccesses& folders) {
    // Deleting needs only the parent's permission, and deleting a folder's contents can be allowed by
    // making it writable; a move needs the parent writable, a folder itself writable (its ".." changes) and,
    // in a sticky folder, the item or the folder to be ours. Deleting asks the same, so an item that can't
    // go to the Trash is not deleted for good either, not even in part. (What the parent allows is read
    // once per group: the kernel asks the same of the parent again at every removal.)
    auto known = folders.find(parent);
    if (known == folders.end()) {
        FolderAccess access;
        access.me = ::geteuid();
        struct stat holder;
        if (::faccessat(parent, ".", W_OK | X_OK, AT_EACCESS) != 0) access.denied = errno;
        else if (::fstat(parent, &holder) != 0) access.denied = errno;
        else {
            access.mode = holder.st_mode;
            access.owner = holder.st_uid;
        }
        known = folders.emplace(parent, access).first;
    }
    const FolderAccess& holder = known->second;
    if (holder.denied) return holder.denied;
    const uid_t me = holder.me;
    if ((holder.mode & S_ISVTX) && me != 0 && st.st_uid != me && holder.owner != me) return EPERM;
    if (!S_ISDIR(st.st_mode)) return 0;
    int error = 0;
    UniqueFd folder = SafeFolder::openChild(parent, name, &error);
    if (!folder) return error;
    if (::faccessat(folder.get(), ".", W_OK, AT_EACCESS) != 0) return errno;
    return 0;
}

bool Cleaner::holdsKeptData(int folder, const std::string& path) const {
    const auto& keptNames = classifier_->keepInsideLeafNames();
    if (keptNames.empty()) return false;

    bool error = false;
    std::vector<std::pair<UniqueFd, std::string>> folders;
    folders.emplace_back(UniqueFd(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)), path);
    if (!folders.back().first) return true; // can't look inside at all
    while (!folders.empty()) {
        auto [fd, at] = std::move(folders.back());
        folders.pop_back();
        bool complete = false;
        for (const auto& name : SafeFolder::names(fd.get(), &complete)) {
            std::string child = at + "/" + name;
            if (keptNames.count(AsciiText::lowered(name))) {
                Classification c = classifier_->classify(child, std::nullopt, UtcDate::now());
                if (c.tier == SafetyTier::protected_ && c.rule && c.rule->keepInside) return true;
            }
            struct stat st;
            if (::fstatat(fd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
                error = true;
                continue;
            }
            if (!S_ISDIR(st.st_mode)) continue;
            UniqueFd inner = SafeFolder::openChild(fd.get(), name);
            if (!inner) {
                error = true;
                continue;
            }
            folders.emplace_back(std::move(inner), std::move(child));
        }
        if (!complete) error = true;
    }
    return error;
}

void Cleaner::cleanableTargets(const std::shared_ptr<UniqueFd>& parent, const std::string& name,
                               const std::string& path, int depth, std::vector<RemovalTarget>& out) const {
    if (classifier_->mustKeepInside(path)) return;
    auto identity = SafeFolder::identityAt(parent->get(), name);
    struct stat st;
    if (!identity || ::fstatat(parent->get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)) {
        out.push_back({parent, name, path, pieceBytes(parent->get(), name, path), identity, std::nullopt});
        return;
    }
    auto folder = std::make_shared<UniqueFd>(SafeFolder::openChild(parent->get(), name));
    if (!*folder || SafeFolder::identity(folder->get()) != identity) return; // can't look inside: left whole
    if (!holdsKeptData(folder->get(), path)) {
        out.push_back({parent, name, path, pieceBytes(parent->get(), name, path), identity, std::nullopt});
        return;
    }
    if (depth > 7) return;
    for (const auto& child : SafeFolder::names(folder->get())) cleanableTargets(folder, child, path + "/" + child, depth + 1, out);
}

uint64_t Cleaner::indexedBytes(const std::string& path) const {
    if (auto id = index_->resolve(path))
        if (auto entry = index_->entry(*id)) return entry->totalAlloc;
    return 0;
}

uint64_t Cleaner::pieceBytes(int folder, const std::string& name, const std::string& path) const {
    if (auto id = index_->resolve(path))
        if (auto entry = index_->entry(*id)) return entry->totalAlloc;
    // A piece that came after the scan is measured on disk as it is chosen, so the run reports what it
    // really moves: its allocated bytes, everything below a folder included, a file of several links once.
    struct stat st;
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return 0;
    uint64_t bytes = static_cast<uint64_t>(st.st_blocks) * 512;
    if (!S_ISDIR(st.st_mode)) return bytes;
    std::set<std::pair<dev_t, ino_t>> linked;
    std::vector<std::pair<UniqueFd, int>> open;
    open.emplace_back(SafeFolder::openChild(folder, name), 0);
    while (!open.empty()) {
        auto [fd, depth] = std::move(open.back());
        open.pop_back();
        if (!fd) continue;
        for (const auto& child : SafeFolder::names(fd.get())) {
            struct stat below;
            if (::fstatat(fd.get(), child.c_str(), &below, AT_SYMLINK_NOFOLLOW) != 0) continue;
            if (!S_ISDIR(below.st_mode) && below.st_nlink > 1 && !linked.insert({below.st_dev, below.st_ino}).second)
                continue;
            bytes = saturatingAdd(bytes, static_cast<uint64_t>(below.st_blocks) * 512);
            // (Never through a mount: openChild refuses one.)
            if (S_ISDIR(below.st_mode) && depth < 64) open.emplace_back(SafeFolder::openChild(fd.get(), child), depth + 1);
        }
    }
    return bytes;
}

PurgeResult Cleaner::purgeTrashed() const { return TrashedItems::purge(*audit_); }

Cleaner::RestoreResult Cleaner::restore(std::optional<Uuid> batch) const {
    RestoreResult result = TrashedItems::restore(*audit_, batch);
    result.unindexed = reindexRestored(*index_, result.paths);
    return result;
}

std::int64_t Cleaner::reindexRestored(Index& index, std::vector<std::string> paths) {
    // A folder before what lies inside it, so a piece finds its parent already back.
    std::sort(paths.begin(), paths.end(), [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    // The items go in together, in one write of the index. An item inside another one put back comes in
    // with that one's rows, so it waits until those are in and is then looked up alone.
    const std::unordered_set<std::string> all(paths.begin(), paths.end());
    auto insideAnother = [&](const std::string& path) {
        for (std::string_view at = PathText::parentOf(path); !at.empty() && at != "/"; at = PathText::parentOf(at))
            if (all.count(std::string(at))) return true;
        return false;
    };
    std::int64_t missed = 0;
    auto notIndexed = [&](const std::string& path) {
        Log::warning(Log::Area::index, "an item put back is not in the index until the next scan: " + path);
        ++missed;
    };
    std::vector<std::string> later, measured;
    std::vector<std::pair<std::string, std::vector<Row>>> items;
    for (const std::string& path : paths) {
        if (insideAnother(path)) {
            later.push_back(path);
            continue;
        }
        if (index.resolve(path)) continue;
        std::optional<std::vector<Row>> rows = SubtreeMeasure::measure(path);
        if (!rows) {
            notIndexed(path);
            continue;
        }
        items.emplace_back(std::string(PathText::parentOf(path)), std::move(*rows));
        measured.push_back(path);
    }
    const std::vector<bool> added = index.addSubtrees(std::move(items));
    for (size_t i = 0; i < measured.size(); ++i)
        if (!added[i]) notIndexed(measured[i]);
    for (const std::string& path : later) {
        if (index.resolve(path)) continue;
        std::optional<std::vector<Row>> rows = SubtreeMeasure::measure(path);
        if (!rows || !index.addSubtree(std::string(PathText::parentOf(path)), std::move(*rows))) notIndexed(path);
    }
    return missed;
}

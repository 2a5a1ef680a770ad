#include "cleanup/InterruptedRemovals.h"

#include "cleanup/TrashedItems.h"
#include "platform/FolderTree.h"
#include "platform/SafeFolder.h"
#include "platform/Trash.h"
#include "util/Log.h"
#include "util/PathText.h"
#include "util/UtcDate.h"

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <set>
#include <tuple>
#include <sys/stat.h>
#include <unordered_map>

namespace {

constexpr std::string_view infoSuffix = ".trashinfo";
constexpr size_t prefixLimit = 32;
// The furthest try of one name that a run of moves reaches before settling stops looking for its files.
constexpr int kFurthestTry = 10000;

// The start that every Trash name made for `name` shares: the name before its extension (later tries
// insert ".N" before it), at most a few dozen bytes (long names are shortened at the end).
std::string stemPrefix(std::string_view name) {
    const auto dot = name.rfind('.');
    if (dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
    return std::string(name.substr(0, std::min(name.size(), prefixLimit)));
}

struct TrashFolder {
    std::string path;
    UniqueFd info;
    UniqueFd files;
};

std::vector<TrashFolder> openTrashFolders(const std::vector<std::string>& trashFolders) {
    std::vector<TrashFolder> out;
    for (const auto& folder : trashFolders) {
        // Opened through its real path: the home Trash may be reached through a link in the data folder's path.
        std::string real = folder;
        if (char* resolved = ::realpath(folder.c_str(), nullptr)) {
            real = resolved;
            std::free(resolved);
        }
        TrashFolder t{folder, SafeFolder::open(real + "/info"), SafeFolder::open(real + "/files")};
        if (t.info && t.files) out.push_back(std::move(t));
    }
    return out;
}

bool names(const Trash::Info& info, const std::string& path) {
    return std::find(info.origins.begin(), info.origins.end(), path) != info.origins.end();
}

// Where the trashed items of `intents` are: for each intent's key, the item's path in a Trash. An item is
// its intent's only when its .trashinfo carries the intent's key and names the intent's path, and the item
// is the one the intent announced (its inode, where the intent tells it): a .trashinfo copied beside
// another item, or naming another place, claims nothing. Information files of ours whose item never
// arrived (a move cut short) are listed in `orphanInfo`.
std::unordered_map<std::string, std::string> findTrashed(const std::vector<const AuditRecord*>& intents,
                                                         std::vector<TrashFolder>& folders,
                                                         std::vector<std::pair<size_t, std::string>>& orphanInfo) {
    std::unordered_map<std::string, std::string> found;
    std::unordered_map<std::string, const AuditRecord*> byKey;
    std::set<std::string> prefixes;
    std::set<size_t> lengths;
    for (const AuditRecord* r : intents) {
        if (!r->trashKey) continue;
        byKey.emplace(r->trashKey->toString(), r);
        const std::string prefix = stemPrefix(PathText::nameOf(r->path));
        prefixes.insert(prefix);
        lengths.insert(prefix.size());
    }
    if (byKey.empty()) return found;
    std::unordered_map<std::string, int> claims; // by key: how many items answer it (identity unknown)
    Trash::InfoReader reader;
    for (size_t f = 0; f < folders.size(); ++f) {
        TrashFolder& folder = folders[f];
        for (const auto& name : SafeFolder::names(folder.info.get())) {
            if (name.size() <= infoSuffix.size() || !name.ends_with(infoSuffix)) continue;
            const std::string item = name.substr(0, name.size() - infoSuffix.size());
            bool candidate = false;
            for (size_t length : lengths)
                if (item.size() >= length && prefixes.count(item.substr(0, length))) candidate = true;
            if (!candidate) continue;
            const std::string trashedTo = folder.path + "/files/" + item;
            const Trash::Info read = reader.read(trashedTo);
            if (!read.key) continue;
            auto it = byKey.find(*read.key);
            if (it == byKey.end() || !names(read, it->second->path)) continue;
            const auto identity = SafeFolder::identityAt(folder.files.get(), item);
            if (!identity) {
                // The intent's own .trashinfo; the move was cut short before the item came.
                orphanInfo.emplace_back(f, name);
                continue;
            }
            const auto& expected = it->second->trashedInode;
            if (expected && *expected != static_cast<std::uint64_t>(identity->inode)) continue; // another item
            ++claims[it->first];
            found.emplace(it->first, trashedTo);
        }
    }
    // Without the item's identity, two items answering one key are one too many: neither is taken.
    for (const auto& [key, count] : claims)
        if (count > 1 && !byKey[key]->trashedInode) found.erase(key);
    return found;
}

// The information files a move of the intent's item may have made and left without its item: empty, or
// cut before the key was written (a kill between creating the file and the move). Tries of the item's name
// are followed while either the item or its information file of that try is there.
void leftEmpty(const AuditRecord& intent, std::vector<TrashFolder>& folders,
               std::vector<std::pair<size_t, std::string>>& orphanInfo) {
    const std::string name(PathText::nameOf(intent.path));
    for (size_t f = 0; f < folders.size(); ++f) {
        TrashFolder& folder = folders[f];
        for (int n = 1; n <= kFurthestTry; ++n) {
            const std::string candidate = Trash::placeName(name, n);
            const std::string infoName = candidate + std::string(infoSuffix);
            const bool item = SafeFolder::identityAt(folder.files.get(), candidate).has_value();
            struct stat st;
            const bool info = ::fstatat(folder.info.get(), infoName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
            if (!item && !info) break;
            if (item || !S_ISREG(st.st_mode) || static_cast<double>(st.st_mtim.tv_sec) + 2 < intent.date) continue;
            bool ours = st.st_size == 0;
            if (!ours) {
                const Trash::Info read = Trash::info(folder.path + "/files/" + candidate);
                ours = !read.key && read.deletedAt.empty() && names(read, intent.path);
            }
            if (ours) orphanInfo.emplace_back(f, infoName);
        }
    }
}

AuditRecord completion(const AuditRecord& intent, const char* kind) {
    AuditRecord r = intent;
    r.id = Uuid::random();
    r.kind = kind;
    r.intent = intent.id;
    r.trashKey.reset();
    r.trashedInode.reset();
    r.date = UtcDate::now();
    return r;
}

// A purge cut short: the item is gone (done), left whole with its .trashinfo (not purged: a record that
// names no Trash location, so the item stays the cleanup's), or started (its .trashinfo gone first),
// which is finished now.
AuditRecord settlePurge(const AuditRecord& intent, InterruptedRemovals::Result& result) {
    AuditRecord r = completion(intent, "purge");
    r.method = "purge";
    r.status = "done";
    if (!r.trashedTo || !Trash::isInsideTrash(*r.trashedTo)) {
        r.status = "skipped";
        r.trashedTo.reset();
        r.error = std::string(InterruptedRemovals::interruptedPurge);
        ++result.notRemoved;
        return r;
    }
    const std::string& trashedTo = *r.trashedTo;
    const auto inode = AuditLog::inode(trashedTo);
    const bool ours = inode && (!intent.trashedInode || *inode == *intent.trashedInode);
    const Trash::Info info = Trash::info(trashedTo);
    const bool infoOurs = intent.trashKey ? info.key == intent.trashKey->toString() : names(info, intent.path);
    if (ours && infoOurs) {
        r.status = "skipped";
        r.trashedTo.reset();
        r.error = std::string(InterruptedRemovals::interruptedPurge);
        ++result.notRemoved;
        return r;
    }
    if (ours) {
        if (const ActionResult purged = Trash::purge(trashedTo); !purged.ok()) {
            r.status = "failed";
            r.error = purged.reason();
            ++result.notRemoved;
            return r;
        }
    } else if (infoOurs) {
        if (auto file = Trash::infoFileFor(trashedTo)) ::unlink(file->c_str()); // the item went, its information file stayed
    }
    ++result.completed;
    return r;
}

// An undo cut short: the item is back at its place (and gone from the Trash) and gets its "restore"
// record, undoing the clean record it came from; an item still in the Trash stays the cleanup's.
AuditRecord settleRestore(const AuditRecord& intent, const std::optional<Uuid>& cleanRecord,
                          InterruptedRemovals::Result& result) {
    const auto atPlace = AuditLog::inode(intent.path);
    const auto inTrash = intent.trashedTo ? AuditLog::inode(*intent.trashedTo) : std::nullopt;
    const bool back = atPlace && !inTrash && (!intent.trashedInode || *atPlace == *intent.trashedInode);
    if (!back) {
        ++result.notRemoved;
        return TrashedItems::stayed(intent, "skipped", std::string(InterruptedRemovals::interruptedRestore));
    }
    AuditRecord r = completion(intent, "restore");
    r.method = "restore";
    r.status = "done";
    r.restoredRecord = cleanRecord;
    // Its information file, when the cut came between the move and its removal.
    if (intent.trashKey && intent.trashedTo)
        if (auto file = Trash::infoFileFor(*intent.trashedTo))
            if (Trash::info(*intent.trashedTo).key == intent.trashKey->toString()) ::unlink(file->c_str());
    ++result.completed;
    return r;
}

// A deletion for good cut short: gone (done), untouched (not removed), or a folder partly deleted: changed
// inside since its intent and holding less than it did, recorded with the bytes that went.
AuditRecord settleDeletion(const AuditRecord& intent, InterruptedRemovals::Result& result) {
    AuditRecord r = completion(intent, "clean");
    r.status = "done";
    struct stat st;
    if (::lstat(intent.path.c_str(), &st) != 0 ||
        (intent.trashedInode && static_cast<std::uint64_t>(st.st_ino) != *intent.trashedInode)) {
        ++result.completed; // gone, or something else came in its place
        return r;
    }
    if (S_ISDIR(st.st_mode)) {
        if (UniqueFd folder = SafeFolder::open(intent.path)) {
            const FolderTree::Measure now = FolderTree::measure(folder.get());
            if (now.latestFolderChange + 1 >= intent.date && now.bytes < intent.bytes) {
                r.status = "failed";
                r.bytes = intent.bytes - now.bytes;
                r.error = std::string(InterruptedRemovals::partlyRemoved);
                ++result.partly;
                return r;
            }
        }
    }
    r.status = "skipped";
    r.method = "none";
    r.bytes = 0;
    r.error = std::string(InterruptedRemovals::interrupted);
    ++result.notRemoved;
    return r;
}

} // namespace

InterruptedRemovals::Result InterruptedRemovals::settle(AuditLog& audit) {
    audit.endCutLine(); // a write cut short by the same stop
    if (audit.pendingIntents().empty()) return {};
    return settle(audit, Trash::userTrashFolders());
}

InterruptedRemovals::Result InterruptedRemovals::settle(AuditLog& audit, const std::vector<std::string>& trashFolders) {
    Result result;
    audit.endCutLine(); // a write cut short by the same stop
    if (audit.pendingIntents().empty()) return result;
    // One program settles at a time; the other finds the intents settled when it gets the lock.
    UniqueFd settling = audit.settling();
    if (!settling) return result;

    // Only runs whose process is gone. A run writes its last records before it lets its lock go, so the
    // intents read after its lock was found free are exactly the ones it left open.
    std::map<Uuid, bool> live;
    for (const AuditRecord& r : audit.pendingIntents())
        if (!live.count(r.batch)) live[r.batch] = audit.runIsLive(r.batch);
    std::vector<AuditRecord> open;
    for (AuditRecord& r : audit.pendingIntents())
        if (live.count(r.batch) && !live[r.batch]) open.push_back(std::move(r));
    if (open.empty()) return result;

    std::vector<const AuditRecord*> trashed;
    for (const AuditRecord& r : open)
        if (r.method == "trash") trashed.push_back(&r);
    std::vector<TrashFolder> folders = trashed.empty() ? std::vector<TrashFolder>{} : openTrashFolders(trashFolders);
    std::vector<std::pair<size_t, std::string>> orphanInfo;
    const auto found = findTrashed(trashed, folders, orphanInfo);

    // The clean records that restore intents undo: the latest of the batch for the same place in the Trash.
    std::map<std::tuple<Uuid, std::string, std::string>, Uuid> cleanRecords;
    if (std::any_of(open.begin(), open.end(), [](const AuditRecord& r) { return r.method == "restore"; }))
        audit.forEachRecord([&](const AuditRecord& r) {
            if (r.kind == "clean" && r.trashedTo) cleanRecords[{r.batch, r.path, *r.trashedTo}] = r.id;
        });

    std::vector<AuditRecord> records;
    records.reserve(open.size());
    for (const AuditRecord& intent : open) {
        if (intent.method == "restore") {
            std::optional<Uuid> clean;
            if (intent.trashedTo) {
                auto it = cleanRecords.find({intent.batch, intent.path, *intent.trashedTo});
                if (it != cleanRecords.end()) clean = it->second;
            }
            records.push_back(settleRestore(intent, clean, result));
            continue;
        }
        if (intent.method == "purge") {
            records.push_back(settlePurge(intent, result));
            continue;
        }
        if (intent.method == "delete") {
            records.push_back(settleDeletion(intent, result));
            continue;
        }
        AuditRecord r = completion(intent, "clean");
        const auto inTrash = intent.trashKey ? found.find(intent.trashKey->toString()) : found.end();
        if (intent.method == "trash" && inTrash != found.end()) {
            r.status = "done";
            r.date = intent.date; // the moment it was announced, seconds before the move
            r.trashedTo = inTrash->second;
            r.trashedInode = AuditLog::inode(inTrash->second);
            r.trashKey = intent.trashKey;
            ++result.completed;
        } else {
            if (intent.method == "trash") leftEmpty(intent, folders, orphanInfo);
            r.status = "skipped";
            r.method = "none";
            r.bytes = 0;
            r.error = std::string(interrupted);
            ++result.notRemoved;
        }
        records.push_back(std::move(r));
    }
    if (const ActionResult written = audit.append(records, true); !written.ok()) {
        Log::warning(Log::Area::cleanup, "the interrupted cleanup's items were not recorded: " + written.reason());
        result.error = written.reason();
        return result;
    }
    // Information files written for a move that never happened.
    for (const auto& [folder, name] : orphanInfo) ::unlinkat(folders[folder].info.get(), name.c_str(), 0);
    return result;
}

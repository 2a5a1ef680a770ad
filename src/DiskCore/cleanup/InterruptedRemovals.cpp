#include "cleanup/InterruptedRemovals.h"

#include "platform/SafeFolder.h"
#include "platform/Trash.h"
#include "util/Log.h"
#include "util/PathText.h"
#include "util/UtcDate.h"

#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unordered_map>

namespace {

constexpr std::string_view infoSuffix = ".trashinfo";
constexpr size_t prefixLimit = 32;

// The start that every Trash name made for `name` shares: the name before its extension (later tries
// insert ".N" before it), at most a few dozen bytes (long names are shortened at the end).
std::string stemPrefix(std::string_view name) {
    const auto dot = name.rfind('.');
    if (dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
    return std::string(name.substr(0, std::min(name.size(), prefixLimit)));
}

// Where the trashed items of `intents` are: for each intent's key, the item's path in a Trash.
std::unordered_map<std::string, std::string> findTrashed(const std::vector<const AuditRecord*>& intents,
                                                         const std::vector<std::string>& trashFolders,
                                                         std::vector<std::pair<int, std::string>>& orphanInfo,
                                                         std::vector<UniqueFd>& infoFolders) {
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
    Trash::InfoReader reader;
    for (const auto& folder : trashFolders) {
        // Opened through its real path: the home Trash may be reached through a link in the data folder's path.
        std::string real = folder;
        if (char* resolved = ::realpath(folder.c_str(), nullptr)) {
            real = resolved;
            std::free(resolved);
        }
        UniqueFd info = SafeFolder::open(real + "/info");
        UniqueFd files = SafeFolder::open(real + "/files");
        if (!info || !files) continue;
        for (const auto& name : SafeFolder::names(info.get())) {
            if (name.size() <= infoSuffix.size() || !name.ends_with(infoSuffix)) continue;
            const std::string item = name.substr(0, name.size() - infoSuffix.size());
            bool candidate = false;
            for (size_t length : lengths)
                if (item.size() >= length && prefixes.count(item.substr(0, length))) candidate = true;
            if (!candidate) continue;
            const std::string trashedTo = folder + "/files/" + item;
            const Trash::Info read = reader.read(trashedTo);
            if (!read.key) continue;
            auto it = byKey.find(*read.key);
            if (it == byKey.end()) continue;
            // The intent's own .trashinfo; the item is either there (moved) or not (cut short before the move).
            if (SafeFolder::identityAt(files.get(), item)) found.emplace(it->first, trashedTo);
            else orphanInfo.emplace_back(static_cast<int>(infoFolders.size()), name);
        }
        infoFolders.push_back(std::move(info));
    }
    return found;
}

} // namespace

InterruptedRemovals::Result InterruptedRemovals::settle(AuditLog& audit) {
    if (audit.pendingIntents().empty()) return {};
    return settle(audit, Trash::userTrashFolders());
}

InterruptedRemovals::Result InterruptedRemovals::settle(AuditLog& audit, const std::vector<std::string>& trashFolders) {
    Result result;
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
    std::vector<std::pair<int, std::string>> orphanInfo;
    std::vector<UniqueFd> infoFolders;
    const auto found = findTrashed(trashed, trashFolders, orphanInfo, infoFolders);

    std::vector<AuditRecord> records;
    records.reserve(open.size());
    for (const AuditRecord& intent : open) {
        AuditRecord r = intent;
        r.id = Uuid::random();
        r.kind = "clean";
        r.intent = intent.id;
        r.trashKey.reset();
        r.date = UtcDate::now();
        struct stat st;
        const bool atPlace = ::lstat(intent.path.c_str(), &st) == 0;
        const auto inTrash = intent.trashKey ? found.find(intent.trashKey->toString()) : found.end();
        if (intent.method == "trash" && inTrash != found.end()) {
            r.status = "done";
            r.date = intent.date; // the moment it was announced, seconds before the move
            r.trashedTo = inTrash->second;
            r.trashedInode = AuditLog::inode(inTrash->second);
            r.trashKey = intent.trashKey;
            ++result.completed;
        } else if (intent.method == "delete" && !atPlace) {
            r.status = "done";
            ++result.completed;
        } else {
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
    for (const auto& [folder, name] : orphanInfo) ::unlinkat(infoFolders[static_cast<size_t>(folder)].get(), name.c_str(), 0);
    return result;
}

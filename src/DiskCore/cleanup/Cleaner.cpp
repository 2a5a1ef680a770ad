#include "cleanup/Cleaner.h"
#include "platform/UserFolders.h"
#include "cleanup/RefusalTexts.h"

#include "platform/ProcessTable.h"
#include "util/AsciiText.h"
#include "util/PathText.h"
#include "util/Utf8Text.h"
#include "util/UtcDate.h"
#include "util/SaturatingAdd.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bitset>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <set>
#include <string_view>
#include <unordered_set>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <tuple>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>

namespace {

// The threads planning looks at items with: a few, whatever the machine.
tbb::task_arena& lookArena() {
    static tbb::task_arena arena(static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u)));
    return arena;
}

using refusal_texts::kGone;
using refusal_texts::kNotText;
using refusal_texts::kThroughLink;

const std::string kNotInScan = "Not part of the current scan, so Tindlewick can't vouch for it.";
const std::string kUnusualPath = "Unusual path.";
const std::string kOutsideHome = "Outside your home folder.";
const std::string kParentUnreachable = "Parent folder is unreachable.";

const std::string kUnrecognised = "Tindlewick doesn't recognise this, so it can't tell what depends on it.";
const std::string kChangedSinceScan = "Changed since the scan. Rescan if you want current sizes.";
const std::string kChangedRecently = "Changed in the last hour, so something may be using it.";
const std::string kOpenCheckIncomplete = "Couldn't finish checking whether anything has it open (too many files).";

std::vector<std::string> split(std::string_view text, char separator) {
    std::vector<std::string> pieces;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t end = text.find(separator, pos);
        if (end == std::string_view::npos) end = text.size();
        if (end > pos) pieces.emplace_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    return pieces;
}

std::unordered_set<std::string> tokens(std::string_view identifier) {
    std::unordered_set<std::string> set;
    for (auto& piece : split(identifier, '.'))
        if (!Cleaner::genericTokens().count(piece)) set.insert(std::move(piece));
    return set;
}

// The number of characters (code points) of a UTF-8 text; a stray byte counts as one.
size_t characterCount(std::string_view text) {
    return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// Nothing at the path (the last part not followed); a path that can't be looked at may still hold something.
bool nothingAt(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) == 0) return false;
    return errno == ENOENT || errno == ENOTDIR;
}

std::string canonicalFolder(const std::string& path) {
    std::string out = path;
    if (char* real = ::realpath(path.c_str(), nullptr)) {
        out = real;
        std::free(real);
    }
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

} // namespace

Cleaner::Cleaner(std::shared_ptr<Index> index, std::shared_ptr<const Classifier> classifier, std::string home,
                 std::shared_ptr<AuditLog> audit, IsAppRunning isAppRunning, RunningApps runningApps,
                 OpenFileUsers openFileUsers, RunCommand runCommand, ProgramInstalled programInstalled)
    : index_(std::move(index)), classifier_(std::move(classifier)), home_(canonicalFolder(home)),
      audit_(std::move(audit)), isAppRunning_(std::move(isAppRunning)), runningApps_(std::move(runningApps)),
      openFileUsers_(std::move(openFileUsers)), runCommand_(std::move(runCommand)),
      programInstalled_(std::move(programInstalled)) {}

const std::unordered_set<std::string>& Cleaner::genericTokens() {
    static const std::unordered_set<std::string> set{"com", "org", "net", "io", "app",
                                                     "apple", "client", "desktop", "helper", "group"};
    return set;
}

const std::vector<std::string>& Cleaner::libraryDataFolders() {
    static const std::vector<std::string> folders{"Caches", "Application Support", "Containers",
                                                  "Group Containers", "Logs", "Saved Application State",
                                                  "HTTPStorages", "WebKit", "Preferences"};
    return folders;
}

const std::vector<std::string>& Cleaner::linuxDataRoots() {
    static const std::vector<std::string> roots{".cache", ".config", ".local/share", ".local/state",
                                                ".var/app", "snap"};
    return roots;
}

// Inside planning the system checks share one reading of /proc (see ProcessTable::SharedReading).
bool Cleaner::defaultIsAppRunning(const std::string& name) {
    if (auto* shared = ProcessTable::SharedReading::current()) return shared->isAppRunning(name);
    return ProcessTable::isAppRunning(name);
}

std::vector<RunningApp> Cleaner::defaultRunningApps() {
    if (auto* shared = ProcessTable::SharedReading::current()) return shared->runningApps();
    return ProcessTable::runningApps();
}

OpenFileResult Cleaner::defaultOpenFileUsers(const std::string& path) {
    if (auto* shared = ProcessTable::SharedReading::current()) return shared->openFileUsers(path);
    return ProcessTable::openFileUsers(path);
}
CommandResult Cleaner::defaultRunCommand(const std::vector<std::string>& argv) { return RuleCommandRunner::run(argv); }

std::optional<std::string> Cleaner::applicationFolder(const std::string& path, const std::string& home) {
    // The second piece below ~/Library/<data folder>, or the first below one of the Linux data roots.
    // (Asked of every item a cleanup checks: the prefixes are compared in place, not built.)
    if (path.size() <= home.size() || path.compare(0, home.size(), home) != 0 || path[home.size()] != '/')
        return std::nullopt;
    const std::string_view below = std::string_view(path).substr(home.size() + 1);
    auto after = [&](std::string_view folder) -> std::optional<std::string_view> {
        if (below.size() <= folder.size() || below.compare(0, folder.size(), folder) != 0 || below[folder.size()] != '/')
            return std::nullopt;
        return below.substr(folder.size() + 1);
    };
    if (auto inLibrary = after("Library")) {
        auto pieces = split(*inLibrary, '/');
        if (pieces.size() < 2) return std::nullopt;
        const auto& known = libraryDataFolders();
        if (std::find(known.begin(), known.end(), pieces[0]) == known.end()) return std::nullopt;
        return pieces[1];
    }
    for (const auto& root : linuxDataRoots()) {
        auto inRoot = after(root);
        if (!inRoot) continue;
        auto pieces = split(*inRoot, '/');
        if (pieces.empty()) return std::nullopt;
        return pieces[0];
    }
    return std::nullopt;
}

std::optional<std::string> Cleaner::owner(const std::string& path, const std::string& home,
                                          const std::vector<RunningApp>& among) {
    std::optional<std::string> folder = applicationFolder(path, home);
    if (!folder) return std::nullopt;

    const std::string name = AsciiText::lowered(*folder);
    const auto folderTokens = tokens(name);
    for (const auto& app : among) {
        const std::string id = AsciiText::lowered(app.bundleID);
        bool owns = name == id || name == AsciiText::lowered(app.name) || name.starts_with(id + ".") ||
                    id.starts_with(name + ".");
        if (!owns && !folderTokens.empty() && folderTokens.size() < 3) {
            const auto appTokens = tokens(id);
            owns = std::any_of(folderTokens.begin(), folderTokens.end(),
                               [&](const std::string& t) { return appTokens.count(t) > 0; });
        }
        if (owns) return app.name;
    }
    return std::nullopt;
}

// The looks of one stretch of planned items. Each item, and each folder, is taken by one thread (a look
// thread or the checking one), which marks it done once it has looked.
struct Cleaner::LookStretch {
    static constexpr int threads = 3;
    enum : uint8_t { free, taken, done };

    template <class Pairs>
    void prepare(Pairs& pairs, size_t first, size_t last) {
        from = first;
        const size_t count = last - first;
        paths.resize(count);
        folderOf.resize(count);
        shown.clear();
        std::unordered_map<std::string_view, uint32_t> places;
        for (size_t i = 0; i < count; ++i) {
            paths[i] = &std::get<1>(pairs[first + i]);
            const std::string_view parent = PathText::parentOf(*paths[i]);
            // (The items of one folder mostly come together.)
            if (i > 0 && parent == PathText::parentOf(*paths[i - 1])) {
                folderOf[i] = folderOf[i - 1];
                continue;
            }
            auto [at, added] = places.emplace(parent, static_cast<uint32_t>(shown.size()));
            if (added) shown.emplace_back(parent);
            folderOf[i] = at->second;
        }
        opened.assign(shown.size(), OpenFolder{});
        folderState = std::make_unique<std::atomic<uint8_t>[]>(shown.size());
        ahead.assign(count, LookedAhead{});
        itemState = std::make_unique<std::atomic<uint8_t>[]>(count);
        for (size_t f = 0; f < shown.size(); ++f) folderState[f].store(free, std::memory_order_relaxed);
        for (size_t i = 0; i < count; ++i) itemState[i].store(free, std::memory_order_relaxed);
        next.store(0, std::memory_order_relaxed);
    }

    // A look thread: the items not taken yet, in order.
    void lookAll() {
        for (size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < ahead.size();)
            if (claim(itemState[i])) look(i);
    }

    // The checking thread: the look of pairs[at], made now if no thread has taken it yet.
    LookedAhead& take(size_t at) {
        const size_t i = at - from;
        if (claim(itemState[i])) look(i);
        else awaitDone(itemState[i]);
        return ahead[i];
    }

    size_t from = 0;
    std::vector<const std::string*> paths;
    std::vector<uint32_t> folderOf;
    std::vector<std::string> shown;
    std::vector<OpenFolder> opened;
    std::unique_ptr<std::atomic<uint8_t>[]> folderState;
    std::vector<LookedAhead> ahead;
    std::unique_ptr<std::atomic<uint8_t>[]> itemState;
    std::atomic<size_t> next{0};
    tbb::task_group looking;

private:
    static bool claim(std::atomic<uint8_t>& state) {
        uint8_t expected = free;
        return state.load(std::memory_order_relaxed) == free &&
               state.compare_exchange_strong(expected, taken, std::memory_order_acquire);
    }
    static void awaitDone(const std::atomic<uint8_t>& state) {
        while (state.load(std::memory_order_acquire) != done) std::this_thread::yield();
    }
    void look(size_t i) {
        const uint32_t f = folderOf[i];
        if (claim(folderState[f])) {
            auto fd = std::make_shared<UniqueFd>(SafeFolder::open(shown[f]));
            if (*fd)
                if (const auto identity = SafeFolder::identity(fd->get())) opened[f] = OpenFolder{std::move(fd), *identity};
            folderState[f].store(done, std::memory_order_release);
        } else {
            awaitDone(folderState[f]);
        }
        const OpenFolder& parent = opened[f];
        // (An item whose folder did not open is left to its check, which tries again and tells why.)
        if (parent.fd) {
            LookedAhead& out = ahead[i];
            out.looked = true;
            out.parent = parent;
            const std::string name(PathText::nameOf(*paths[i]));
            out.found = ::fstatat(parent.fd->get(), name.c_str(), &out.status, AT_SYMLINK_NOFOLLOW) == 0;
        }
        itemState[i].store(done, std::memory_order_release);
    }
};

CleanupPlan Cleaner::plan(const std::vector<EntryInfo>& selection, double now) const {
    // Planning changes nothing, so every item is checked against one picture of the running system.
    ProcessTable::SharedReading reading;
    // (Read while the paths are found, when the open-file check is the system's own.)
    using OpenFileCheck = OpenFileResult (*)(const std::string&);
    if (const auto* check = openFileUsers_.target<OpenFileCheck>(); check && *check == &Cleaner::defaultOpenFileUsers)
        reading.readFilesAhead();
    // The planned items' room, made on another thread while the paths are found: an item is moved into its
    // place when its checks pass, and the places left over go at the end. (A fresh block of memory this
    // size takes long to touch for the first time.)
    std::vector<PlannedItem> room;
    tbb::task_group making;
    lookArena().execute([&] { making.run([&room, count = selection.size()] { room.resize(count); }); });
    struct WaitForRoom {
        tbb::task_group& making;
        ~WaitForRoom() {
            try {
                lookArena().execute([&] { making.wait(); });
            } catch (...) { // (the room is not used then)
            }
        }
    } waitForRoom{making};
    // The index is read in stretches of one read transaction each, and the folders of a stretch are
    // opened once each (both let go between stretches).
    constexpr size_t stretch = 1024;
    Index::ReadHold reads;
    // (entry, path, length of the path in characters), shortest path first. The paths of a stretch are
    // asked for together, so the folders they share are read once.
    std::vector<std::tuple<const EntryInfo*, std::string, size_t>> pairs;
    pairs.reserve(selection.size());
    std::vector<int64_t> ids;
    for (size_t from = 0; from < selection.size(); from += stretch) {
        const size_t to = std::min(selection.size(), from + stretch);
        ids.clear();
        for (size_t i = from; i < to; ++i) ids.push_back(selection[i].id);
        reads = index_->holdReads();
        std::vector<std::string> paths = index_->paths(ids);
        reads.release();
        for (size_t i = from; i < to; ++i) {
            const size_t length = characterCount(paths[i - from]);
            pairs.emplace_back(&selection[i], std::move(paths[i - from]), length);
        }
    }
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const auto& a, const auto& b) { return std::get<2>(a) < std::get<2>(b); });

    CleanupPlan result;
    lookArena().execute([&] { making.wait(); });
    // (Never grown, so the paths of its items stay put: `accepted` views them.)
    result.items = std::move(room);
    size_t planned = 0;
    // Accepted paths (views of the planned items' paths); one inside another (PathText::isInside) is one of
    // its own prefixes ending before a "/", or the path itself, so a look-up per prefix answers it. Only a
    // prefix of the length and last byte of some accepted path is looked up.
    std::unordered_set<std::string_view> accepted;
    accepted.reserve(pairs.size());
    std::vector<std::bitset<256>> acceptedEnds; // by length in bytes, the last bytes met
    auto lastByte = [](std::string_view path) { return path.empty() ? 0u : static_cast<unsigned char>(path.back()); };
    auto isAccepted = [&](std::string_view path) {
        return path.size() < acceptedEnds.size() && acceptedEnds[path.size()][lastByte(path)] && accepted.count(path);
    };
    auto covered = [&](std::string_view path) {
        if (accepted.empty()) return false;
        if (isAccepted(path) || (path.starts_with('/') && isAccepted("/"))) return true;
        for (size_t at = path.find('/'); at != std::string_view::npos; at = path.find('/', at + 1))
            if (isAccepted(path.substr(0, at))) return true;
        return false;
    };
    // A stretch of items at a time, within one read transaction: its items are looked at in their folders
    // (each folder opened once) by a few threads, which run ahead of the checks from the stretch's start
    // (the one before may still be checked); each check takes its item's look, or makes it when no thread
    // has yet. Two stretches take turns with their lists.
    std::array<LookStretch, 2> stretches;
    auto startLooking = [&](size_t from) {
        LookStretch& next = stretches[(from / stretch) % 2];
        lookArena().execute([&] { next.looking.wait(); });
        next.prepare(pairs, from, std::min(pairs.size(), from + stretch));
        lookArena().execute([&] {
            for (int t = 0; t < LookStretch::threads; ++t) next.looking.run([&next] { next.lookAll(); });
        });
    };
    // (Whatever happens, no look is left running on the lists of this call.)
    struct WaitForLooks {
        std::array<LookStretch, 2>& stretches;
        ~WaitForLooks() {
            for (LookStretch& s : stretches) {
                try {
                    lookArena().execute([&] { s.looking.wait(); });
                } catch (...) { // (a failed look no check waits for any more)
                }
            }
        }
    } waitForLooks{stretches};
    if (!pairs.empty()) startLooking(0);
    OpenFolders folders;
    for (size_t from = 0; from < pairs.size(); from += stretch) {
        const size_t to = std::min(pairs.size(), from + stretch);
        LookStretch& current = stretches[(from / stretch) % 2];
        if (to < pairs.size()) startLooking(to);
        reads.release();
        folders.clear();
        reads = index_->holdReads();
        for (size_t i = from; i < to; ++i) {
            auto& [entry, path, length] = pairs[i];
            if (covered(path)) continue;
            LookedAhead& looked = current.take(i);
            looked.path = &path;
            auto checked = validate(*entry, path, now, nullptr, &folders, nullptr, &looked);
            if (auto* refusal = std::get_if<Refusal>(&checked)) {
                result.blocked.push_back(BlockedItem{*entry, std::move(path), refusal->text});
            } else {
                PlannedItem& item = result.items[planned++];
                item = std::move(std::get<PlannedItem>(checked));
                const std::string_view kept = item.path;
                accepted.insert(kept);
                if (kept.size() >= acceptedEnds.size()) acceptedEnds.resize(kept.size() + 1);
                acceptedEnds[kept.size()].set(lastByte(kept));
            }
        }
    }
    result.items.resize(planned);
    return result;
}

std::string Cleaner::rulesUnreadable(const std::string& problem) {
    return "Nothing is removed while your rules file can't be read. " + problem;
}

std::string Cleaner::notInstalled(const std::string& program) {
    return std::string(PathText::nameOf(program)) + " isn't installed, so this can't be cleaned with it.";
}

std::variant<Classification, Cleaner::Refusal> Cleaner::ruleChecks(const EntryInfo& entry, const std::string& path,
                                                                   double now,
                                                                   const std::optional<int64_t>* resolvedId) const {
    // Without the user's own rules, what they protect would read as removable: fail closed.
    if (const auto& problem = classifier_->unreadableUserRules()) return Refusal{rulesUnreadable(*problem)};
    // A home of "/" would make every path the user's: nothing is removed, commands included.
    if (!UserFolders::isCleanableHome(home_)) return Refusal{std::string(homeIsRoot)};
    const auto resolved = resolvedId ? *resolvedId : index_->resolve(path);
    if (!resolved || *resolved != entry.id) return Refusal{kNotInScan};
    if (!PathText::isPlainAbsolute(path)) return Refusal{kUnusualPath};
    if (!Utf8Text::isValid(path)) return Refusal{kNotText};

    Classification classification = classifier_->classify(entry, path, *index_, now);
    if (classification.tier == SafetyTier::protected_) return Refusal{"Protected: " + classification.reason};
    return classification;
}

std::optional<Cleaner::Refusal> Cleaner::commandCheck(const Rule& rule) const {
    const std::vector<std::string>& argv = rule.cleanup.argv;
    if (programInstalled_ && !argv.empty() && !programInstalled_(argv.front())) return Refusal{notInstalled(argv.front())};
    return std::nullopt;
}

std::variant<uint64_t, Cleaner::Refusal> Cleaner::offer(const EntryInfo& entry, const std::string& path, double now) const {
    auto checked = ruleChecks(entry, path, now, nullptr);
    if (auto* refusal = std::get_if<Refusal>(&checked)) return *refusal;
    const Classification& classification = std::get<Classification>(checked);
    if (classification.rule && classification.rule->cleanup.isCommand()) {
        if (auto refusal = commandCheck(*classification.rule)) return *refusal;
        return entry.totalAlloc;
    }
    if (!UserFolders::isInsideHome(path, home_)) return Refusal{kOutsideHome};
    const bool contentsOnly =
        classification.rule && classification.rule->contentsOnly && entry.kind == EntryKind::directory;
    if (auto held = protectedBelow(entry, path, classification.tier == SafetyTier::safe, contentsOnly))
        return Refusal{std::string(holdsProtectedPrefix) + *held + "."};
    // What another program removed since the scan is promised no more.
    if (nothingAt(path)) return Refusal{kGone};
    return plannedBytes(entry, path, classification, contentsOnly);
}

std::variant<PlannedItem, Cleaner::Refusal> Cleaner::validate(const EntryInfo& entry, const std::string& path,
                                                              double now, Seen* seen, OpenFolders* folders,
                                                              const std::optional<int64_t>* resolvedId,
                                                              LookedAhead* ahead) const {
    auto checked = ruleChecks(entry, path, now, resolvedId);
    if (auto* refusal = std::get_if<Refusal>(&checked)) return *refusal;
    Classification classification = std::move(std::get<Classification>(checked));

    std::vector<std::string> warnings;
    if (!classification.rule) {
        warnings.push_back(kUnrecognised);
    } else {
        const Rule& rule = *classification.rule;
        for (const auto& app : rule.quitApps)
            if (isAppRunning_(app)) return Refusal{"Quit " + app + " first. It is using this data."};
        if (rule.cleanup.isCommand()) {
            if (auto refusal = commandCheck(rule)) return *refusal;
            PlannedItem item;
            item.entry = entry;
            item.path = path;
            item.bytes = entry.totalAlloc;
            item.command = CommandSpec{rule.cleanup.argv, rule.cleanup.summary};
            item.classification = std::move(classification);
            return item;
        }
    }

    // (The running applications are asked for only about an application's data folder.)
    if (applicationFolder(path, home_))
        if (auto app = owner(path, home_, runningApps_()))
            return Refusal{*app + " is running and this looks like its data. Quit it first."};
    if (!UserFolders::isInsideHome(path, home_)) return Refusal{kOutsideHome};

    // The item is looked at inside its folder, opened with no link on the way (so the path is its real
    // path); the folders of a stretch of checks are opened once each.
    // (The folder's path is made only where the look needs it.)
    std::string parentShown;
    auto parentPath = [&]() -> const std::string& {
        if (parentShown.empty()) parentShown = PathText::parentOf(path);
        return parentShown;
    };
    struct stat st;
    OpenFolder parent;
    bool lookedInFolder = false;
    if (ahead && ahead->looked) {
        parent = ahead->parent;
        lookedInFolder = ahead->found;
        if (lookedInFolder) st = ahead->status;
    } else {
        const std::string name(PathText::nameOf(path));
        if (folders)
            if (auto known = folders->find(parentPath()); known != folders->end()) parent = known->second;
        if (!parent.fd) {
            parent.fd = std::make_shared<UniqueFd>(SafeFolder::open(parentPath()));
            const auto identity = *parent.fd ? SafeFolder::identity(parent.fd->get()) : std::nullopt;
            if (identity) {
                parent.identity = *identity;
                if (folders) folders->emplace(parentShown, parent);
            } else {
                parent.fd.reset();
            }
        }
        lookedInFolder = parent.fd && ::fstatat(parent.fd->get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    }
    if (lookedInFolder) {
        if (seen) {
            seen->item = {st.st_dev, st.st_ino};
            seen->mode = st.st_mode;
            seen->parent = parent.identity;
            seen->parentFd = parent.fd;
        }
    } else {
        // Why not, told by the path as given: gone, a parent out of reach, a link on the way.
        if (::lstat(path.c_str(), &st) != 0) return Refusal{kGone};
        char* real = ::realpath(parentPath().c_str(), nullptr);
        if (!real) return Refusal{kParentUnreachable};
        const bool throughLink = parentShown != real;
        std::free(real);
        if (throughLink) return Refusal{kThroughLink};
        if (seen) {
            struct stat parentStatus;
            if (::lstat(parentShown.c_str(), &parentStatus) != 0) return Refusal{kParentUnreachable};
            seen->item = {st.st_dev, st.st_ino};
            seen->parent = {parentStatus.st_dev, parentStatus.st_ino};
        }
    }

    const bool contentsOnly =
        classification.rule && classification.rule->contentsOnly && entry.kind == EntryKind::directory;
    if (auto held = protectedBelow(entry, path, classification.tier == SafetyTier::safe, contentsOnly))
        return Refusal{std::string(holdsProtectedPrefix) + *held + "."};

    const int64_t currentMTime = static_cast<int64_t>(st.st_mtim.tv_sec);
    const int64_t scannedMTime = static_cast<int64_t>(std::trunc(entry.mtime));
    if (std::llabs(currentMTime - scannedMTime) > 2) warnings.push_back(kChangedSinceScan);
    if (now - static_cast<double>(currentMTime) < 3600) warnings.push_back(kChangedRecently);

    // (The open-file check takes the item's type from the look above rather than looking again.)
    if (auto* reading = ProcessTable::SharedReading::current(); reading && lookedInFolder)
        reading->lookedAt(path, st.st_mode, true); // (a plain path, its folder opened with no link on the way)
    OpenFileResult users = openFileUsers_(path);
    if (!users.users.empty()) {
        std::string names;
        for (size_t i = 0; i < users.users.size() && i < 3; ++i) names += (i ? ", " : "") + users.users[i];
        return Refusal{"In use right now by " + names + ". Quit it first."};
    }
    if (!users.complete) warnings.push_back(kOpenCheckIncomplete);

    PlannedItem item;
    item.entry = entry;
    item.bytes = plannedBytes(entry, path, classification, contentsOnly);
    if (ahead && ahead->path && ahead->path == &path) item.path = std::move(*ahead->path); // (`path` is not used after)
    else item.path = path;
    item.contentsOnly = contentsOnly;
    item.classification = std::move(classification);
    item.warnings = std::move(warnings);
    return item;
}

uint64_t Cleaner::plannedBytes(const EntryInfo& entry, const std::string& path, const Classification& classification,
                               bool contentsOnly) const {
    if (entry.kind != EntryKind::directory) return entry.totalAlloc;
    const bool safe = classification.tier == SafetyTier::safe;
    const bool aroundKeptData = safe && (contentsOnly || holdsKeptDataIndexed(entry));
    if (!aroundKeptData && !contentsOnly) return entry.totalAlloc;
    // In pieces: the folder itself stays, and so does whatever the pieces leave.
    uint64_t bytes = 0;
    for (const EntryInfo& child : index_->children(entry.id, std::max<int64_t>(index_->childCount(entry.id), 1))) {
        const std::string below = path + "/" + child.name;
        // A piece that is gone from the disk is no piece of the run.
        if (nothingAt(below)) continue;
        if (aroundKeptData) bytes = saturatingAdd(bytes, cleanableBytes(child, below, 0));
        else if (classifier_->classify(below, std::nullopt, UtcDate::now()).tier != SafetyTier::protected_)
            bytes = saturatingAdd(bytes, child.totalAlloc);
    }
    return bytes;
}

uint64_t Cleaner::cleanableBytes(const EntryInfo& entry, const std::string& path, int depth) const {
    // As cleanableTargets and remove decide on disk: kept data stays, a protected piece is skipped, a
    // folder holding kept data is cleaned around it (to the same depth), anything else goes whole.
    if (classifier_->mustKeepInside(path)) return 0;
    if (classifier_->classify(path, std::nullopt, UtcDate::now()).tier == SafetyTier::protected_) return 0;
    if (entry.kind != EntryKind::directory || !holdsKeptDataIndexed(entry)) return entry.totalAlloc;
    if (depth > 7) return 0;
    uint64_t bytes = 0;
    for (const EntryInfo& child : index_->children(entry.id, std::max<int64_t>(index_->childCount(entry.id), 1)))
        if (const std::string below = path + "/" + child.name; !nothingAt(below))
            bytes = saturatingAdd(bytes, cleanableBytes(child, below, depth + 1));
    return bytes;
}

bool Cleaner::holdsKeptDataIndexed(const EntryInfo& entry) const {
    const auto& keptNames = classifier_->keepInsideLeafNames();
    if (keptNames.empty() || entry.kind != EntryKind::directory) return false;
    const std::vector<std::string> names(keptNames.begin(), keptNames.end());
    for (const auto& [id, depth] : index_->namedBelow(entry.id, names, 1, 256)) {
        const Classification c = classifier_->classify(index_->path(id), std::nullopt, UtcDate::now());
        if (c.tier == SafetyTier::protected_ && c.rule && c.rule->keepInside) return true;
    }
    return false;
}

std::optional<std::string> Cleaner::protectedBelow(const EntryInfo& entry, const std::string& path, bool safe,
                                                   bool contentsOnly) const {
    if (entry.kind != EntryKind::directory) return std::nullopt;
    const Classifier::ProtectedMarks& marks = classifier_->protectedMarks();
    // Would removing the folder take this protected item with it? Not when the removal itself keeps it: a
    // direct child of a folder cleaned by contents is checked again as a target, and a safe folder is
    // cleaned around sign-in data.
    auto lost = [&](const std::string& below, size_t depth) {
        if (contentsOnly && depth == 1) return false;
        Classification c = classifier_->classify(below);
        if (c.tier != SafetyTier::protected_) return false;
        return !(safe && c.rule && c.rule->keepInside);
    };
    auto depthBelow = [&](const std::string& below) {
        return static_cast<size_t>(std::count(below.begin() + static_cast<std::ptrdiff_t>(path.size()), below.end(), '/'));
    };
    const std::string prefix = path + "/";
    for (const auto* list : {&marks.paths, &marks.keptPaths}) {
        if (safe && list == &marks.keptPaths) continue;
        for (const auto& p : *list)
            if (p.starts_with(prefix) && index_->resolve(p) && lost(p, depthBelow(p))) return p;
    }
    std::vector<std::string> names = marks.names;
    if (!safe) names.insert(names.end(), marks.keptNames.begin(), marks.keptNames.end());
    if (names.empty()) return std::nullopt;
    for (const auto& [id, depth] : index_->namedBelow(entry.id, names, contentsOnly ? 2 : 1, 256)) {
        const std::string below = index_->path(id);
        if (below.starts_with(prefix) && lost(below, static_cast<size_t>(depth))) return below;
    }
    return std::nullopt;
}

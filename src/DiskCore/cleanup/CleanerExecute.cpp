// Carrying out a plan, and purging and restoring what went to the Trash.
#include "cleanup/Cleaner.h"

#include "platform/Trash.h"
#include "util/UtcDate.h"
#include "util/Utf8Text.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const std::string kNotText = "The path is not valid UTF-8 text, so Tindlewick won't remove it.";
const std::string kUserCommand = "Commands of your own rules are never run.";

struct DirCloser {
    void operator()(DIR* d) const { if (d) ::closedir(d); }
};

// The folder at `path` opened without following a link at the path itself; null when it is not a folder now.
std::unique_ptr<DIR, DirCloser> openFolder(const std::string& path, int parentFd = AT_FDCWD) {
    int fd = ::openat(parentFd, path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return nullptr;
    DIR* d = ::fdopendir(fd);
    if (!d) ::close(fd);
    return std::unique_ptr<DIR, DirCloser>(d);
}

// The names in a folder in byte order; none when it is not a folder (links are never followed) or
// can't be read.
std::vector<std::string> listNames(const std::string& path) {
    std::vector<std::string> names;
    auto dir = openFolder(path);
    if (!dir) return names;
    while (dirent* e = ::readdir(dir.get())) {
        std::string_view name = e->d_name;
        if (name == "." || name == "..") continue;
        names.emplace_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string joined(const std::vector<std::string>& parts) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) out += (i ? " " : "") + parts[i];
    return out;
}

std::string statusText(const CleanupOutcome::Status& status) {
    switch (status.kind) {
    case CleanupOutcome::Status::Kind::skipped: return "skipped";
    case CleanupOutcome::Status::Kind::failed: return "failed";
    case CleanupOutcome::Status::Kind::done: break;
    }
    return "done";
}

CleanupOutcome skippedOutcome(const std::string& path, uint64_t bytes, std::string method, std::string text) {
    CleanupOutcome o;
    o.path = path;
    o.bytes = bytes;
    o.method = std::move(method);
    o.status = CleanupOutcome::Status::skipped(std::move(text));
    return o;
}

CleanupOutcome failedOutcome(const std::string& path, std::string method, std::string text) {
    CleanupOutcome o;
    o.path = path;
    o.bytes = 0;
    o.method = std::move(method);
    o.status = CleanupOutcome::Status::failed(std::move(text));
    return o;
}

} // namespace

struct Cleaner::Removal {
    CleanupOutcome outcome;
    std::optional<uint64_t> trashedInode;
};

CleanupReport Cleaner::execute(const CleanupPlan& plan, RemovalMode mode, bool dryRun) const {
    CleanupReport report;
    report.batch = Uuid::random();
    report.mode = mode;
    report.dryRun = dryRun;
    std::vector<AuditRecord> records;

    for (const auto& planned : plan.items) {
        auto checked = validate(planned.entry, planned.path, UtcDate::now());
        if (auto* refusal = std::get_if<Refusal>(&checked)) {
            report.outcomes.push_back(skippedOutcome(planned.path, 0, "none", refusal->text));
            continue;
        }
        const PlannedItem& item = std::get<PlannedItem>(checked);
        const Classification& classification = item.classification;
        auto audit = [&](const CleanupOutcome& outcome, std::optional<uint64_t> inode) {
            AuditRecord r;
            r.id = Uuid::random();
            r.batch = report.batch;
            r.date = UtcDate::now();
            r.kind = "clean";
            r.path = outcome.path;
            r.trashedTo = outcome.trashedTo;
            r.bytes = outcome.bytes;
            r.method = outcome.method;
            if (classification.rule) r.ruleID = classification.rule->id;
            r.tier = std::string(rawValue(classification.tier));
            r.status = statusText(outcome.status);
            if (!outcome.status.isDone()) r.error = outcome.status.text;
            if (outcome.trashedTo) r.trashedInode = inode;
            records.push_back(std::move(r));
        };

        if (item.command) {
            CleanupOutcome outcome;
            outcome.path = item.path;
            outcome.bytes = 0;
            outcome.method = "command";
            if (classification.rule && classification.rule->id.rfind("user:", 0) == 0) {
                // Rules the user wrote never run programs, whatever their file says.
                outcome.method = "none";
                outcome.status = CleanupOutcome::Status::skipped(kUserCommand);
            } else if (dryRun) {
                outcome.status = CleanupOutcome::Status::skipped("Dry run: would run " + joined(item.command->argv));
            } else {
                CommandResult result = runCommand_(item.command->argv);
                if (result.status == 0)
                    outcome.status = CleanupOutcome::Status::done();
                else
                    outcome.status = CleanupOutcome::Status::failed(
                        "exit " + std::to_string(result.status) + ": " +
                        Utf8Text::lastCharacters(Utf8Text::repaired(result.output), 300));
            }
            report.outcomes.push_back(outcome);
            audit(outcome, std::nullopt);
            continue;
        }

        std::vector<std::pair<std::string, uint64_t>> targets;
        const bool safe = classification.tier == SafetyTier::safe;
        if (safe && (item.contentsOnly || holdsKeptData(item.path))) {
            const auto names = listNames(item.path);
            for (const auto& name : names)
                for (auto& path : cleanableTargets(item.path + "/" + name, 0)) {
                    uint64_t bytes = indexedBytes(path);
                    targets.emplace_back(std::move(path), bytes);
                }
            if (targets.empty()) {
                if (!names.empty())
                    report.outcomes.push_back(skippedOutcome(item.path, 0, "none", std::string(onlySignInDataLeft)));
                continue;
            }
        } else if (item.contentsOnly) {
            for (const auto& name : listNames(item.path)) {
                std::string path = item.path + "/" + name;
                uint64_t bytes = indexedBytes(path);
                targets.emplace_back(std::move(path), bytes);
            }
        } else {
            targets.emplace_back(item.path, item.bytes);
        }

        for (const auto& [path, bytes] : targets) {
            Removal removal = remove(path, bytes, mode, dryRun);
            report.outcomes.push_back(removal.outcome);
            audit(removal.outcome, removal.trashedInode);
        }
    }

    if (!dryRun) audit_->append(records);
    return report;
}

Cleaner::Removal Cleaner::remove(const std::string& path, uint64_t bytes, RemovalMode mode, bool dryRun) const {
    Removal removal;
    if (!Utf8Text::isValid(path)) {
        removal.outcome = skippedOutcome(path, 0, "none", kNotText);
        return removal;
    }
    if (classifier_->classify(path, std::nullopt, UtcDate::now()).tier == SafetyTier::protected_) {
        removal.outcome = skippedOutcome(path, 0, "none", "Protected");
        return removal;
    }
    const std::string method = mode == RemovalMode::trash ? "trash" : "delete";
    if (dryRun) {
        removal.outcome = skippedOutcome(path, bytes, method, "Dry run");
        return removal;
    }

    CleanupOutcome& o = removal.outcome;
    o.path = path;
    o.method = method;
    if (mode == RemovalMode::trash) {
        Trash::MoveResult moved = Trash::moveToTrash(path);
        if (!moved.ok) {
            o = failedOutcome(path, method, moved.error);
            return removal;
        }
        if (!moved.trashedTo.empty()) {
            removal.trashedInode = AuditLog::inode(moved.trashedTo);
            o.trashedTo = moved.trashedTo;
        }
    } else if (auto error = Trash::deleteTree(path)) {
        o = failedOutcome(path, method, *error);
        return removal;
    }
    o.bytes = bytes;
    o.status = CleanupOutcome::Status::done();
    o.indexUpdated = index_->forgetChecked(path) != ForgetResult::failed;
    return removal;
}

bool Cleaner::holdsKeptData(const std::string& path) const {
    const auto& keptNames = classifier_->keepInsideLeafNames();
    if (keptNames.empty()) return false;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;

    bool error = false;
    std::vector<std::string> folders{path};
    bool first = true;
    while (!folders.empty()) {
        const std::string folder = std::move(folders.back());
        folders.pop_back();
        auto dir = openFolder(folder);
        if (!dir) {
            if (first) return true;  // can't look inside at all
            error = true;
            continue;
        }
        first = false;
        errno = 0;
        while (dirent* e = ::readdir(dir.get())) {
            std::string_view name = e->d_name;
            if (name == "." || name == "..") continue;
            std::string child = folder + "/" + std::string(name);
            if (keptNames.count(lowered(name))) {
                Classification c = classifier_->classify(child, std::nullopt, UtcDate::now());
                if (c.tier == SafetyTier::protected_ && c.rule && c.rule->keepInside) return true;
            }
            bool isFolder = e->d_type == DT_DIR;
            if (e->d_type == DT_UNKNOWN) {
                struct stat cs;
                if (::fstatat(::dirfd(dir.get()), e->d_name, &cs, AT_SYMLINK_NOFOLLOW) == 0)
                    isFolder = S_ISDIR(cs.st_mode);
                else
                    error = true;
            }
            if (isFolder) folders.push_back(std::move(child));
            errno = 0;
        }
        if (errno != 0) error = true;
    }
    return error;
}

std::vector<std::string> Cleaner::cleanableTargets(const std::string& path, int depth) const {
    if (classifier_->mustKeepInside(path)) return {};
    if (!holdsKeptData(path)) return {path};
    if (depth > 7) return {};
    std::vector<std::string> targets;
    for (const auto& name : listNames(path))
        for (auto& target : cleanableTargets(path + "/" + name, depth + 1)) targets.push_back(std::move(target));
    return targets;
}

uint64_t Cleaner::indexedBytes(const std::string& path) const {
    if (auto id = index_->resolve(path))
        if (auto entry = index_->entry(*id)) return entry->totalAlloc;
    return 0;
}

PurgeResult Cleaner::purgeTrashed() const { return TrashedItems::purge(*audit_); }

Cleaner::RestoreResult Cleaner::restore(std::optional<Uuid> batch) const { return TrashedItems::restore(*audit_, batch); }

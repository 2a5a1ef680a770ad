#pragma once
#include "rules/Classifier.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

// The user's rules as their file holds them now. Every use asks current(), which compares the file's
// identity and modification time with those of the last read and reads the file again when they differ,
// so nothing is ever judged under rules older than the file on disk. Any thread may ask; a read in
// progress holds the others back.
class LiveRules {
public:
    // What a file looked like when it was read: absent, or its device, inode, size and times.
    struct Stamp {
        bool exists = false;
        uint64_t device = 0;
        uint64_t inode = 0;
        uint64_t size = 0;
        int64_t mtimeSeconds = 0;
        int64_t mtimeNanoseconds = 0;
        int64_t ctimeSeconds = 0;
        int64_t ctimeNanoseconds = 0;

        bool operator==(const Stamp&) const = default;
        // The file at `path` now (links followed); absent when nothing can be looked at there.
        static Stamp of(const std::string& path);
    };

    // One read of the file: what the loader gave, the classifier built from it, and the file's stamp.
    struct Snapshot {
        std::string path;
        Classifier::LoadedRules loaded;
        std::shared_ptr<const Classifier> classifier;
        Stamp stamp;
        // A file changed so recently that a change within the same tick of its clock could still follow
        // unseen: the next current() reads it again (and keeps this snapshot when nothing differs).
        bool settled = true;

        // The file loaded with problems, or could not be read: some of the user's rules are missing.
        bool incomplete() const { return loaded.unreadable || !loaded.problems.empty(); }
    };

    // `path` gives the rules file's location at each check (the data folder's rules.json by default);
    // `now` is the wall clock, in seconds since 1970.
    explicit LiveRules(std::string home, std::function<std::string()> path = Classifier::userRulesURL,
                       std::function<double()> now = nullptr);

    LiveRules(const LiveRules&) = delete;
    LiveRules& operator=(const LiveRules&) = delete;

    // The rules as the file holds them now, read again when the file changed since the last read. The
    // same classifier object comes back for as long as the file's contents give the same rules, so a
    // caller tells a change of the rules by comparing classifiers.
    std::shared_ptr<const Snapshot> current();
    // The last snapshot read, without looking at the file.
    std::shared_ptr<const Snapshot> last() const;

    const std::string& home() const { return home_; }

    // Seconds within which a change of the file may share its modification time with the read before it.
    static constexpr double settleSeconds = 2.0;

private:
    std::shared_ptr<const Snapshot> read(const std::string& path, const Stamp& stamp) const;

    std::string home_;
    std::function<std::string()> path_;
    std::function<double()> now_;
    mutable std::mutex mutex_;
    std::shared_ptr<const Snapshot> snapshot_;
};

/*
 * Stats the rules file on each check and loads it again only when the path or stamp differs or the
 * last read was unsettled. The stamp is taken before the load and again after it, so a write in
 * between leaves the snapshot unsettled. Published snapshots are replaced, not modified, so
 * callers can keep theirs.
 */
#include "rules/LiveRules.h"

#include "util/UtcDate.h"

#include <sys/stat.h>

LiveRules::Stamp LiveRules::Stamp::of(const std::string& path) {
    Stamp stamp;
    struct stat st {};
    // Any failure gives the absent stamp, whatever errno says, and two absent stamps compare
    // equal.
    if (::stat(path.c_str(), &st) != 0) return stamp;
    stamp.exists = true;
    stamp.device = static_cast<uint64_t>(st.st_dev);
    stamp.inode = static_cast<uint64_t>(st.st_ino);
    stamp.size = static_cast<uint64_t>(st.st_size);
    stamp.mtimeSeconds = st.st_mtim.tv_sec;
    stamp.mtimeNanoseconds = st.st_mtim.tv_nsec;
    stamp.ctimeSeconds = st.st_ctim.tv_sec;
    stamp.ctimeNanoseconds = st.st_ctim.tv_nsec;
    return stamp;
}

LiveRules::LiveRules(std::string home, std::function<std::string()> path, std::function<double()> now)
    : home_(std::move(home)), path_(std::move(path)), now_(now ? std::move(now) : [] { return UtcDate::now(); }) {}

std::shared_ptr<const LiveRules::Snapshot> LiveRules::read(const std::string& path, const Stamp& stamp) const {
    auto snapshot = std::make_shared<Snapshot>();
    snapshot->path = path;
    snapshot->stamp = stamp;
    snapshot->loaded = Classifier::loadUserRules(path, home_);
    // A file that changed while it was read is read again at the next check.
    const Stamp after = Stamp::of(path);
    // The added second rounds up to the end of the second of the change: for a time of 100.7,
    // changed is 101 and the file settles once now_() reaches 103.
    const double changed = static_cast<double>(std::max(after.mtimeSeconds, after.ctimeSeconds)) + 1.0;
    snapshot->settled = after == stamp && (!stamp.exists || now_() - changed >= settleSeconds);
    return snapshot;
}

std::shared_ptr<const LiveRules::Snapshot> LiveRules::current() {
    // Held through the stat, load and build, so path_ and now_ must not call current() or last():
    // the mutex is not recursive.
    std::lock_guard lock(mutex_);
    const std::string path = path_();
    const Stamp stamp = Stamp::of(path);
    if (snapshot_ && snapshot_->settled && snapshot_->path == path && snapshot_->stamp == stamp) return snapshot_;
    std::shared_ptr<const Snapshot> fresh = read(path, stamp);
    const bool sameRules = snapshot_ && snapshot_->path == path && snapshot_->loaded.rules == fresh->loaded.rules &&
                           snapshot_->loaded.problems == fresh->loaded.problems &&
                           snapshot_->loaded.unreadable == fresh->loaded.unreadable;
    if (sameRules) {
        // Nothing that decides a verdict changed: the classifier already built serves on.
        auto kept = std::make_shared<Snapshot>(*fresh);
        kept->classifier = snapshot_->classifier;
        if (snapshot_->stamp == kept->stamp && snapshot_->settled == kept->settled) return snapshot_;
        snapshot_ = std::move(kept);
        return snapshot_;
    }
    auto built = std::make_shared<Snapshot>(*fresh);
    built->classifier = Classifier::withLoadedRules(home_, built->loaded);
    snapshot_ = std::move(built);
    return snapshot_;
}

// Null until a call of current() has stored a snapshot.
std::shared_ptr<const LiveRules::Snapshot> LiveRules::last() const {
    std::lock_guard lock(mutex_);
    return snapshot_;
}

#include "SnapshotSource.h"

#include <sys/stat.h>

#include <cerrno>
#include <vector>

struct SnapshotSource::State {
    std::optional<std::string> readFor;   // the fingerprint the cached reading was taken at
    Reading cached;
    bool reading = false;
    std::string readingFor;
    std::vector<std::function<void(const Reading&)>> waiting;
};

SnapshotSource::SnapshotSource(Reader reader, std::vector<std::string> paths, std::shared_ptr<TaskRunner> tasks)
    : reader_(std::move(reader)), paths_(std::move(paths)), tasks_(std::move(tasks)),
      state_(std::make_shared<State>()) {}

SnapshotSource::~SnapshotSource() = default;

SnapshotSource::Reading SnapshotSource::readStandard() {
    Reading r;
    const std::string path = SweepSnapshot::standardURL();
    r.snapshot = SweepSnapshot::read(path, r.problem);
    // The pie has room for a few words: the file is named by the message, not by its whole path.
    if (r.problem.rfind(path, 0) == 0) r.problem = "the file" + r.problem.substr(path.size());
    return r;
}

// lstat only: it never opens the file, so a FIFO or a device in its place costs nothing here.
std::string SnapshotSource::fingerprint() const {
    std::string print;
    for (const std::string& path : paths_) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) {
            print += "-" + std::to_string(errno) + ";";
            continue;
        }
        print += std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" + std::to_string(st.st_mode) +
                 ":" + std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) + "." +
                 std::to_string(st.st_mtim.tv_nsec) + ":" + std::to_string(st.st_ctim.tv_sec) + "." +
                 std::to_string(st.st_ctim.tv_nsec) + ";";
    }
    return print;
}

void SnapshotSource::get(std::function<void(const Reading&)> done) {
    const std::string now = fingerprint();
    State& s = *state_;
    if (s.readFor == now && !s.reading) {
        if (done) done(s.cached);
        return;
    }
    if (done) s.waiting.push_back(std::move(done));
    // A reading under way for the same file serves this request too; one for an older file is followed
    // by another when it ends.
    if (s.reading) return;
    s.reading = true;
    s.readingFor = now;
    std::weak_ptr<State> weak = state_;
    tasks_->background(TaskPriority::userInitiated, [reader = reader_, tasks = tasks_, weak, this] {
        auto reading = std::make_shared<Reading>(reader());
        tasks->toMain([reading, weak, this] {
            std::shared_ptr<State> state = weak.lock();
            if (!state) return;
            state->reading = false;
            state->readFor = state->readingFor;
            state->cached = std::move(*reading);
            auto waiting = std::move(state->waiting);
            state->waiting.clear();
            for (auto& fn : waiting) fn(state->cached);
            // Changed while it was read: read again for the next request.
            if (weak.lock() && state->readFor != fingerprint()) refresh();
        });
    });
}

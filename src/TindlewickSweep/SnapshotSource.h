#pragma once
#include "core/TaskRunner.h"
#include "sweep/SweepSnapshot.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

// The helper's copy of sweep.json. The file is read on a pool thread, and read again only when it has
// changed (another inode, size or change time), so a press never waits on the disk or on parsing: a
// huge or damaged file costs one reading, and its problem is known at once on every later press.
class SnapshotSource {
public:
    // What a reading found: the snapshot, or why the file there gives none (empty when there is no file).
    struct Reading {
        std::optional<SweepSnapshot> snapshot;
        std::string problem;
    };
    // Reads the file; runs on a pool thread.
    using Reader = std::function<Reading()>;

    // `paths` are the files whose change means reading again (the file and the one read in its place).
    SnapshotSource(Reader reader, std::vector<std::string> paths, std::shared_ptr<TaskRunner> tasks);
    ~SnapshotSource();

    // The reading for the file as it is now, to `done` on the GUI thread: at once when the file is
    // unchanged since the last reading, else once a new reading is through. Readings asked for while one
    // runs share it.
    void get(std::function<void(const Reading&)> done);
    // Starts a reading when the file has changed, so the next get finds it done.
    void refresh() { get(nullptr); }

    // The standard reader: SweepSnapshot::read of the standard file.
    static Reading readStandard();

private:
    struct State;
    std::string fingerprint() const;

    Reader reader_;
    std::vector<std::string> paths_;
    std::shared_ptr<TaskRunner> tasks_;
    std::shared_ptr<State> state_;
};

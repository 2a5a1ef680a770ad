#pragma once
#include "TempDir.h"

#include <fstream>
#include <string>
#include <unistd.h>

// A Trash folder of this user laid out like a mounted disk's ("<dir>/.Trash-<uid>"), filled by hand.
class FakeTrash {
public:
    explicit FakeTrash(const TempDir& dir) : folder_(dir / (".Trash-" + std::to_string(::getuid()))) {
        dir.mkdir(".Trash-" + std::to_string(::getuid()) + "/files");
        dir.mkdir(".Trash-" + std::to_string(::getuid()) + "/info");
    }
    const std::string& folder() const { return folder_; }
    std::string item(const std::string& name) const { return folder_ + "/files/" + name; }
    std::string info(const std::string& name) const { return folder_ + "/info/" + name + ".trashinfo"; }

    // A trashed file `name` of `bytes` bytes whose information file names `original` (as written).
    std::string put(const std::string& name, const std::string& original, size_t bytes = 10) const {
        std::ofstream(item(name)) << std::string(bytes, 'x');
        writeInfo(name, original);
        return item(name);
    }
    void writeInfo(const std::string& name, const std::string& pathValue) const {
        std::ofstream(info(name)) << "[Trash Info]\nPath=" << pathValue << "\nDeletionDate=2026-01-02T03:04:05\n";
    }

private:
    std::string folder_;
};

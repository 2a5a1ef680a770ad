#pragma once
#include "TempDir.h"

#include <ctime>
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

    // The form of a .trashinfo's DeletionDate (local time) for `when`, seconds since 1970.
    static std::string deletionDate(std::time_t when = std::time(nullptr)) {
        std::tm tm{};
        ::localtime_r(&when, &tm);
        char buf[32];
        std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
        return buf;
    }

    // A trashed file `name` of `bytes` bytes whose information file names `original` (as written) and
    // was written now.
    std::string put(const std::string& name, const std::string& original, size_t bytes = 10) const {
        std::ofstream(item(name)) << std::string(bytes, 'x');
        writeInfo(name, original);
        return item(name);
    }
    void writeInfo(const std::string& name, const std::string& pathValue, const std::string& date = deletionDate()) const {
        std::ofstream(info(name)) << "[Trash Info]\nPath=" << pathValue << "\nDeletionDate=" << date << "\n";
    }

private:
    std::string folder_;
};

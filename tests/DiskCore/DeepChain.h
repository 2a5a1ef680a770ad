#pragma once
// A chain of folders below `base` whose full paths outgrow the system's path limit (PATH_MAX), made and
// removed through descriptors (no call here ever names a path that long).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

#include "util/UniqueFd.h"

class DeepChain {
public:
    // `levels` folders of 200-byte names below `base`; 21 levels reach past 4,096 bytes.
    DeepChain(const std::string& base, int levels) : path_(base) {
        folders_.emplace_back(::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        for (int i = 0; i < levels; ++i) {
            const std::string name = std::string(197, 'd') + std::to_string(100 + i);
            if (::mkdirat(folders_.back().get(), name.c_str(), 0755) != 0) break;
            names_.push_back(name);
            folders_.emplace_back(::openat(folders_.back().get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            path_ += "/" + name;
        }
    }
    ~DeepChain() {
        for (const auto& [folder, name] : files_) ::unlinkat(folders_[folder].get(), name.c_str(), 0);
        while (folders_.size() > 1) {
            folders_.pop_back();
            ::unlinkat(folders_.back().get(), names_.back().c_str(), AT_REMOVEDIR);
            names_.pop_back();
        }
    }
    DeepChain(const DeepChain&) = delete;
    DeepChain& operator=(const DeepChain&) = delete;

    bool complete(int levels) const { return static_cast<int>(names_.size()) == levels && folders_.back().valid(); }
    // The full path of the deepest folder.
    const std::string& path() const { return path_; }
    // Writes `bytes` bytes into a file of the deepest folder; its full path.
    std::string write(const std::string& name, size_t bytes) {
        UniqueFd fd(::openat(folders_.back().get(), name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        EXPECT_TRUE(fd.valid()) << name;
        const std::string content(bytes, 'q');
        EXPECT_EQ(::write(fd.get(), content.data(), content.size()), static_cast<ssize_t>(bytes));
        files_.emplace_back(folders_.size() - 1, name);
        return path_ + "/" + name;
    }
    // The deepest folder's descriptor.
    int folder() const { return folders_.back().get(); }

private:
    std::string path_;
    std::vector<UniqueFd> folders_;
    std::vector<std::string> names_;
    std::vector<std::pair<size_t, std::string>> files_;
};

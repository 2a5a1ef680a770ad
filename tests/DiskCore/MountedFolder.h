#pragma once
// A bind mount made for one test, inside its own mount namespace (see RerunTest.h), undone when it goes.
#include <gtest/gtest.h>

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <string>

class MountedFolder {
public:
    MountedFolder(const std::string& source, const std::string& at) : at_(at) {
        mounted_ = ::mount(source.c_str(), at.c_str(), nullptr, MS_BIND, nullptr) == 0;
        EXPECT_TRUE(mounted_) << "bind mount of " << source << " on " << at << ": " << std::strerror(errno);
    }
    ~MountedFolder() {
        if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
    }
    MountedFolder(const MountedFolder&) = delete;
    MountedFolder& operator=(const MountedFolder&) = delete;
    bool ok() const { return mounted_; }

private:
    std::string at_;
    bool mounted_ = false;
};

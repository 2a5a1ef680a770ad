#pragma once
#include <filesystem>
#include <string>

// A fresh folder below the test's private root (same file system as the test home), removed afterwards.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // path()/relative
    std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }
    // Writes a file (creating parent folders) with `bytes` bytes of `fill`.
    std::string write(const std::string& relative, size_t bytes, char fill = 'x') const;
    std::string mkdir(const std::string& relative) const;

private:
    std::string path_;
};

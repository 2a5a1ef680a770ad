#pragma once
#include <string>
#include <sys/stat.h>

// Whether anything is at the path: a file, a folder or a link (a dangling link counts; nothing is followed).
inline bool onDisk(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

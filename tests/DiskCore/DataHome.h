#pragma once
#include <cstdlib>
#include <filesystem>
#include <string>

// Points the user's data folder (and so the home Trash) somewhere else while it lives.
class DataHome {
public:
    explicit DataHome(const std::string& folder) : saved_(std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "") {
        std::filesystem::create_directories(folder);
        ::setenv("XDG_DATA_HOME", folder.c_str(), 1);
    }
    ~DataHome() { ::setenv("XDG_DATA_HOME", saved_.c_str(), 1); }
    DataHome(const DataHome&) = delete;
    DataHome& operator=(const DataHome&) = delete;

private:
    std::string saved_;
};

#pragma once
#include <string>

// One running application as the cleaner sees it. On Linux `name` is the program's short name and
// `bundleID` its identifier: the Flatpak or Snap id when it has one, else the file name of its executable.
struct RunningApp {
    std::string name;
    std::string bundleID;

    bool operator==(const RunningApp&) const = default;
};

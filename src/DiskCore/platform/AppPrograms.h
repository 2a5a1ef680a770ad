#pragma once
#include <string>
#include <vector>

// What an application that a rule asks to quit is on Linux. Rules name applications as their makers do
// ("Visual Studio Code"); the running system knows programs: process and executable names, Flatpak and
// Snap ids. An application with no Linux build is no program here; a name the table does not know stands
// for itself, so a user's rule may name a program directly.
class AppPrograms {
public:
    // The names and ids under which `application` runs on Linux (empty: it has no Linux build).
    static std::vector<std::string> of(const std::string& application);
};

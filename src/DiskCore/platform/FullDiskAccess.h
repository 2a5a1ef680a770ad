#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Whether the running program can see the whole disk. Linux has no such grant, so outside a sandbox the
// answer is always true. Inside a Flatpak or Snap sandbox the check tries to read the user's real home
// folder (the kind of private data a sandbox hides) and answers false when it can't.
class FullDiskAccess {
public:
    static bool check();

    // What the check looks at, injectable for tests.
    struct Environment {
        bool inFlatpak = false;  // /.flatpak-info exists
        bool inSnap = false;     // $SNAP is set
        std::string realHome;    // $SNAP_REAL_HOME under Snap, else the home folder
        // The names in a folder (without "." and ".."), or nothing when it cannot be opened for reading.
        std::function<std::optional<std::vector<std::string>>(const std::string&)> listFolder;
    };
    static Environment currentEnvironment();
    // True outside a sandbox. Inside one: true when the real home can be listed and shows something the
    // sandbox does not put there itself (Flatpak shows a home holding only ".var"; Snap's own is "snap").
    static bool check(const Environment& environment);
};

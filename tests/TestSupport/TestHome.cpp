/*
 * Creates a unique root with a home inside and redirects the process environment there, which
 * child processes inherit.
 */
#include "TestHome.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

std::string makeTestHome() {
    std::string base = (std::filesystem::temp_directory_path() / "tindlewick-test-XXXXXX").string();
    if (!::mkdtemp(base.data())) throw std::runtime_error("mkdtemp failed");
    // One level below base, so the folders TempDir makes in base stay outside HOME.
    const std::string home = base + "/home";
    std::filesystem::create_directories(home);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
    ::setenv("TINDLEWICK_TEST_ROOT", base.c_str(), 1);
    return base;
}

void removeTestHome(const std::string& root) {
    // Filesystem errors land here instead of throwing, so a failed cleanup leaves the test result
    // alone.
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
}

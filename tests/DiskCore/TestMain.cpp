// Every core test runs with HOME, XDG_DATA_HOME, XDG_CONFIG_HOME and XDG_CACHE_HOME in a private
// temporary folder, so no test touches the real user's files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
    std::string base = (std::filesystem::temp_directory_path() / "tindlewick-test-XXXXXX").string();
    if (!::mkdtemp(base.data())) return 2;
    const std::string home = base + "/home";
    std::filesystem::create_directories(home);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
    ::setenv("TINDLEWICK_TEST_ROOT", base.c_str(), 1);
    ::testing::InitGoogleTest(&argc, argv);
    int rc = RUN_ALL_TESTS();
    std::error_code ec;
    std::filesystem::remove_all(base, ec);
    return rc;
}

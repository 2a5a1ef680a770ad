/*
 * Checks how UserFolders derives the home and data folders from HOME and XDG_DATA_HOME, and what
 * it does when a folder is relative, linked, missing or blocked by a file. The environment belongs
 * to the whole process, so tests change it only through an EnvGuard on the stack, which puts the
 * old value back even when an ASSERT ends the test early. The variables must be read anew on each
 * call, as one test points HOME to several places in turn.
 */
#include "platform/UserFolders.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

namespace UserFoldersTest {

// Sets a variable for as long as the guard lives, or unsets it when value is null. had tells a
// variable that was unset from one that was empty, so each is put back as it was. The old value is
// copied before the change, because setenv may invalidate the pointer from getenv.
struct EnvGuard {
    std::string name, old;
    bool had;
    EnvGuard(const char* n, const char* value) : name(n) {
        const char* v = std::getenv(n);
        had = v != nullptr;
        if (had) old = v;
        if (value) ::setenv(n, value, 1); else ::unsetenv(n);
    }
    ~EnvGuard() { if (had) ::setenv(name.c_str(), old.c_str(), 1); else ::unsetenv(name.c_str()); }
};

TEST(UserFolders, DataFolderFollowsXdgAndFallsBackToLegacyFile) {
    TempDir t;
    EnvGuard data("XDG_DATA_HOME", t.path().c_str());
    EXPECT_EQ(UserFolders::dataFolder(), t.path() + "/Tindlewick");
    EXPECT_EQ(UserFolders::dataFile("audit.jsonl"), t.path() + "/Tindlewick/audit.jsonl");
    // With only the legacy file on disk, that one is used; once the file in the new folder exists
    // too, the new one wins.
    t.write("Quillfen/audit.jsonl", 3);
    EXPECT_EQ(UserFolders::dataFile("audit.jsonl"), t.path() + "/Quillfen/audit.jsonl");
    t.write("Tindlewick/audit.jsonl", 3);
    EXPECT_EQ(UserFolders::dataFile("audit.jsonl"), t.path() + "/Tindlewick/audit.jsonl");
}

TEST(UserFolders, RelativeXdgIsIgnoredAndDataFolderIsPrivate) {
    TempDir t;
    EnvGuard home("HOME", t.path().c_str());
    EnvGuard data("XDG_DATA_HOME", "relative/path");
    EXPECT_EQ(UserFolders::dataHome(), t.path() + "/.local/share");
    ASSERT_TRUE(UserFolders::ensureDataFolder());
    struct stat st;
    ASSERT_EQ(::stat(UserFolders::dataFolder().c_str(), &st), 0);
    // All nine permission bits are compared: the owner has full access, group and others have
    // none.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(UserFolders, CanonicalHomeResolvesLinks) {
    TempDir t;
    t.mkdir("real/me");
    std::filesystem::create_directory_symlink(t.path() + "/real", t.path() + "/link");
    // home() drops the slash at the end but keeps the link; canonicalHome() resolves the link as
    // well.
    EnvGuard home("HOME", (t.path() + "/link/me/").c_str());
    EXPECT_EQ(UserFolders::home(), t.path() + "/link/me");
    // The expected path is made canonical too, since the temporary folder may itself lie behind a
    // link.
    EXPECT_EQ(UserFolders::canonicalHome(), std::filesystem::canonical(t.path() + "/real/me").string());
}

TEST(UserFolders, MakeFoldersCreatesParentsAndReportsWhatIsInTheWay) {
    TempDir t;
    EXPECT_EQ(UserFolders::makeFolders(t / "a/b/c", 0700), 0);
    struct stat st;
    ASSERT_EQ(::stat((t / "a/b/c").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(UserFolders::makeFolders(t / "a/b/c"), 0);  // already there
    t.write("file", 1);
    // The result is 0 or an error number. A file in the last place gives ENOTDIR, just as one
    // further up does.
    EXPECT_EQ(UserFolders::makeFolders(t / "file"), ENOTDIR);
    EXPECT_EQ(UserFolders::makeFolders(t / "file/below"), ENOTDIR);
}

// The one test of "inside the home" that suggestions, the snapshot and the cleaner share.
TEST(UserFolders, InsideTheHomeIsStrictlyBelowAHomeThatIsNotTheRoot) {
    struct Case {
        const char* path;
        const char* home;
        bool inside;
    };
    // The answer comes from the text of the two paths; none of them is created here.
    const Case cases[] = {
        {"/home/me/x", "/home/me", true},
        {"/home/me/a/b", "/home/me", true},
        {"/home/me", "/home/me", false},     // the home itself is never removed
        {"/home/mex/y", "/home/me", false},  // whole components only
        {"/home/x", "/home/me", false},
        {"/etc/passwd", "/", false},         // a home of "/" holds nothing to clean
        {"/home/me/x", "/", false},
        {"//x", "/", false},
        {"/x", "", false},
        {"/home/me/x", "/home/me/", false},  // not a home's own form
        {"/home/me/x", "home/me", false},
    };
    for (const Case& c : cases) EXPECT_EQ(UserFolders::isInsideHome(c.path, c.home), c.inside) << c.path << " in " << c.home;
    EXPECT_FALSE(UserFolders::isCleanableHome("/"));
    EXPECT_TRUE(UserFolders::isCleanableHome("/root"));
}

TEST(UserFolders, AHomeThatIsNotThereIsAProblem) {
    TempDir t;
    {
        // The inner block ends this guard, so HOME is back before the next case sets it.
        EnvGuard home("HOME", t.path().c_str());
        EXPECT_EQ(UserFolders::homeProblem(), std::nullopt);
    }
    {
        EnvGuard home("HOME", (t.path() + "/gone").c_str());
        EXPECT_EQ(UserFolders::homeProblem(), "Your home folder " + t.path() + "/gone doesn't exist.");
    }
    const std::string file = t.write("file", 3);
    EnvGuard home("HOME", file.c_str());
    EXPECT_EQ(UserFolders::homeProblem(), "Your home folder " + file + " isn't a folder.");
    // Asking about a missing home must not create it.
    EXPECT_FALSE(std::filesystem::exists(t.path() + "/gone"));
}

}  // namespace UserFoldersTest

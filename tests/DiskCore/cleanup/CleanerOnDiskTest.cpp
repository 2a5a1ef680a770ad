// Removing a folder takes what is in it on disk now, not what the scan saw: what it meets is classified
// before any of it goes, mounts inside it are never entered, and both modes answer alike for an item the
// user may not remove.
#include "OnDisk.h"
#include "CleanerFixture.h"
#include "MountedFolder.h"
#include "RerunTest.h"
#include "util/UtcDate.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace CleanerOnDiskTest {

const char* modeName(RemovalMode mode) { return mode == RemovalMode::trash ? "trash" : "permanent"; }

CleanupPlan planOne(CleanerFixture& f, Cleaner& c, const std::string& path) {
    return c.plan({f.entry(path)}, UtcDate::now() + 7200);
}

// Protected items the index does not name: made after the scan, matched by a glob rule (the user's or a
// built-in one), or inside a folder the scan could not read. The folder is refused whole, in both modes.
TEST(CleanerOnDisk, ProtectedItemsBelowThatTheIndexDoesNotNameRefuseTheFolder) {
    struct Case {
        const char* what;
        std::string made;      // below ~/junk/tree, after the scan
        std::string protects;  // the rule's path (empty: only the .git name)
        std::string first;     // the first protected item met, below ~/junk/tree
    };
    const std::vector<Case> cases = {
        {"a repository made after the scan", "sub/.git/HEAD", "", "sub/.git"},
        {"a user glob rule", "vault/passwords.kdbx", "~/**/*.kdbx", "vault/passwords.kdbx"},
        {"a glob like the built-in bundle rule", "Tool.app/Contents/binary", "**/*.app/**", "Tool.app/Contents"},
        {"a keyring in a folder the scan did not list", "locked/keyrings/login.keyring", "~/junk/tree/locked/keyrings",
         "locked/keyrings"},
    };
    for (const auto& c : cases) {
        for (RemovalMode mode : {RemovalMode::trash, RemovalMode::permanent}) {
            SCOPED_TRACE(std::string(c.what) + ", " + modeName(mode));
            CleanerFixture f;
            const std::string h = f.home, tree = h + "/junk/tree";
            f.write("home/junk/tree/a.txt");
            f.write("home/junk/tree/sub/b.txt");
            std::vector<Rule> extra{CleanerFixture::rule("t.git", SafetyTier::protected_, {}, {".git"})};
            if (!c.protects.empty()) extra.push_back(CleanerFixture::rule("t.extra", SafetyTier::protected_, {c.protects}));
            f.useRules(extra);
            f.scan();
            const std::string made = f.write("home/junk/tree/" + c.made);
            Cleaner cleaner = f.cleaner();
            CleanupPlan plan = planOne(f, cleaner, tree);
            ASSERT_EQ(plan.items.size(), 1u) << "the index check does not see it";

            CleanupReport report = cleaner.execute(plan, mode, false);
            ASSERT_EQ(report.outcomes.size(), 1u);
            EXPECT_EQ(report.outcomes[0].status,
                      CleanupOutcome::Status::skipped("Holds protected items, such as " + tree + "/" + c.first + "."));
            EXPECT_TRUE(onDisk(made));
            EXPECT_TRUE(onDisk(tree + "/a.txt")); // nothing of it went
            EXPECT_TRUE(onDisk(tree + "/sub/b.txt"));
        }
    }
}

// A bind mount of ~/Documents inside a safe folder (same file system, same device number) is never
// entered: the folder is refused whole, to the Trash as for good.
TEST(CleanerOnDisk, AFolderHoldingABindMountIsRefusedWhole) {
    RUN_IN_OWN_MOUNT_NAMESPACE();
    // A safe folder (cleaned in pieces around sign-in data), a folder cleaned by contents, and a folder of
    // no rule (removed at once).
    for (const std::string folder : {"junk", ".cache/app", "stuff"}) {
        for (RemovalMode mode : {RemovalMode::trash, RemovalMode::permanent}) {
            SCOPED_TRACE(folder + ", " + modeName(mode));
            CleanerFixture f;
            const std::string h = f.home;
            const std::string letter = f.write("home/Documents/letter.txt");
            const std::string blob = f.write("home/" + folder + "/blob");
            f.mkdir("home/" + folder + "/sandbox/documents");
            f.scan();
            MountedFolder bind(h + "/Documents", h + "/" + folder + "/sandbox/documents");
            ASSERT_TRUE(bind.ok());
            Cleaner cleaner = f.cleaner();
            CleanupPlan plan = planOne(f, cleaner, h + "/" + folder);
            ASSERT_EQ(plan.items.size(), 1u);

            CleanupReport report = cleaner.execute(plan, mode, false);
            ASSERT_EQ(report.outcomes.size(), 1u);
            EXPECT_EQ(report.outcomes[0].status.text, "Holds another file system mounted inside it.");
            EXPECT_TRUE(report.outcomes[0].status.isSkipped());
            EXPECT_TRUE(onDisk(letter));
            EXPECT_TRUE(onDisk(blob)); // nothing of it went
            EXPECT_TRUE(onDisk(h + "/" + folder + "/sandbox/documents/letter.txt"));
        }
    }
}

// A read-only folder can't be moved to the Trash (a move rewrites its ".."): deleting it for good is
// refused the same way, before any of its contents go.
TEST(CleanerOnDisk, AReadOnlyFolderGetsTheSameAnswerInBothModes) {
    RUN_AS_A_USER_PERMISSIONS_STOP();
    for (RemovalMode mode : {RemovalMode::trash, RemovalMode::permanent}) {
        SCOPED_TRACE(modeName(mode));
        CleanerFixture f;
        const std::string h = f.home;
        const std::string inside = f.write("home/junk/module@v1/go.mod");
        f.write("home/junk/module@v1/sub/file.go");
        f.scan();
        ASSERT_EQ(::chmod((h + "/junk/module@v1").c_str(), 0555), 0);
        Cleaner cleaner = f.cleaner();
        CleanupPlan plan = planOne(f, cleaner, h + "/junk/module@v1");
        ASSERT_EQ(plan.items.size(), 1u);

        CleanupReport report = cleaner.execute(plan, mode, false);
        ASSERT_EQ(report.outcomes.size(), 1u);
        EXPECT_EQ(report.outcomes[0].status, CleanupOutcome::Status::failed("Permission denied"));
        EXPECT_TRUE(onDisk(inside));
        EXPECT_TRUE(onDisk(h + "/junk/module@v1/sub/file.go"));
        ::chmod((h + "/junk/module@v1").c_str(), 0755);
    }
}

// A part of a folder removed at once that can't be read can't be classified either (a keyring may be in
// it): the folder stays, whole, in both modes. (A safe folder is cleaned around such a part instead.)
TEST(CleanerOnDisk, AFolderWithAPartItCantReadIsRefusedWhole) {
    RUN_AS_A_USER_PERMISSIONS_STOP();
    for (RemovalMode mode : {RemovalMode::trash, RemovalMode::permanent}) {
        SCOPED_TRACE(modeName(mode));
        CleanerFixture f;
        const std::string h = f.home, tree = h + "/stuff/tree";
        const std::string blob = f.write("home/stuff/tree/blob");
        const std::string hidden = f.write("home/stuff/tree/locked/keyrings/login.keyring");
        f.scan();
        ASSERT_EQ(::chmod((tree + "/locked").c_str(), 0), 0);
        Cleaner cleaner = f.cleaner();
        CleanupPlan plan = planOne(f, cleaner, tree);
        ASSERT_EQ(plan.items.size(), 1u);

        CleanupReport report = cleaner.execute(plan, mode, false);
        ASSERT_EQ(report.outcomes.size(), 1u);
        EXPECT_EQ(report.outcomes[0].status,
                  CleanupOutcome::Status::skipped("Couldn't look inside " + tree +
                                                  "/locked, so Tindlewick can't tell whether it holds protected items."));
        ::chmod((tree + "/locked").c_str(), 0755);
        EXPECT_TRUE(onDisk(blob));
        EXPECT_TRUE(onDisk(hidden));
    }
}

// A folder removed in pieces (by contents, or around sign-in data) is refused before the first piece goes
// when a piece holds a protected item the index does not name; what the removal keeps by itself (a
// protected direct child, sign-in data) is no reason.
TEST(CleanerOnDisk, AFolderRemovedInPiecesIsRefusedBeforeAnyPieceGoes) {
    for (RemovalMode mode : {RemovalMode::trash, RemovalMode::permanent}) {
        SCOPED_TRACE(modeName(mode));
        CleanerFixture f;
        const std::string h = f.home;
        f.write("home/.cache/app/a/blob");
        f.write("home/.cache/app/b/blob");
        f.write("home/.cache/app/Cookies");   // kept inside a safe folder
        f.write("home/.cache/app/.git/HEAD"); // a protected direct child: skipped on its own
        f.useRules({CleanerFixture::rule("t.git", SafetyTier::protected_, {}, {".git"})});
        f.scan();
        f.write("home/.cache/app/b/clone/.git/HEAD");
        Cleaner cleaner = f.cleaner();
        CleanupPlan plan = planOne(f, cleaner, h + "/.cache/app");
        ASSERT_EQ(plan.items.size(), 1u);

        CleanupReport report = cleaner.execute(plan, mode, false);
        ASSERT_EQ(report.outcomes.size(), 1u);
        EXPECT_EQ(report.outcomes[0].status,
                  CleanupOutcome::Status::skipped("Holds protected items, such as " + h + "/.cache/app/b/clone/.git."));
        EXPECT_TRUE(onDisk(h + "/.cache/app/a/blob")); // no piece went

        // Without it, the pieces go around what the removal keeps.
        fs::remove_all(h + "/.cache/app/b/clone");
        CleanupReport again = cleaner.execute(plan, mode, false);
        EXPECT_FALSE(onDisk(h + "/.cache/app/a"));
        EXPECT_FALSE(onDisk(h + "/.cache/app/b"));
        EXPECT_TRUE(onDisk(h + "/.cache/app/Cookies"));
        EXPECT_TRUE(onDisk(h + "/.cache/app/.git/HEAD"));
    }
}

}  // namespace CleanerOnDiskTest

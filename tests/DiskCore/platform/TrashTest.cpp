/*
 * Moves real files into a Trash, reads back where they came from, restores, purges and empties
 * them, and checks the disk on both sides after each step. Tests of moving go through
 * Trash::moveToTrash and land in the home Trash below UserFolders::dataHome(). Tests of reading,
 * restoring and deleting build a Trash with FakeTrash inside a TempDir, which lets them choose the
 * recorded origin freely. An item and its info file belong together: a successful restore or purge
 * removes both from the Trash, and a refused restore leaves both.
 */
#include "OnDisk.h"
#include "FakeTrash.h"
#include "TempDir.h"
#include "platform/Trash.h"
#include "platform/UserFolders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace TrashTest {

// Uses lstat, so a link yields its own inode and not that of its target. A path that can't be read
// gives 0, which means two missing paths would compare equal; check with onDisk as well where that
// matters.
ino_t inodeOf(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST(Trash, MovesToTheHomeTrashKeepingTheInodeAndRecordingTheOrigin) {
    TempDir dir;
    const std::string original = dir.write("docs/report 100%.txt", 300);
    // Taken before the move: the same number afterwards shows that the file was renamed into the
    // Trash, as a copy would have a new inode.
    const ino_t before = inodeOf(original);

    auto moved = Trash::moveToTrash(original);
    ASSERT_TRUE(moved.ok) << moved.error;
    // A prefix check: the match may only begin at position 0.
    EXPECT_EQ(moved.trashedTo.rfind(UserFolders::dataHome() + "/Trash/files/", 0), 0u) << moved.trashedTo;
    EXPECT_TRUE(Trash::isInsideTrash(moved.trashedTo));
    EXPECT_FALSE(onDisk(original));
    EXPECT_EQ(inodeOf(moved.trashedTo), before);
    EXPECT_EQ(Trash::originalPath(moved.trashedTo), original);
    EXPECT_TRUE(Trash::infoNames(moved.trashedTo, original));
    // The recorded origin has to match in full; one extra character is enough to fail.
    EXPECT_FALSE(Trash::infoNames(moved.trashedTo, original + "x"));

    // A second item of the same name gets its own place.
    dir.write("docs/report 100%.txt", 1);
    auto again = Trash::moveToTrash(original);
    ASSERT_TRUE(again.ok);
    // Both items have the same origin, so only their places in the Trash tell them apart. The
    // second must not overwrite the first, and each keeps an info file of its own.
    EXPECT_NE(again.trashedTo, moved.trashedTo);
    EXPECT_TRUE(Trash::infoNames(again.trashedTo, original));

    auto missing = Trash::moveToTrash(dir / "nothing-here");
    EXPECT_FALSE(missing.ok);
    EXPECT_FALSE(missing.error.empty());
}

TEST(Trash, MakesTheDataFolderBeforeMoving) {
    // Without it, Qt would put the Trash under the working folder.
    TempDir dir;
    const std::string saved = UserFolders::dataHome();
    // Neither fresh nor share exists yet, so more than one level has to be made.
    const std::string fresh = dir / "fresh/share";
    ::setenv("XDG_DATA_HOME", fresh.c_str(), 1);
    auto moved = Trash::moveToTrash(dir.write("item", 3));
    ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
    // Asserted only after XDG_DATA_HOME is set back, because a failed ASSERT leaves the test at
    // once and later tests would then run with the fresh folder.
    ASSERT_TRUE(moved.ok) << moved.error;
    EXPECT_EQ(moved.trashedTo, fresh + "/Trash/files/item");
    EXPECT_TRUE(fs::is_directory(fresh + "/Tindlewick"));
}

TEST(Trash, RefusesNamesThatAreNotUtf8) {
    TempDir dir;
    // The byte E9 opens a three-byte sequence in UTF-8, but nothing follows it here, so the name
    // is not valid UTF-8. The file has to stay where it is.
    const std::string odd = dir.write("caf\xe9", 5);
    auto moved = Trash::moveToTrash(odd);
    EXPECT_FALSE(moved.ok);
    EXPECT_TRUE(onDisk(odd));
}

TEST(Trash, InsideATrashIsAMatterOfShape) {
    // The mount points, given: "/" and a stick at /media/usb.
    const std::vector<std::string> mounts = {"/", "/media/usb"};
    const std::string uid = std::to_string(::getuid());
    const std::string home = UserFolders::dataHome() + "/Trash";
    // Only the text of the path and the given mounts decide, so none of these paths is created. A
    // match needs a Trash folder, then "files", then exactly one plain name. Beside the home
    // Trash, the folder may be .Trash-uid or .Trash/uid directly below a listed mount: /media/usb
    // qualifies, while /media does not, as it is not in the list. The user number must match as a
    // whole: for uid 1000, .Trash-10009 is another user's.
    const std::vector<std::pair<std::string, bool>> cases = {
        {home + "/files/a", true},
        {home + "/files/.hidden name", true},
        {"/media/usb/.Trash-" + uid + "/files/a", true},
        {"/.Trash-" + uid + "/files/a", true},
        {"/media/usb/.Trash/" + uid + "/files/a", true},
        {"/media/usb/.Trash-" + uid + "9/files/a", false},
        {"/media/usb/.Trash/" + uid + "9/files/a", false},
        {"/media/usb/.Trash/files/a", false},
        // Shaped like a Trash, but not at the top of a mounted file system.
        {"/media/usb/Documents/.Trash-" + uid + "/files/a", false},
        {"/home/me/Documents/.Trash/" + uid + "/files/a", false},
        {"/media/.Trash-" + uid + "/files/a", false},
        {"/home/me/.Trash/../Documents", false},
        {home + "/files/../../../Documents", false},
        {home + "/files/./a", false},
        {home + "/files/a/b", false},
        {home + "/files", false},
        {home + "/files/", false},
        {home + "/info/a", false},
        {home + "//files/a", false},
        {"relative/.Trash-" + uid + "/files/a", false},
        {home + "/files/a" + std::string(1, '\0') + "b", false},
        {"/home/me/Documents", false},
        {"", false},
    };
    for (const auto& [path, inside] : cases) EXPECT_EQ(Trash::isInsideTrash(path, mounts), inside) << path;
}

TEST(Trash, ReadsPlainAndPercentEncodedAndRelativeOrigins) {
    TempDir dir;
    FakeTrash trash(dir);
    // This origin has a bare space and a %41 that would decode to "A", yet it must still be
    // recognised as the literal path. The next one is properly encoded: %20 is the space, and
    // %C3%A9 are the two UTF-8 bytes of é.
    trash.put("a", "/home/me/with space/%41");
    trash.put("b", "/home/me/with%20space/%C3%A9");
    // A relative origin counts from the folder that holds this Trash, here the test folder.
    trash.put("c", "sub/dir/c");
    EXPECT_TRUE(Trash::infoNames(trash.item("a"), "/home/me/with space/%41"));
    EXPECT_TRUE(Trash::infoNames(trash.item("b"), "/home/me/with space/é"));
    EXPECT_TRUE(Trash::infoNames(trash.item("c"), dir.path() + "/sub/dir/c"));
    EXPECT_FALSE(Trash::infoNames(trash.item("nothing"), "/home/me/x"));
    // The parent folder isn't named "files", so there is no info file to point to.
    EXPECT_FALSE(Trash::infoFileFor(dir / "notfiles/x"));
}

TEST(Trash, RestoresWithoutReplacingAnything) {
    TempDir dir;
    FakeTrash trash(dir);
    dir.mkdir("here/deeper");
    const std::string original = dir / "here/deeper/item";
    const std::string item = trash.put("item", original, 7);
    // Read before the restore, to show below that the very same file came back and not a copy.
    const ino_t ino = inodeOf(item);
    auto r = Trash::restore(item, original);
    ASSERT_EQ(r.status, Trash::RestoreStatus::done) << r.error;
    EXPECT_EQ(inodeOf(original), ino);
    EXPECT_FALSE(onDisk(item));
    EXPECT_FALSE(onDisk(trash.info("item")));

    // Occupied by a file, or by a link to nowhere: the item stays in the Trash.
    const std::string second = trash.put("second", original);
    EXPECT_EQ(Trash::restore(second, original).status, Trash::RestoreStatus::occupied);
    const std::string dangling = dir / "dangling";
    // A check that follows links would find nothing at this path and take it for free. The link
    // itself occupies the place, and it must still point to the same target afterwards.
    fs::create_symlink(dir / "no-such-target", dangling);
    EXPECT_EQ(Trash::restore(second, dangling).status, Trash::RestoreStatus::occupied);
    EXPECT_TRUE(onDisk(second));
    EXPECT_TRUE(onDisk(trash.info("second")));
    EXPECT_EQ(fs::read_symlink(dangling), dir / "no-such-target");

}

// The folder an item came from is opened the way removal opens it. A link on the way (the project folder
// replaced by a link to the documents), a folder that is gone, or a file in its place refuses the restore
// with its reason: the item stays in the Trash and never lands anywhere else.
TEST(Trash, RestoresOnlyIntoTheFolderItCameFromWithNoLinkOnTheWay) {
    struct Case {
        const char* what;
        std::string original; // below the test folder
        std::string reason;
    };
    // How the layout below produces each case: projects/webapp is a link to Documents, so
    // node_modules would land among the documents. archive is a link to projects, so
    // archive/kept/cache would land in projects/kept. gone is never made, and blocker is a file of
    // one byte.
    const std::vector<Case> cases = {
        {"the folder is a link now", "projects/webapp/node_modules", std::string(Trash::throughLink)},
        {"a folder further up is a link now", "archive/kept/cache", std::string(Trash::throughLink)},
        {"the folder is gone", "gone/deeper/item", std::string(Trash::folderGone)},
        {"a file stands in its place", "blocker/item", std::string(Trash::folderGone)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        FakeTrash trash(dir);
        dir.mkdir("Documents");
        dir.write("blocker", 1);
        dir.mkdir("projects/kept");
        fs::create_directory_symlink(dir / "Documents", dir / "projects/webapp");
        fs::create_directory_symlink(dir / "projects", dir / "archive");
        // The recorded origin is the very path that restore is asked for, so a refusal can only
        // come from the state of the folders.
        const std::string item = trash.put("item", dir / c.original, 7);
        auto r = Trash::restore(item, dir / c.original);
        EXPECT_EQ(r.status, Trash::RestoreStatus::refused);
        EXPECT_EQ(r.error, c.reason);
        EXPECT_TRUE(onDisk(item));
        EXPECT_TRUE(onDisk(trash.info("item")));
        // These are the places the item would reach if a link were followed; they must still be
        // empty. The missing folder must not be created either.
        EXPECT_TRUE(fs::is_empty(dir / "Documents"));
        EXPECT_TRUE(fs::is_empty(dir / "projects/kept"));
        EXPECT_FALSE(onDisk(dir / "gone"));
    }
}

TEST(Trash, PurgeDeletesTheItemAndItsInfoButNeverFollowsLinks) {
    TempDir dir;
    FakeTrash trash(dir);
    const std::string keep = dir.write("outside/keep.txt", 5);
    dir.mkdir("outside/keepdir");
    dir.write("outside/keepdir/inner", 5);

    const std::string folder = trash.item("folder");
    fs::create_directories(folder + "/sub/deeper");
    // Deleting this file needs write permission on its folder, which the chmod below takes away
    // for any user but root. Purge has to get past that.
    std::ofstream(folder + "/sub/deeper/f") << "data";
    fs::create_symlink(keep, folder + "/link-to-file");
    fs::create_symlink(dir / "outside/keepdir", folder + "/sub/link-to-dir");
    ::chmod((folder + "/sub/deeper").c_str(), 0555); // read-only folders, as module caches have
    trash.writeInfo("folder", "/somewhere/folder");
    // Here the item in the Trash is itself a link to a folder. Purging it may remove the link
    // only; outside and what it holds must survive.
    fs::create_symlink(dir / "outside", trash.item("toplink"));
    trash.writeInfo("toplink", "/somewhere/toplink");

    EXPECT_TRUE(Trash::purge(folder).ok());
    EXPECT_TRUE(Trash::purge(trash.item("toplink")).ok());
    EXPECT_FALSE(onDisk(folder));
    EXPECT_FALSE(onDisk(trash.info("folder")));
    EXPECT_FALSE(onDisk(trash.item("toplink")));
    EXPECT_TRUE(onDisk(keep));
    EXPECT_TRUE(onDisk(dir / "outside/keepdir/inner"));

    // The item is gone by now, so a second purge is a failure with a reason and not a silent
    // success.
    const ActionResult again = Trash::purge(folder);
    ASSERT_FALSE(again.ok());
    EXPECT_FALSE(again.reason().empty());
}

TEST(Trash, SizesAndEmptiesItsFolders) {
    TempDir dir;
    FakeTrash trash(dir);
    trash.put("one", "/x/one", 8192);
    const std::string folder = trash.item("folder");
    fs::create_directories(folder);
    std::ofstream(folder + "/big") << std::string(16384, 'y');
    // A second name for the same inode, so the data exists once on disk though two entries show
    // it.
    fs::create_hard_link(folder + "/big", folder + "/big-again");
    trash.writeInfo("folder", "/x/folder");
    // The cache of folder sizes that a Trash may hold beside files and info. Once the items are
    // gone its entries are stale, so emptying removes it too.
    std::ofstream(trash.folder() + "/directorysizes") << "1 2 folder\n";

    const std::uint64_t size = Trash::sizeOf({trash.folder()});
    EXPECT_GE(size, 8192u + 16384u);
    EXPECT_LT(size, 2 * (8192u + 16384u)); // the hard link counts once

    TempDir other;
    other.write("files/precious", 3);
    // The second folder has a "files" folder but isn't a Trash. It is reported and left untouched,
    // and the first one is emptied all the same.
    auto result = Trash::emptyAll({trash.folder(), other.path()}, {dir.path()});
    // Counts the items directly in the Trash, "one" and "folder", not the files inside them.
    EXPECT_EQ(result.removed, 2);
    EXPECT_EQ(result.bytes, size);
    ASSERT_EQ(result.failed.size(), 1u);
    EXPECT_EQ(result.failed[0], other.path() + ": not a Trash folder");
    EXPECT_TRUE(onDisk(other / "files/precious"));
    EXPECT_TRUE(fs::is_empty(trash.folder() + "/files"));
    EXPECT_TRUE(fs::is_empty(trash.folder() + "/info"));
    EXPECT_FALSE(onDisk(trash.folder() + "/directorysizes"));
    EXPECT_EQ(Trash::sizeOf({trash.folder()}), 0u);
}

TEST(Trash, ListsTheHomeTrashOnceItExists) {
    TempDir dir;
    // The move makes sure that the home Trash exists before the folders are listed.
    ASSERT_TRUE(Trash::moveToTrash(dir.write("x", 1)).ok);
    auto folders = Trash::userTrashFolders();
    ASSERT_FALSE(folders.empty());
    EXPECT_EQ(folders.front(), Trash::homeTrash());
}

// A name holding a line feed is written percent-encoded, so its .trashinfo still names it and it can
// go back.
TEST(Trash, ANameWithALineFeedIsTrashedAndRestored) {
    TempDir dir;
    const std::string original = dir.write("two\nlines 50%.txt", 12);
    auto moved = Trash::moveToTrash(original);
    ASSERT_TRUE(moved.ok) << moved.error;
    std::ifstream info(*Trash::infoFileFor(moved.trashedTo));
    // Read line by line on purpose: a bare line feed in the name would split the Path entry in
    // two. The file must have exactly three lines, so reading a fourth has to fail.
    std::string header, path, date, extra;
    std::getline(info, header);
    std::getline(info, path);
    std::getline(info, date);
    EXPECT_EQ(header, "[Trash Info]");
    EXPECT_NE(path.find("two%0Alines%2050%25.txt"), std::string::npos) << path;
    EXPECT_EQ(date.rfind("DeletionDate=", 0), 0u);
    EXPECT_FALSE(std::getline(info, extra));
    EXPECT_EQ(Trash::originalPath(moved.trashedTo), original);
    EXPECT_TRUE(Trash::info(moved.trashedTo).deletedNear(moved.deletedAt, 0));
    EXPECT_EQ(moved.inode, inodeOf(moved.trashedTo));

    ASSERT_EQ(Trash::restore(moved.trashedTo, original).status, Trash::RestoreStatus::done);
    EXPECT_TRUE(onDisk(original));
    EXPECT_FALSE(onDisk(moved.trashedTo));
}

// The origin is written percent-encoded byte by byte: only letters, digits, "-", ".", "_", "~" and "/"
// stay as they are; it reads back as the path it was.
TEST(Trash, WritesTheOriginPercentEncoded) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain-Name_1.2~x", "plain-Name_1.2~x"},
        {"a b%c", "a%20b%25c"},
        {"!*'();:@&=+$,?#[]", "%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%3F%23%5B%5D"},
        {"tab\tquote\"back\\", "tab%09quote%22back%5C"},
        {"\xC3\xA9t\xC3\xA9 \xE2\x82\xAC", "%C3%A9t%C3%A9%20%E2%82%AC"},
    };
    for (const auto& [name, encoded] : cases) {
        TempDir dir;
        // The folder name has a space as well, so the folders on the way are seen to be encoded
        // too, with the slashes between them kept.
        const std::string original = dir.write("in dir/" + name, 1);
        auto moved = Trash::moveToTrash(original);
        ASSERT_TRUE(moved.ok) << name << ": " << moved.error;
        std::ifstream info(*Trash::infoFileFor(moved.trashedTo));
        std::string header, path;
        std::getline(info, header);
        std::getline(info, path);
        const std::string tail = "/in%20dir/" + encoded;
        // The path of the test folder differs from run to run, so only the start and the known end
        // are compared.
        EXPECT_TRUE(path.starts_with("Path=/") && path.ends_with(tail)) << name << ": " << path;
        EXPECT_EQ(Trash::originalPath(moved.trashedTo), original) << name;
    }
}

// A dangling link goes to the Trash as itself; a folder reached through a link does not go at all.
TEST(Trash, MovesLinksAsLinksAndNeverThroughThem) {
    TempDir dir;
    const std::string dangling = dir / "dangling";
    fs::create_symlink(dir / "no-such-target", dangling);
    auto moved = Trash::moveToTrash(dangling);
    ASSERT_TRUE(moved.ok) << moved.error;
    // The link's target doesn't exist, so the move can't depend on following it.
    EXPECT_TRUE(fs::is_symlink(moved.trashedTo));

    const std::string kept = dir.write("real/kept.txt", 3);
    fs::create_directory_symlink(dir / "real", dir / "via");
    // The file is real, but its parent is reached through the link "via". The move stops with
    // ELOOP and the file stays in the real folder.
    auto refused = Trash::moveToTrash(dir / "via/kept.txt");
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.errorNumber, ELOOP);
    EXPECT_TRUE(onDisk(kept));
}

}  // namespace TrashTest

// Deleting never crosses into another mount, a bind mount of the same disk included (same device number):
// a folder that holds one is refused whole. Each test mounts in a mount namespace of its own.
#include "OnDisk.h"
#include "FakeTrash.h"
#include "MountedFolder.h"
#include "RerunTest.h"
#include "TempDir.h"
#include "platform/SafeFolder.h"
#include "platform/Trash.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace MountCrossingTest {

TEST(MountCrossing, ABindMountIsToldByItsMountNotItsDevice) {
    RUN_IN_OWN_MOUNT_NAMESPACE();
    TempDir dir;
    dir.write("documents/letter.txt", 10);
    dir.mkdir("cache/plain");
    dir.mkdir("cache/mnt");
    MountedFolder bind(dir / "documents", dir / "cache/mnt");
    ASSERT_TRUE(bind.ok());
    struct stat a, b;
    ASSERT_EQ(::stat((dir / "cache/mnt").c_str(), &a), 0);
    ASSERT_EQ(::stat((dir / "cache").c_str(), &b), 0);
    ASSERT_EQ(a.st_dev, b.st_dev); // what a device check alone would miss

    UniqueFd cache = SafeFolder::open(dir / "cache");
    ASSERT_TRUE(cache);
    auto mounted = SafeFolder::statusAt(cache.get(), "mnt");
    auto plain = SafeFolder::statusAt(cache.get(), "plain");
    ASSERT_TRUE(mounted && plain);
    EXPECT_TRUE(mounted->mountPoint);
    EXPECT_FALSE(plain->mountPoint);
    int error = 0;
    EXPECT_FALSE(SafeFolder::openChild(cache.get(), "mnt", &error));
    EXPECT_EQ(error, EXDEV);
    EXPECT_TRUE(SafeFolder::openChild(cache.get(), "plain"));
}

TEST(MountCrossing, PurgeEmptyingAndDeletingRefuseAFolderHoldingAMountWhole) {
    RUN_IN_OWN_MOUNT_NAMESPACE();
    enum class Way { purge, emptyAll, deleteAt, mountPointItself };
    for (Way way : {Way::purge, Way::emptyAll, Way::deleteAt, Way::mountPointItself}) {
        SCOPED_TRACE(static_cast<int>(way));
        TempDir dir;
        FakeTrash trash(dir);
        const std::string letter = dir.write("documents/letter.txt", 10);
        // A cache folder moved to the Trash with ~/Documents bind-mounted inside it, as sandbox tools do.
        const std::string item = trash.item("cache");
        fs::create_directories(item + "/a/mnt");
        const std::string sibling = dir.write(".Trash-" + std::to_string(::getuid()) + "/files/cache/a/blob", 5);
        trash.writeInfo("cache", "/home/me/.cache/tool");
        const std::string mountPoint = way == Way::mountPointItself ? item : item + "/a/mnt";
        MountedFolder bind(dir / "documents", mountPoint);
        ASSERT_TRUE(bind.ok());

        std::optional<std::string> error;
        switch (way) {
        case Way::purge: error = Trash::purge(item).reason(); break;
        case Way::emptyAll: {
            auto emptied = Trash::emptyAll({trash.folder()}, {dir.path()});
            EXPECT_EQ(emptied.removed, 0);
            ASSERT_EQ(emptied.failed.size(), 1u);
            error = emptied.failed[0].substr(emptied.failed[0].find(": ") + 2);
            break;
        }
        case Way::deleteAt:
        case Way::mountPointItself: {
            UniqueFd files = SafeFolder::open(trash.folder() + "/files");
            ASSERT_TRUE(files);
            error = Trash::deleteAt(files.get(), "cache").reason();
            break;
        }
        }
        EXPECT_EQ(error, std::string(Trash::holdsMount));
        EXPECT_TRUE(onDisk(letter));
        if (way != Way::mountPointItself) {
            EXPECT_TRUE(onDisk(sibling)); // nothing of it went
        }
        EXPECT_TRUE(onDisk(trash.info("cache")));
    }
}

}  // namespace MountCrossingTest

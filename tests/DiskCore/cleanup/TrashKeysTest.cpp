// Our items in the Trash are told apart by bytes and by the key of our own in their .trashinfo, never by
// a name compared without letter case, nor by path, inode and date alone.
#include "OnDisk.h"
#include "CleanerFixture.h"
#include "cleanup/TrashedItems.h"
#include "util/UtcDate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

namespace TrashKeysTest {

CleanupReport cleanToTrash(CleanerFixture& f, const std::vector<std::string>& paths) {
    Cleaner c = f.cleaner();
    std::vector<EntryInfo> selection;
    for (const auto& p : paths) selection.push_back(f.entry(p));
    return c.execute(c.plan(selection, UtcDate::now() + 7200), RemovalMode::trash, false);
}

std::string textOf(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(TrashKeys, LookAlikeNamesTrashedTogetherAllComeBack) {
    const std::vector<std::vector<std::string>> cases = {
        {"junk/Report.txt", "junk/report.txt", "junk/REPORT.TXT"},
        {"junk/d1/Cache", "junk/d2/cache"},
    };
    for (const auto& names : cases) {
        CleanerFixture f;
        std::vector<std::string> paths;
        for (const auto& n : names) paths.push_back(f.write("home/" + n, 10));
        f.scan();
        const CleanupReport report = cleanToTrash(f, paths);
        ASSERT_EQ(report.outcomes.size(), paths.size());
        for (const auto& o : report.outcomes) ASSERT_TRUE(o.status.isDone()) << o.status.text;
        EXPECT_EQ(f.audit->restorable(report.batch).size(), paths.size()) << names[0];

        const auto restored = TrashedItems::restore(*f.audit, report.batch);
        EXPECT_EQ(restored.restored, static_cast<std::int64_t>(paths.size())) << names[0];
        EXPECT_TRUE(restored.failed.empty());
        for (const auto& p : paths) EXPECT_TRUE(onDisk(p)) << p;
    }
}

TEST(TrashKeys, TheTrashInfoCarriesTheKeyTheRecordRepeats) {
    CleanerFixture f;
    const std::string file = f.write("home/junk/a.txt", 10);
    f.scan();
    const CleanupReport report = cleanToTrash(f, {file});
    ASSERT_TRUE(report.outcomes.at(0).trashedTo);
    std::optional<AuditRecord> clean;
    for (const auto& r : f.audit->records())
        if (r.kind == "clean") clean = r;
    ASSERT_TRUE(clean && clean->trashKey);
    const std::string info = textOf(*Trash::infoFileFor(*report.outcomes[0].trashedTo));
    EXPECT_NE(info.find(std::string(Trash::keyName) + "=" + clean->trashKey->toString() + "\n"), std::string::npos) << info;
    EXPECT_EQ(Trash::info(*report.outcomes[0].trashedTo).key, clean->trashKey->toString());
}

// The user empties the Trash in a file manager, then trashes a new file from the same place, which lands
// under the same Trash name with the same inode number within seconds: our record must not claim it.
TEST(TrashKeys, AnItemTrashedByOthersUnderOurRecordsNameIsNeverClaimed) {
    CleanerFixture f;
    const std::string file = f.write("home/junk/a.txt", 10);
    f.scan();
    const CleanupReport report = cleanToTrash(f, {file});
    const std::string trashedTo = *report.outcomes.at(0).trashedTo;
    ASSERT_EQ(f.audit->restorable().size(), 1u);

    // Emptied by hand; a new file of the user's put in the Trash by another program (no key of ours).
    ASSERT_EQ(::unlink(trashedTo.c_str()), 0);
    ASSERT_EQ(::unlink(Trash::infoFileFor(trashedTo)->c_str()), 0);
    f.write("home/junk/a.txt", 20);
    const auto moved = Trash::moveToTrash(file);
    ASSERT_TRUE(moved.ok);
    ASSERT_EQ(moved.trashedTo, trashedTo);
    // The file system reuses the inode number: our record names the newcomer's.
    AuditRecord record;
    for (const auto& r : f.audit->records())
        if (r.kind == "clean") record = r;
    record.id = Uuid::random();
    record.trashedInode = AuditLog::inode(trashedTo);
    ASSERT_TRUE(f.audit->append({record}).ok());

    EXPECT_TRUE(f.audit->restorable().empty());
    EXPECT_EQ(TrashedItems::purge(*f.audit).removed, 0);
    EXPECT_TRUE(onDisk(trashedTo)) << "the user's own item stays in the Trash";
    EXPECT_EQ(TrashedItems::restore(*f.audit, std::nullopt).restored, 0);
}

TEST(TrashKeys, ARecordingProblemIsShownOnlyWhenAMovedItemHasNoRecord) {
    // A folder cleaned by its contents holds a name that is not UTF-8: that child is skipped, and its
    // record (which cannot be written as JSON) is no recording problem; the moved sibling was recorded.
    CleanerFixture f;
    const std::string h = f.home;
    f.write("home/.cache/app/good", 10);
    f.write("home/.cache/app/bad\xff", 10);
    f.scan();
    for (RemovalMode mode : {RemovalMode::trash, RemovalMode::permanent}) {
        f.write("home/.cache/app/good", 10);
        Cleaner c = f.cleaner();
        const CleanupReport report = c.execute(c.plan({f.entry(h + "/.cache/app")}, UtcDate::now() + 7200), mode, false);
        size_t done = 0;
        for (const auto& o : report.outcomes) done += o.status.isDone();
        EXPECT_EQ(done, 1u) << report.outcomes.size() << " " << (report.outcomes.empty() ? "" : report.outcomes[0].path + ": " + report.outcomes[0].status.text);
        EXPECT_FALSE(report.recordingProblem()) << *report.recordingProblem();
    }

}

}  // namespace TrashKeysTest


// Names in the Trash: two items of one long name trashed together each get a valid name of their own
// (within the file-name limit, never with a NUL byte), and undo puts every one back or says which it
// could not find.
#include "OnDisk.h"
#include "CleanerFixture.h"
#include "cleanup/TrashedItems.h"
#include "platform/Trash.h"
#include "util/PathText.h"
#include "util/UtcDate.h"
#include "util/Utf8Text.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

CleanupReport trashAll(CleanerFixture& f, const std::vector<std::string>& paths) {
    Cleaner c = f.cleaner();
    std::vector<EntryInfo> selection;
    for (const auto& p : paths) selection.push_back(f.entry(p));
    return c.execute(c.plan(selection, UtcDate::now() + 7200), RemovalMode::trash, false);
}

} // namespace

TEST(TrashNames, EveryTryIsAValidNameWithinTheLimit) {
    const std::string e130(130, 'e');
    const std::string accents = std::string(120, 'a') + "\xc3\xa9\xc3\xa9\xc3\xa9"; // "é" at the cut
    const std::vector<std::string> names = {
        "a." + e130, "report." + std::string(240, 'x'), std::string(245, 'n'), std::string(250, 'n'),
        accents + "." + accents, "." + std::string(240, 'h'), "x.tar.gz", "plain"};
    for (const auto& name : names) {
        std::set<std::string> seen;
        for (int n = 1; n <= 12; ++n) {
            const std::string place = Trash::placeName(name, n);
            EXPECT_FALSE(place.empty()) << name.size() << " try " << n;
            EXPECT_EQ(place.find('\0'), std::string::npos) << name.size() << " try " << n;
            EXPECT_EQ(place.find('/'), std::string::npos);
            EXPECT_LE(place.size() + std::string(".trashinfo").size(), size_t{NAME_MAX}) << name.size() << " try " << n;
            EXPECT_TRUE(Utf8Text::isValid(place)) << name.size() << " try " << n;
            EXPECT_TRUE(seen.insert(place).second) << "try " << n << " repeats an earlier one: " << place;
        }
        if (name.size() <= 245) { EXPECT_EQ(Trash::placeName(name, 1), name); }
    }
}

// Two items of one name (a long extension, a name at the limit) in two folders go to one Trash: both get
// a place and a .trashinfo of their own, their records name them, and undo puts both back.
TEST(TrashNames, TwoItemsOfOneLongNameBothComeBack) {
    const std::vector<std::string> names = {"a." + std::string(130, 'e'), std::string(250, 'n'),
                                            std::string(110, 's') + "." + std::string(135, 'x'),
                                            std::string(10, 's') + "." + std::string(240, 'x')};
    for (const auto& name : names) {
        SCOPED_TRACE(name.size());
        CleanerFixture f;
        std::vector<std::string> paths;
        for (const char* folder : {"d1", "d2", "d3"}) paths.push_back(f.write(std::string("home/junk/") + folder + "/" + name, 10));
        f.scan();
        const CleanupReport report = trashAll(f, paths);
        ASSERT_EQ(report.outcomes.size(), paths.size());
        std::set<std::string> places;
        for (const auto& o : report.outcomes) {
            ASSERT_TRUE(o.status.isDone()) << o.status.text;
            ASSERT_TRUE(o.trashedTo);
            EXPECT_EQ(o.trashedTo->find('\0'), std::string::npos);
            EXPECT_TRUE(places.insert(*o.trashedTo).second);
            EXPECT_TRUE(onDisk(*o.trashedTo));
            EXPECT_TRUE(onDisk(*Trash::infoFileFor(*o.trashedTo))) << "its .trashinfo is where it belongs";
        }
        // Nothing else landed in the Trash: no stray item or information file.
        size_t items = 0, infos = 0;
        for (const auto& e : fs::directory_iterator(Trash::homeTrash() + "/files")) items += e.path().string().find('\0') == std::string::npos;
        for (const auto& e : fs::directory_iterator(Trash::homeTrash() + "/info")) infos += e.path().string().ends_with(".trashinfo");
        EXPECT_GE(items, paths.size());
        EXPECT_EQ(items, infos);

        EXPECT_EQ(f.audit->restorable(report.batch).size(), paths.size());
        const auto restored = TrashedItems::restore(*f.audit, report.batch);
        EXPECT_EQ(restored.restored, static_cast<std::int64_t>(paths.size()));
        EXPECT_TRUE(restored.failed.empty()) << restored.failed.front();
        for (const auto& p : paths) EXPECT_TRUE(onDisk(p)) << p;
        fs::remove_all(Trash::homeTrash());
    }
}

// Undo of a batch tells of every item it did not put back: one taken out of the Trash by other means is
// reported as not found, never passed over in silence.
TEST(TrashNames, UndoReportsAnItemItCouldNotFind) {
    CleanerFixture f;
    const std::string a = f.write("home/junk/a.bin", 10), b = f.write("home/junk/b.bin", 10);
    f.scan();
    const CleanupReport report = trashAll(f, {a, b});
    ASSERT_TRUE(report.outcomes[1].trashedTo);
    fs::remove(*report.outcomes[1].trashedTo); // emptied by the file manager

    const auto restored = TrashedItems::restore(*f.audit, report.batch);
    EXPECT_EQ(restored.restored, 1);
    EXPECT_EQ(restored.failed, std::vector<std::string>{TrashedItems::notFound(b)});
    EXPECT_TRUE(onDisk(a));

    // Once put back, an item is no failure of a later undo; the missing one still is.
    const auto again = TrashedItems::restore(*f.audit, report.batch);
    EXPECT_EQ(again.restored, 0);
    EXPECT_EQ(again.failed, std::vector<std::string>{TrashedItems::notFound(b)});
    fs::remove_all(Trash::homeTrash());
}

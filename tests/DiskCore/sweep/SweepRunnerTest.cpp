/*
 * Runs the sweep against a small real home in a temporary folder. The fixture writes files,
 * indexes them as a scan would, and hands out a runner whose view of running programs and open
 * files is faked. A test then usually changes the disk, the index or the rules to play what
 * happened since the scan, builds a snapshot and sweeps it. The outcome is checked in the returned
 * result, on disk, and often in the audit log or the index. The snapshot has to carry the index's
 * scan start time, or the sweep refuses it before touching anything.
 */
#include "OnDisk.h"
#include "sweep/SweepRunner.h"

#include "audit/AuditLog.h"
#include "rules/Classifier.h"
#include "index/Index.h"
#include "TempDir.h"
#include "platform/UserFolders.h"
#include "TestRules.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <ostream>

namespace fs = std::filesystem;

// GoogleTest finds this by argument-dependent lookup when a comparison of results fails, so it has
// to stay in the namespace of SweepResult and not move into the test namespace below.
void PrintTo(const SweepResult& r, std::ostream* out) {
    *out << "{batch " << (r.batch ? r.batch->toString() : "none") << ", freed " << r.freedBytes << ", swept [";
    for (auto id : r.sweptIDs) *out << id << " ";
    *out << "], gone [";
    for (auto id : r.goneIDs) *out << id << " ";
    *out << "], skipped [";
    for (const auto& note : r.skipped) *out << '"' << note << "\" ";
    *out << "], failed " << r.failedCount << ", stale " << r.indexStale << ", refused [";
    for (auto id : r.refusedIDs) *out << id << " ";
    *out << "]}";
}

namespace SweepRunnerTest {

// The log's records without the intents a run writes before its items move.
std::vector<AuditRecord> sweptRecords(AuditLog& log) {
    std::vector<AuditRecord> out;
    for (auto& r : log.records())
        if (r.kind != "intent") out.push_back(std::move(r));
    return out;
}

// The scan's start time identifies it; the fraction makes an exact comparison matter.
constexpr double scanStart = 1765432100.25;

Rule runnerRule(const std::string& id, const std::string& name, SafetyTier tier, std::vector<std::string> paths) {
    Rule r = testRule(id, tier, std::move(paths));
    r.name = name;
    r.description = name + " can go.";
    return r;
}

// The rules of the test's home, as the main program saw them when it wrote the snapshot.
std::vector<Rule> rules(SafetyTier installers = SafetyTier::safe) {
    // One rule for each way an item can be treated: plain safe paths, contents only, a cleanup
    // command and a protected name. Only the installers' tier varies, so a test can play a rule
    // that became stricter after the snapshot was written.
    std::vector<Rule> list{
        runnerRule("test:cache", "App cache", SafetyTier::safe, {"~/cache/app"}),
        runnerRule("test:junk", "Junk", SafetyTier::safe, {"~/junk"}),
        runnerRule("test:installers", "Old installers", installers, {"~/Downloads/old.iso"}),
        runnerRule("test:browser", "Browser cache", SafetyTier::safe, {"~/cache/browser"}),
        runnerRule("test:tool", "Tool cache", SafetyTier::safe, {"~/tool-cache"}),
        runnerRule("test:cookies", "Sign-in data", SafetyTier::protected_, {}),
    };
    // The lines from here on pick rules by position: 1 is junk, 4 the tool cache, 5 the sign-in
    // data. A rule inserted earlier in the list would shift them.
    list[1].contentsOnly = true;
    // If this command ever ran, it would create a file named "ran", which a test below looks for
    // in the home.
    list[4].cleanup = CleanupMethod::command({"/usr/bin/touch", "ran"}, "Clears the tool's cache");
    // This rule has no paths and goes by file name, so it covers the Cookies file inside the
    // browser cache although another rule calls that folder safe.
    list[5].names = {"Cookies"};
    list[5].keepInside = true;
    return list;
}

// Writes every file and folder below `root` into a fresh index, the way a scan of `root` would.
std::map<std::string, int64_t> indexTreeIds(const std::string& root, const std::string& indexPath) {
    std::map<std::string, int64_t> ids;
    std::vector<Row> rows;
    int64_t next = 1;
    // A std::function, because the lambda calls itself through the captured name. It adds the row
    // for one path, then its children, and returns the allocated bytes below it.
    std::function<uint64_t(const std::string&, std::optional<int64_t>, const std::string&, const std::string&)> add =
        [&](const std::string& path, std::optional<int64_t> parent, const std::string& name, const std::string& relative) {
            // lstat describes a symbolic link itself, so a link becomes a row of its own and is
            // not followed into its target.
            struct stat status {};
            ::lstat(path.c_str(), &status);
            Row row;
            row.id = next++;
            row.parentID = parent;
            row.name = name;
            row.mtime = static_cast<double>(status.st_mtime);
            row.inode = status.st_ino;
            // The root has an empty relative path and gets no entry here; the other keys look like
            // "cache/app".
            if (!relative.empty()) ids[relative] = row.id;
            // The position is kept instead of a reference, because the recursive calls push more
            // rows and may move the vector's storage.
            const size_t at = rows.size();
            rows.push_back(row);
            if (S_ISDIR(status.st_mode)) {
                rows[at].kind = EntryKind::directory;
                std::vector<std::string> names;
                for (const auto& child : fs::directory_iterator(path)) names.push_back(child.path().filename().string());
                // Directory order is unspecified. Sorting gives the same ids for the same tree on
                // any file system.
                std::sort(names.begin(), names.end());
                uint64_t total = 0, files = 0;
                for (const auto& child : names) {
                    total += add(path + "/" + child, rows[at].id, child, relative.empty() ? child : relative + "/" + child);
                    files += 1;
                }
                // Only the children's bytes are summed; the blocks of the folder itself are left
                // out. For cache/app this is what one.bin and two.bin occupy.
                rows[at].totalAlloc = total;
                rows[at].fileCount = files;
                return total;
            }
            // st_blocks counts units of 512 bytes. With 4096-byte blocks, a file of 20000 bytes
            // takes five blocks, which is 40 units or 20480 bytes.
            const uint64_t bytes = static_cast<uint64_t>(status.st_blocks) * 512;
            rows[at].kind = S_ISLNK(status.st_mode) ? EntryKind::symlink : EntryKind::file;
            rows[at].allocSize = rows[at].totalAlloc = rows[at].rawAlloc = bytes;
            rows[at].logicalSize = static_cast<uint64_t>(status.st_size);
            rows[at].fileCount = 1;
            rows[at].nlink = 1;
            return bytes;
        };
    auto index = Index::create(indexPath);
    // The walk has to end before the rows are appended, since a folder's total is filled in only
    // after its children return. Parents still come before their children in the list.
    const uint64_t total = add(root, std::nullopt, root, "");
    index->append(rows);
    ScanSummary summary;
    summary.root = root;
    // The same constant goes into the snapshots as their scan id, which is what ties them to this
    // index.
    summary.started = scanStart;
    summary.entryCount = rows.size();
    summary.totalAlloc = total;
    index->finish(summary);
    return ids;
}

// Each test gets a fresh fixture, so files, index, audit log and open-file counters start anew.
// Tests change them after SetUp to play what happened between the scan and the sweep.
class SweepRunnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir.write("home/cache/app/one.bin", 20000);
        dir.write("home/cache/app/two.bin", 9000);
        dir.write("home/junk/a.tmp", 5000);
        dir.write("home/junk/b.tmp", 7000);
        dir.write("home/Downloads/old.iso", 30000);
        dir.write("home/Downloads/keep.pdf", 1000);
        dir.write("home/notes.txt", 100);
        dir.write("home/cache/browser/Cookies", 300);
        dir.write("home/tool-cache/blob", 4000);
        // Comes after the last file is written. Whatever a test adds later is therefore unknown to
        // the index.
        ids = indexTreeIds(home, indexPath);
    }

    SweepRunner runner(SafetyTier installers = SafetyTier::safe) {
        // Returned by value. The open-file callback captures the fixture and not this local
        // runner, so it stays valid for as long as the test runs.
        SweepRunner r(indexPath, home, audit);
        r.isAppRunning = [](const std::string&) { return false; };
        r.runningApps = [] { return std::vector<RunningApp>{}; };
        // For a path in openedLater the first question finds no user and the second one finds vim.
        // Other paths are not counted, because the lookup on the left stops the condition early.
        r.openFileUsers = [this](const std::string& path) {
            // A program opens a file between planning and removal.
            if (openedLater.count(path) && ++openChecks[path] > 1) return OpenFileResult{{"vim"}, true};
            return OpenFileResult{{}, true};
        };
        // With a classifier set here, a test doesn't depend on a rules file. The tests about that
        // file reset it to null.
        r.classifier = std::make_shared<const Classifier>(rules(installers), home);
        return r;
    }

    // The relative path must have existed during SetUp, otherwise at() throws. The size of 1000 is
    // nominal: two such items free at least 59000 bytes in the first test, so the result doesn't
    // come from it.
    SweepItem item(const std::string& relative) const {
        return SweepItem{ids.at(relative), home + "/" + relative, 1000};
    }

    SweepSnapshot snapshot(std::vector<SweepSlice> slices) const {
        // Starts from the placeholder a running scan leaves and turns it into a ready one. Without
        // the ready state the sweep would refuse it as still scanning.
        SweepSnapshot s = SweepSnapshot::scanning(1765432200);
        s.state = SweepSnapshot::State::ready;
        s.scanID = scanStart;
        s.slices = std::move(slices);
        return s;
    }

    static SweepSlice slice(const std::string& name, std::vector<SweepItem> items) {
        return SweepSlice{name, name + " can go.", 0, std::move(items)};
    }

    // Follows the freedesktop.org trash layout, where the moved items themselves lie in "files".
    std::string trashFiles() const { return UserFolders::dataHome() + "/Trash/files"; }

    // Must stay the first member: the paths and the log below are initialised from it in order of
    // declaration, and it is destroyed after them.
    TempDir dir;
    std::string home = dir / "home";
    std::string indexPath = dir / "scan.sqlite";
    std::shared_ptr<AuditLog> audit = std::make_shared<AuditLog>(dir / "audit.jsonl");
    std::map<std::string, int64_t> ids;
    std::set<std::string> openedLater;
    std::map<std::string, int> openChecks;
};

TEST_F(SweepRunnerTest, SweepsASafeSliceIntoTheTrashAndUndoesIt) {
    auto r = runner();
    // Taken before the sweep, since the index total is expected to drop by exactly the freed bytes
    // and to return to this number after the undo.
    const auto before = Index::open(indexPath)->summary()->totalAlloc;
    const auto s = snapshot({slice("Caches", {item("cache/app"), item("Downloads/old.iso")})});

    const SweepResult result = r.sweep(s.slices, s);
    ASSERT_TRUE(result.batch);
    EXPECT_EQ(result.sweptIDs, (std::set<int64_t>{ids["cache/app"], ids["Downloads/old.iso"]}));
    EXPECT_TRUE(result.goneIDs.empty());
    EXPECT_TRUE(result.skipped.empty());
    EXPECT_EQ(result.failedCount, 0);
    EXPECT_FALSE(result.indexStale);
    // 20000 + 9000 + 30000 bytes were written. Freed space is counted in allocated blocks, so it
    // may be more.
    EXPECT_GE(result.freedBytes, 59000u);

    EXPECT_FALSE(onDisk(home + "/cache/app"));
    EXPECT_FALSE(onDisk(home + "/Downloads/old.iso"));
    EXPECT_TRUE(onDisk(trashFiles() + "/app"));
    EXPECT_TRUE(onDisk(home + "/Downloads/keep.pdf"));

    // One audit batch, and an index without the swept items.
    const auto records = sweptRecords(*audit);
    ASSERT_EQ(records.size(), 2u);
    for (const auto& record : records) {
        EXPECT_EQ(record.batch, *result.batch);
        EXPECT_EQ(record.status, "done");
        EXPECT_EQ(record.method, "trash");
    }
    auto index = Index::open(indexPath);
    EXPECT_FALSE(index->resolve(home + "/cache/app"));
    EXPECT_EQ(index->summary()->totalAlloc, before - result.freedBytes);

    // Counts what was put back, one for each of the two records: a folder moved whole is one.
    EXPECT_EQ(r.undo(*result.batch), 2);
    EXPECT_TRUE(onDisk(home + "/cache/app/one.bin"));
    EXPECT_TRUE(onDisk(home + "/Downloads/old.iso"));
    // The index the two programs share holds what came back, at its size: no rescan is needed.
    EXPECT_FALSE(r.lastUndoLeftIndexBehind());
    index = Index::open(indexPath);
    EXPECT_TRUE(index->resolve(home + "/cache/app/one.bin"));
    EXPECT_EQ(index->summary()->totalAlloc, before);
    EXPECT_EQ(r.undo(*result.batch), 0); // nothing left to put back
}

TEST_F(SweepRunnerTest, RefusesSnapshotsItCannotTrust) {
    auto r = runner();
    const auto items = std::vector<SweepSlice>{slice("Caches", {item("cache/app")})};
    // Gives the reason for a refusal, or nullopt if the sweep ran through, so an unexpected
    // success fails the comparison too.
    auto kindOf = [&](const SweepSnapshot& s) -> std::optional<SweepError::Kind> {
        try {
            r.sweep(items, s);
        } catch (const SweepError& error) {
            return error.kind();
        }
        return std::nullopt;
    };

    // The placeholder is refused before the index is looked at, even when there is none.
    SweepSnapshot placeholder = SweepSnapshot::scanning(1765432200);
    placeholder.slices = items;
    r.indexPath = dir / "nothing.sqlite";
    EXPECT_EQ(kindOf(placeholder), SweepError::Kind::scanning);
    EXPECT_EQ(kindOf(snapshot(items)), SweepError::Kind::noIndex);
    // A plain SQLite open may create a missing file; looking for the index must not leave an empty
    // one behind.
    EXPECT_FALSE(onDisk(dir / "nothing.sqlite"));

    // The file exists but is no database, and that is reported the same way as having no index.
    dir.write("garbage.sqlite", 5000, 'g');
    r.indexPath = dir / "garbage.sqlite";
    EXPECT_EQ(kindOf(snapshot(items)), SweepError::Kind::noIndex);

    r.indexPath = indexPath;
    SweepSnapshot otherScan = snapshot(items);
    // Doubles of this size lie about 0.00000024 apart, so adding a millionth really gives another
    // value, four steps on. A comparison with a tolerance would miss it.
    otherScan.scanID = scanStart + 1e-6;
    EXPECT_EQ(kindOf(otherScan), SweepError::Kind::rescanned);
    // A snapshot that names no scan can't be matched to the index and is refused like one from
    // another scan.
    otherScan.scanID.reset();
    EXPECT_EQ(kindOf(otherScan), SweepError::Kind::rescanned);

    EXPECT_TRUE(onDisk(home + "/cache/app/one.bin"));
    EXPECT_TRUE(sweptRecords(*audit).empty());
}

TEST_F(SweepRunnerTest, ItemGoneSinceTheSnapshot) {
    auto r = runner();
    // Only the disk changes; the index still has the row.
    fs::remove(home + "/Downloads/old.iso");
    const auto s = snapshot({slice("Installers", {item("Downloads/old.iso")})});

    const SweepResult result = r.sweep(s.slices, s);
    EXPECT_EQ(result, (SweepResult{std::nullopt, 0, {}, {ids["Downloads/old.iso"]}, {"already gone"}, 0, false, {}}));
    // Nothing was to be moved, so not even an intent was logged and the log file was never
    // created.
    EXPECT_FALSE(onDisk(dir / "audit.jsonl"));
}

TEST_F(SweepRunnerTest, PathNowHoldingSomethingTheIndexDoesNotKnow) {
    auto r = runner();
    // The main program cleaned the item and something new appeared at its path.
    EXPECT_TRUE(Index::open(indexPath)->forget(home + "/Downloads/old.iso"));
    // And an item whose id now names another path, and one whose path and id are gone from disk and index.
    SweepItem wrongPath = item("Downloads/keep.pdf");
    // Both the id and the path exist, but they belong to different files. The sweep must take
    // neither of them.
    wrongPath.path = home + "/notes.txt";
    SweepItem vanished{999999, home + "/nowhere.bin", 10};
    const auto s = snapshot({slice("Mixed", {item("Downloads/old.iso"), wrongPath, vanished})});

    const SweepResult result = r.sweep(s.slices, s);
    EXPECT_FALSE(result.batch);
    EXPECT_EQ(result.skipped, (std::vector<std::string>{"changed since the scan", "changed since the scan", "already gone"}));
    // Only the item missing from disk and index counts as gone. The two changed ones are noted but
    // not reported in goneIDs.
    EXPECT_EQ(result.goneIDs, (std::set<int64_t>{999999}));
    EXPECT_TRUE(onDisk(home + "/Downloads/old.iso"));
    EXPECT_TRUE(onDisk(home + "/notes.txt"));
}

TEST_F(SweepRunnerTest, SameItemInTwoSlicesIsPlannedOnce) {
    auto r = runner();
    const auto s = snapshot({slice("Caches", {item("cache/app")}), slice("Other safe junk", {item("cache/app")})});

    // The second mention is dropped silently: it leaves no note and no second record.
    const SweepResult result = r.sweep(s.slices, s);
    EXPECT_EQ(result.sweptIDs, (std::set<int64_t>{ids["cache/app"]}));
    EXPECT_TRUE(result.skipped.empty());
    EXPECT_EQ(sweptRecords(*audit).size(), 1u);
}

TEST_F(SweepRunnerTest, ItemsThatNowNeedTheUsersCallAndCommandItemsStay) {
    // The snapshot offers the installer, but its rule now asks for review. The sweep goes by the
    // current rules, not by what the snapshot offered.
    auto r = runner(SafetyTier::review);
    const auto s = snapshot({slice("Mixed", {item("Downloads/old.iso"), item("notes.txt"), item("tool-cache")})});

    const SweepResult result = r.sweep(s.slices, s);
    // The changed rule's name, or the file name when no rule decides, in plan order (shortest path first);
    // the command item goes without a note.
    // Both leave the snapshot as refused; the command item stays, as the helper never offers it.
    EXPECT_EQ(result, (SweepResult{std::nullopt, 0, {}, {}, {"notes.txt now needs your call", "Old installers now needs your call"}, 0, false,
                                   {ids["notes.txt"], ids["Downloads/old.iso"]}}));
    EXPECT_TRUE(onDisk(home + "/Downloads/old.iso"));
    EXPECT_TRUE(onDisk(home + "/tool-cache/blob"));
    EXPECT_FALSE(onDisk(home + "/ran"));
    EXPECT_FALSE(onDisk(dir / "audit.jsonl"));
}

TEST_F(SweepRunnerTest, RemovalsInsideAContentsOnlyFolderCountForTheFolder) {
    auto r = runner();
    const auto s = snapshot({slice("Junk", {item("junk")})});

    const SweepResult result = r.sweep(s.slices, s);
    // Two files move, yet the result names the folder's id, because that is the item the snapshot
    // offered.
    EXPECT_EQ(result.sweptIDs, (std::set<int64_t>{ids["junk"]}));
    EXPECT_TRUE(onDisk(home + "/junk"));
    EXPECT_FALSE(onDisk(home + "/junk/a.tmp"));
    EXPECT_FALSE(onDisk(home + "/junk/b.tmp"));
    const auto records = sweptRecords(*audit);
    ASSERT_EQ(records.size(), 2u);
    // The freed bytes add up over both records, at least 5000 + 7000 = 12000.
    EXPECT_EQ(result.freedBytes, records[0].bytes + records[1].bytes);
    EXPECT_GE(result.freedBytes, 12000u);
}

TEST_F(SweepRunnerTest, OnlySignInDataLeftIsGone) {
    auto r = runner();
    const auto s = snapshot({slice("Browser", {item("cache/browser")})});

    const SweepResult result = r.sweep(s.slices, s);
    // Counted as gone although the folder and its Cookies file stay: nothing in it is left to
    // sweep, so the snapshot can drop it.
    EXPECT_EQ(result.goneIDs, (std::set<int64_t>{ids["cache/browser"]}));
    EXPECT_EQ(result.skipped, (std::vector<std::string>{"only sign-in data is left"}));
    EXPECT_TRUE(result.sweptIDs.empty());
    EXPECT_TRUE(onDisk(home + "/cache/browser/Cookies"));
}

TEST_F(SweepRunnerTest, NotesComeInTheOrderOfTheChecks) {
    auto r = runner(SafetyTier::review);
    // Free when the sweep is planned and in use when it is carried out, so its note comes last.
    openedLater.insert(home + "/cache/app");
    EXPECT_TRUE(Index::open(indexPath)->forget(home + "/notes.txt"));
    fs::remove(home + "/Downloads/keep.pdf");
    const auto s = snapshot({slice("First", {item("cache/app"), item("Downloads/old.iso")}),
                             slice("Second", {item("Downloads/keep.pdf"), item("junk"), item("notes.txt")})});

    const SweepResult result = r.sweep(s.slices, s);
    // The order is that of the checks, not of the slices: notes.txt fails the index check first,
    // then keep.pdf is missing on disk, then the rules stop old.iso, and vim stops cache/app only
    // at removal. The junk folder goes without a note.
    EXPECT_EQ(result.skipped, (std::vector<std::string>{"changed since the scan", "already gone",
                                                        "Old installers now needs your call", "quit vim first"}));
    EXPECT_EQ(result.sweptIDs, (std::set<int64_t>{ids["junk"]}));
    EXPECT_EQ(result.goneIDs, (std::set<int64_t>{ids["Downloads/keep.pdf"]}));
    EXPECT_TRUE(onDisk(home + "/cache/app/one.bin"));
}

// What the sweep refuses only on disk (a folder that now holds a protected item, a file a program opened
// meanwhile) is told, so the snapshot offers it no more; what went and what is gone are not refused.
TEST_F(SweepRunnerTest, RefusalsMetOnDiskAreTold) {
    auto r = runner();
    std::vector<Rule> withKept = rules();
    withKept.push_back(runnerRule("test:kept", "Kept", SafetyTier::protected_, {}));
    withKept.back().names = {"precious"};
    // Replaces the classifier that runner() set, adding a protected rule that matches by name
    // alone.
    r.classifier = std::make_shared<const Classifier>(std::move(withKept), home);
    openedLater.insert(home + "/Downloads/old.iso");
    dir.write("home/cache/app/precious", 10); // protected, and came after the scan
    fs::remove(home + "/Downloads/keep.pdf");
    const auto s = snapshot({slice("Mixed", {item("cache/app"), item("Downloads/old.iso"), item("junk"),
                                              item("Downloads/keep.pdf")})});

    const SweepResult result = r.sweep(s.slices, s);
    EXPECT_EQ(result.sweptIDs, (std::set<int64_t>{ids["junk"]}));
    EXPECT_EQ(result.goneIDs, (std::set<int64_t>{ids["Downloads/keep.pdf"]}));
    // The one protected file keeps the whole folder: cache/app is refused as a unit, and one.bin
    // stays with it.
    EXPECT_EQ(result.refusedIDs, (std::set<int64_t>{ids["cache/app"], ids["Downloads/old.iso"]}));
    EXPECT_TRUE(onDisk(home + "/cache/app/one.bin"));

    // The snapshot the pie writes back offers neither, and tells them.
    std::set<int64_t> went = result.sweptIDs;
    went.insert(result.goneIDs.begin(), result.goneIDs.end());
    // Two items went or were gone and two were refused, so the only slice has nothing left and
    // disappears.
    const SweepSnapshot reduced = s.removing(went).refusing(result.refusedIDs);
    EXPECT_TRUE(reduced.slices.empty());
    // A round trip through the stored form shows that the refused ids survive being written and
    // read.
    const auto reread = SweepSnapshot::decoded(reduced.encoded());
    ASSERT_TRUE(reread);
    EXPECT_EQ(reread->refused, result.refusedIDs);
}

TEST_F(SweepRunnerTest, UndoWithoutAnIndexPutsNothingBack) {
    auto r = runner();
    const auto s = snapshot({slice("Caches", {item("cache/app")})});
    const auto result = r.sweep(s.slices, s);
    ASSERT_TRUE(result.batch);

    // The sweep above needs the real index, so it is taken away only now. The undo then returns 0
    // and leaves the folder out of the home, rather than restoring files no index would know of.
    r.indexPath = dir / "missing.sqlite";
    EXPECT_EQ(r.undo(*result.batch), 0);
    EXPECT_FALSE(onDisk(home + "/cache/app"));
    EXPECT_EQ(r.undo(Uuid::random()), 0);
}

TEST(SweepRunnerFriendly, PhrasesForCleanerTexts) {
    // Pairs of a cleaner's text and the short note made from it. Requests to quit shrink to the
    // first usable name: ",, \tgimp , vim" gives gimp, as empty entries and blanks are passed
    // over. Other texts lose blanks and dots at the ends and start in lower case. The text about
    // the current scan is recognised whatever program name stands in it.
    const std::pair<std::string, std::string> cases[] = {
        {"Quit Firefox first. It is using this data.", "quit Firefox first"},
        {"Quit first. Odd.", "quit first. Odd"},
        {"Web Browser is running and this looks like its data. Quit it first.", "quit Web Browser first"},
        {"In use right now by vim, code, less. Quit it first.", "quit vim first"},
        {"In use right now by ,, \tgimp , vim. Quit it first.", "quit gimp first"},
        {"In use right now by ,. Quit it first.", "quit , first"},
        {"No longer exists.", "already gone"},
        {"Only sign-in data is left.", "only sign-in data is left"},
        {"Not part of the current scan, so Tindlewick can't vouch for it.", "changed since the scan"},
        {"Not part of the current scan, so Quillfen can't vouch for it.", "changed since the scan"},
        {"Protected", "it's protected"},
        {"Protected: Your documents.", "it's protected"},
        {"Unusual path.", "unusual path"},
        {"Outside your home folder.", "outside your home folder"},
        {"Parent folder is unreachable.", "parent folder is unreachable"},
        {"The path passes through a symbolic link.", "the path passes through a symbolic link"},
        {"  Permission denied...\t", "permission denied"},
        {"exit 1: commands never run from a sweep", "exit 1: commands never run from a sweep"},
        {"", ""},
        {" .. ", ""},
    };
    for (const auto& [text, phrase] : cases) EXPECT_EQ(SweepRunner::friendly(text), phrase) << text;
}

// A rules file that loads with problems stops the sweep too: the rule the loader left out (here a
// protection written with a relative path) may be the one that keeps what the sweep would take.
TEST_F(SweepRunnerTest, RulesThatLoadWithProblemsStopTheSweep) {
    auto r = runner();
    // Without a classifier the runner builds one from the user's rules file, which is the path
    // under test.
    r.classifier = nullptr;
    const std::string rulesFile = Classifier::userRulesURL();
    fs::create_directories(fs::path(rulesFile).parent_path());
    // The temporary stream is closed at the end of this statement, so the whole text is on disk
    // before the loader reads it. The path "junk" lacks the leading "~/".
    std::ofstream(rulesFile) << R"([{"id": "keep-junk", "name": "Junk I keep", "description": "Mine.", "tier": "protected", "paths": ["junk"]}])";
    ASSERT_EQ(Classifier::loadUserRules(rulesFile, home).problems.size(), 1u);
    const auto s = snapshot({slice("Junk", {item("junk")})});
    try {
        r.sweep(s.slices, s);
        ADD_FAILURE() << "the sweep ran";
    } catch (const SweepError& error) {
        EXPECT_EQ(error.kind(), SweepError::Kind::rulesIncomplete);
        // The error carries the loader's own first problem text, so the user can be told which
        // rule to mend.
        EXPECT_EQ(error.problem(), Classifier::loadUserRules(rulesFile, home).problems.front());
    }
    // The rules file lies outside the fixture's folder, so it is removed here to keep later tests
    // from loading it.
    fs::remove(rulesFile);
    EXPECT_TRUE(onDisk(home + "/junk/a.tmp"));
    EXPECT_TRUE(sweptRecords(*audit).empty());
}

// A rules file that exists but can't be read stops the sweep before anything is planned: the user's own
// rules might protect what the built-in rules call safe.
TEST_F(SweepRunnerTest, ABrokenRulesFileStopsTheSweep) {
    auto r = runner();
    r.classifier = nullptr; // built from the rules file, as the helper does
    const std::string rulesFile = Classifier::userRulesURL();
    fs::create_directories(fs::path(rulesFile).parent_path());
    // The outer list is never closed, so the text is not valid JSON and no rule can be taken from
    // it.
    std::ofstream(rulesFile) << R"([{"id": "keep-junk", "name": "Junk I keep", "tier": "protected", "paths": ["~/junk"]})";
    const auto s = snapshot({slice("Junk", {item("junk")})});
    try {
        r.sweep(s.slices, s);
        ADD_FAILURE() << "the sweep ran";
    } catch (const SweepError& error) {
        // Differs from the test above: there the list could be read and one rule was left out,
        // here the list as a whole is unreadable.
        EXPECT_EQ(error.kind(), SweepError::Kind::rulesUnreadable);
        EXPECT_EQ(error.problem(), "rules.json isn't a valid list of rules, so none were loaded.");
    }
    fs::remove(rulesFile);
    // The junk folder is safe under the rules the other tests use, so its files staying shows that
    // the sweep didn't go ahead without the user's rules.
    EXPECT_TRUE(onDisk(home + "/junk/a.tmp"));
    EXPECT_TRUE(sweptRecords(*audit).empty());
}

}  // namespace SweepRunnerTest

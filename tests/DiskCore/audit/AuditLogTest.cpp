#include "audit/AuditLog.h"
#include "FakeTrash.h"
#include "TempDir.h"
#include "TimeLimit.h"
#include "platform/UserFolders.h"
#include "util/UtcDate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <chrono>
#include <thread>

namespace fs = std::filesystem;

namespace AuditLogTest {

AuditRecord record(const std::string& path, const std::string& kind = "clean") {
    AuditRecord r;
    r.id = Uuid::random();
    r.batch = Uuid::random();
    r.date = std::floor(UtcDate::now());
    r.kind = kind;
    r.path = path;
    r.bytes = 100;
    r.method = "trash";
    r.tier = "safe";
    r.status = "done";
    return r;
}

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> pathsOf(const std::vector<AuditRecord>& records) {
    std::vector<std::string> out;
    for (const auto& r : records) out.push_back(r.path);
    return out;
}

// The paths of the log's records, read through the cache that repeated readers use and checked
// against a plain read.
std::vector<std::string> seen(AuditLog& log) {
    std::vector<std::string> visited;
    log.forEachRecord([&](const AuditRecord& r) { visited.push_back(r.path); });
    EXPECT_EQ(pathsOf(log.records()), visited);
    return visited;
}

std::uint64_t inodeNumber(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// The clean record of "/home/me/<name>", put in `trash` just now.
AuditRecord trashedRecord(const FakeTrash& trash, const std::string& name) {
    AuditRecord r = record("/home/me/" + name);
    r.trashedTo = trash.put(name, r.path);
    r.trashedInode = inodeNumber(*r.trashedTo);
    return r;
}

TEST(AuditLog, AnEmptyBatchTouchesNothing) {
    TempDir dir;
    AuditLog log(dir / "sub/audit.jsonl");
    log.append({});
    EXPECT_FALSE(fs::exists(dir / "sub"));
    EXPECT_TRUE(log.records().empty());
}

TEST(AuditLog, AppendsWholeLinesAndReadsThemBackInOrder) {
    TempDir dir;
    AuditLog log(dir / "deep/er/audit.jsonl");
    auto a = record("/a"), b = record("/b"), c = record("/c");
    log.append({a, b});
    log.append({c});
    EXPECT_EQ(log.records(), (std::vector<AuditRecord>{a, b, c}));
    const std::string text = fileText(log.url());
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);
    EXPECT_EQ(text.back(), '\n');
    struct stat st;
    ASSERT_EQ(::stat(log.url().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

// The batch's lines are built in one buffer: a record that can't be written (a path that is not UTF-8,
// wherever its bad byte or its record stands in the batch) leaves nothing of itself there, and the records
// around it are written whole.
TEST(AuditLog, LeavesOutOnlyTheRecordsThatAreNotText) {
    TempDir dir;
    AuditLog log(dir / "audit.jsonl");
    auto a = record("/a"), b = record("/b"), c = record("/c");
    AuditRecord badPath = record("/home/me/caf\xe9"), badError = record("/home/me/ok");
    badError.status = "failed";
    badError.error = "cut\xe2\x82";
    std::vector<size_t> leftOut;
    const ActionResult written = log.append({badPath, a, b, badError, c}, true, &leftOut);
    EXPECT_FALSE(written.ok());
    EXPECT_EQ(leftOut, (std::vector<size_t>{0, 3}));
    EXPECT_EQ(log.records(), (std::vector<AuditRecord>{a, b, c}));
    const std::string text = fileText(log.url());
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);
    EXPECT_EQ(text.find("/home/me"), std::string::npos);
}

TEST(AuditLog, SkipsBadLinesOneByOne) {
    TempDir dir;
    const std::string path = dir / "audit.jsonl";
    auto a = record("/a"), c = record("/c");
    std::string noTier = record("/b").toJsonLine().value();
    noTier.replace(noTier.find(R"(,"tier":"safe")"), 14, "");
    std::ofstream(path) << "\n\n" << a.toJsonLine().value() << "\n{broken json\n\n" << noTier << "\n"
                        << c.toJsonLine().value(); // no final line feed
    AuditLog log(path);
    EXPECT_EQ(pathsOf(log.records()), (std::vector<std::string>{"/a", "/c"}));
}

TEST(AuditLog, SkipsAndCountsLinesLongerThanTheLimit) {
    TempDir dir;
    const std::string path = dir / "audit.jsonl";
    auto a = record("/a"), b = record("/b"), c = record("/c");
    std::string fits = record(std::string(1000, 'x')).toJsonLine().value(); // long, but a record
    const std::string tooLong = R"({"pad":")" + std::string(AuditLog::lineLimit, 'x') + R"("})";
    std::ofstream(path) << a.toJsonLine().value() << "\n" << tooLong << "\n" << b.toJsonLine().value() << "\n"
                        << "{broken\n" << fits << "\n" << c.toJsonLine().value() << "\n" << tooLong; // no final line feed
    AuditLog log(path);
    EXPECT_EQ(pathsOf(log.records()), (std::vector<std::string>{"/a", "/b", std::string(1000, 'x'), "/c"}));
    EXPECT_EQ(log.damagedLines(), 3u); // two too long, one broken
    seen(log);
    // Appending after the too long last line (the writer ends it first) keeps the count right.
    log.append({record("/d")});
    EXPECT_EQ(seen(log).back(), "/d");
    EXPECT_EQ(log.damagedLines(), 3u);
}

// A sparse log of 256 MiB of zeros between two records: read in bounded memory, in linear time.
TEST(AuditLog, ReadsAHugeLineInBoundedMemoryAndLinearTime) {
    TempDir dir;
    const std::string path = dir / "audit.jsonl";
    auto a = record("/a"), b = record("/b");
    {
        std::ofstream(path) << a.toJsonLine().value() << "\n";
        ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(fs::file_size(path) + (256ull << 20))), 0);
        std::ofstream(path, std::ios::app) << "\n" << b.toJsonLine().value() << "\n";
    }
    const ChildOutcome outcome = runWithin(std::chrono::seconds(30), [&] {
        const long long before = residentBytes();
        AuditLog log(path);
        const std::vector<AuditRecord> records = log.records();
        const std::uint64_t damaged = log.damagedLines();
        if (pathsOf(records) != std::vector<std::string>{"/a", "/b"} || damaged != 1) return 1;
        const long long grown = residentBytes("VmHWM:") - before;
        return grown < (64ll << 20) ? 0 : 2;
    });
    EXPECT_TRUE(outcome.finished && outcome.status == 0)
        << outcome.describe() << " (1: wrong records, 2: memory grew by 64 MiB or more)";
}

TEST(AuditLog, KeepsANewBatchReadableAfterAPartialLine) {
    TempDir dir;
    const std::string path = dir / "audit.jsonl";
    auto a = record("/a");
    const std::string cut = record("/lost").toJsonLine().value().substr(0, 40);
    std::ofstream(path) << a.toJsonLine().value() << "\n" << cut;
    AuditLog log(path);
    EXPECT_EQ(seen(log), (std::vector<std::string>{"/a"}));
    log.append({record("/b"), record("/c")});
    EXPECT_EQ(seen(log), (std::vector<std::string>{"/a", "/b", "/c"}));
    EXPECT_EQ(pathsOf(AuditLog(path).records()), (std::vector<std::string>{"/a", "/b", "/c"}));
}

TEST(AuditLog, SeesEveryChangeOfTheFile) {
    TempDir dir;
    const std::string path = dir / "audit.jsonl";
    AuditLog first(path), second(path);
    first.append({record("/a")});
    EXPECT_EQ(seen(second), (std::vector<std::string>{"/a"}));
    second.append({record("/b")});
    EXPECT_EQ(seen(first), (std::vector<std::string>{"/a", "/b"}));

    // Rewritten in place (longer, same file), replaced by another file, removed.
    {
        std::ofstream out(path, std::ios::trunc);
        out << record("/x").toJsonLine().value() << "\n" << record("/y").toJsonLine().value() << "\n"
            << record("/z").toJsonLine().value() << "\n";
    }
    EXPECT_EQ(seen(first), (std::vector<std::string>{"/x", "/y", "/z"}));
    std::ofstream(dir / "other.jsonl") << record("/n").toJsonLine().value() << "\n";
    fs::rename(dir / "other.jsonl", path);
    EXPECT_EQ(seen(first), (std::vector<std::string>{"/n"}));
    fs::remove(path);
    EXPECT_TRUE(seen(first).empty());
}

// A reader that goes over the log again and again takes in each appended record once; a log cut back in
// place is read afresh, and a last line being written counts once it is whole.
TEST(AuditLog, ARepeatedReaderCountsEachRecordOnceAndNoticesAShrunkLog) {
    TempDir dir;
    const std::string path = dir / "audit.jsonl";
    AuditLog reader(path), writer(path);
    writer.append({record("/a"), record("/b")});
    EXPECT_EQ(seen(reader), (std::vector<std::string>{"/a", "/b"}));
    writer.append({record("/c")});
    EXPECT_EQ(seen(reader), (std::vector<std::string>{"/a", "/b", "/c"}));

    // Cut back in place to its first line, then grown past its old size again.
    fs::resize_file(path, fileText(path).find('\n') + 1);
    EXPECT_EQ(seen(reader), (std::vector<std::string>{"/a"}));
    writer.append({record("/d"), record("/e"), record("/f")});
    EXPECT_EQ(seen(reader), (std::vector<std::string>{"/a", "/d", "/e", "/f"}));

    // A last line half written is not a record yet, and is one once its writer ends it.
    const std::string last = record("/g").toJsonLine().value();
    std::ofstream(path, std::ios::app) << last.substr(0, last.size() / 2);
    EXPECT_EQ(seen(reader), (std::vector<std::string>{"/a", "/d", "/e", "/f"}));
    EXPECT_EQ(reader.damagedLines(), 0u);
    std::ofstream(path, std::ios::app) << last.substr(last.size() / 2) << "\n";
    EXPECT_EQ(seen(reader), (std::vector<std::string>{"/a", "/d", "/e", "/f", "/g"}));
    EXPECT_EQ(reader.damagedLines(), 0u);
}

TEST(AuditLog, StandardFallsBackToTheFormerFileOnlyWhileItIsAlone) {
    const std::string current = UserFolders::dataFolder() + "/audit.jsonl";
    const std::string legacy = UserFolders::legacyDataFolder() + "/audit.jsonl";
    fs::remove(current);
    fs::create_directories(UserFolders::legacyDataFolder());
    std::ofstream(legacy) << record("/old").toJsonLine().value() << "\n";

    auto log = AuditLog::standard();
    EXPECT_EQ(log->url(), legacy);
    log->append({record("/new")});
    EXPECT_EQ(pathsOf(AuditLog::standard()->records()), (std::vector<std::string>{"/old", "/new"}));

    AuditLog(current).append({record("/current")});
    EXPECT_EQ(AuditLog::standard()->url(), current);
    EXPECT_EQ(pathsOf(AuditLog::standard()->records()), (std::vector<std::string>{"/current"}));
    fs::remove(current);
    fs::remove_all(UserFolders::legacyDataFolder());
}

TEST(AuditLog, ReadsInodesWithoutFollowingLinks) {
    TempDir dir;
    const std::string file = dir.write("f", 1);
    fs::create_symlink(file, dir / "link");
    EXPECT_EQ(AuditLog::inode(file), inodeNumber(file));
    EXPECT_EQ(AuditLog::inode(dir / "link"), inodeNumber(dir / "link"));
    EXPECT_NE(AuditLog::inode(dir / "link"), AuditLog::inode(file));
    EXPECT_EQ(AuditLog::inode(dir / "missing"), std::nullopt);
}

TEST(AuditLog, RestorableFollowsTheRecordsAndTheTrash) {
    TempDir dir;
    FakeTrash trash(dir);
    AuditLog log(dir / "audit.jsonl");
    const Uuid batchA = Uuid::random(), batchB = Uuid::random();

    // Each case: a record (for an item that sits in the Trash unless said otherwise) and whether it
    // is restorable.
    struct Case {
        const char* what;
        AuditRecord rec;
        bool restorable;
    };
    auto trashed = [&](const std::string& name, Uuid batch = Uuid::random()) {
        AuditRecord r = record("/home/me/" + name);
        r.batch = batch;
        r.trashedTo = trash.put(name, r.path);
        r.trashedInode = inodeNumber(*r.trashedTo);
        return r;
    };
    auto with = [](AuditRecord r, auto change) {
        change(r);
        return r;
    };
    std::vector<Case> cases;
    cases.push_back({"plain", trashed("plain", batchA), true});
    cases.push_back({"no inode recorded", with(trashed("noinode"), [](auto& r) { r.trashedInode.reset(); }), true});
    cases.push_back({"another inode there", with(trashed("reused"), [](auto& r) { *r.trashedInode += 1; }), false});
    cases.push_back({"gone from the Trash", with(trashed("gone"), [](auto& r) { fs::remove(*r.trashedTo); }), false});
    cases.push_back({"without information file",
                     with(trashed("noinfo"), [&](auto&) { fs::remove(trash.info("noinfo")); }), false});
    cases.push_back({"information file names another place",
                     with(trashed("moved"), [](auto& r) { r.path = "/home/me/elsewhere"; }), false});
    cases.push_back({"percent-encoded information file",
                     with(trashed("enc"), [&](auto& r) {
                         r.path = "/home/me/a b";
                         trash.writeInfo("enc", "/home/me/a%20b");
                     }), true});
    cases.push_back({"information file written at another time",
                     with(trashed("later"), [&](auto& r) {
                         trash.writeInfo("later", r.path, FakeTrash::deletionDate(static_cast<std::time_t>(r.date) + 60));
                     }), false});
    cases.push_back({"information file a few seconds off",
                     with(trashed("near"), [&](auto& r) {
                         trash.writeInfo("near", r.path, FakeTrash::deletionDate(static_cast<std::time_t>(r.date) - 3));
                     }), true});
    cases.push_back({"failed", with(trashed("failed"), [](auto& r) { r.status = "failed"; }), false});
    cases.push_back({"skipped", with(trashed("skipped"), [](auto& r) { r.status = "skipped"; }), false});
    for (const char* method : {"delete", "command", "none"})
        cases.push_back({method, with(trashed(std::string("m-") + method), [&](auto& r) { r.method = method; }), false});
    cases.push_back({"purge record", with(trashed("purged"), [](auto& r) { r.kind = "purge"; }), false});
    cases.push_back({"without trashedTo", with(record("/home/me/none"), [](auto&) {}), false});

    // Restored once: never again, even with an item in place.
    AuditRecord undone = trashed("undone");
    AuditRecord restore = with(undone, [&](auto& r) {
        r.id = Uuid::random();
        r.kind = "restore";
        r.method = "restore";
        r.trashedInode.reset();
        r.restoredRecord = undone.id;
    });
    cases.push_back({"restored", undone, false});
    cases.push_back({"restore record", restore, false});

    // A purge record for the location ends the clean record before it, even with the same inode there.
    AuditRecord purgedOnce = trashed("purgedonce");
    AuditRecord purge = with(purgedOnce, [&](auto& r) {
        r.id = Uuid::random();
        r.batch = Uuid::random();
        r.kind = "purge";
        r.method = "purge";
        r.trashedInode.reset();
    });
    cases.push_back({"purged", purgedOnce, false});
    cases.push_back({"purge record of it", purge, false});

    // Locations are bytes: "Twice" and "twice" are two items, both restorable.
    AuditRecord upper = trashed("Twice", batchA);
    AuditRecord lower = with(trashed("twice", batchB), [&](auto& r) { r.path = "/home/me/Twice"; });
    trash.writeInfo("twice", "/home/me/Twice");
    cases.push_back({"one of two look-alike locations", upper, true});
    cases.push_back({"the other look-alike location", lower, true});
    // Two records for the very same location: only the later one. The earlier record's batch A asks for
    // nothing for it, since the location's latest record belongs to batch B.
    AuditRecord early = trashed("again", batchA);
    AuditRecord late = with(early, [&](auto& r) {
        r.id = Uuid::random();
        r.batch = batchB;
    });
    cases.push_back({"earlier for the location", early, false});
    cases.push_back({"later for the location", late, true});

    std::vector<AuditRecord> all;
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        all.push_back(c.rec);
        if (c.restorable) expected.push_back(c.rec.path);
    }
    log.append(all);
    auto restorable = log.restorable();
    EXPECT_EQ(pathsOf(restorable), expected);
    for (const auto& c : cases)
        EXPECT_EQ(std::any_of(restorable.begin(), restorable.end(), [&](const auto& r) { return r.id == c.rec.id; }),
                  c.restorable)
            << c.what;

    EXPECT_EQ(pathsOf(log.restorable(batchA)), (std::vector<std::string>{"/home/me/plain", "/home/me/Twice"}));
    EXPECT_EQ(pathsOf(log.restorable(batchB)), (std::vector<std::string>{"/home/me/Twice", "/home/me/again"}));
    EXPECT_TRUE(log.restorable(Uuid::random()).empty());

    // The Trash is looked at on every call, the log only when it changed.
    fs::remove(cases[0].rec.trashedTo.value());
    EXPECT_EQ(pathsOf(log.restorable(batchA)), (std::vector<std::string>{"/home/me/Twice"}));
}

// A long history of which few items are left, in two Trash folders taken in turns: the items are found
// name by name, answered in file order, and each information file's own date decides (two files are
// never read with each other's date, however many dates one call reads).
TEST(AuditLog, RestorableFindsTheFewItemsLeftOfALongHistoryInEveryTrashFolder) {
    TempDir dir, otherDisk;
    const FakeTrash trashes[] = {FakeTrash(dir), FakeTrash(otherDisk)};
    AuditLog log(dir / "audit.jsonl");
    const double start = std::floor(UtcDate::now()) - 100000;
    std::vector<AuditRecord> all;
    std::vector<std::string> expected;
    for (int i = 0; i < 300; ++i) {
        const FakeTrash& trash = trashes[(i / 10) % 2];
        const std::string name = "item-" + std::to_string(i);
        AuditRecord r = record("/home/me/" + name);
        r.date = start + 7 * i;
        r.trashedTo = trash.item(name);
        if (i % 10 == 0) { // still in the Trash; one in three says a date a minute before its record's
            const bool sameDate = (i / 10) % 3 != 2;
            trash.put(name, r.path);
            trash.writeInfo(name, r.path, FakeTrash::deletionDate(static_cast<std::time_t>(r.date - (sameDate ? 0 : 60))));
            r.trashedInode = inodeNumber(*r.trashedTo);
            if (sameDate) expected.push_back(r.path);
        }
        all.push_back(std::move(r));
    }
    log.append(all);
    EXPECT_EQ(pathsOf(log.restorable()), expected);
    EXPECT_EQ(pathsOf(log.restorable(all[30].batch)), (std::vector<std::string>{"/home/me/item-30"}));
    EXPECT_TRUE(log.restorable(all[50].batch).empty());
    // A folder that cannot be listed: its items are still examined one by one (not as root, who lists anyway).
    if (::getuid() != 0) {
        fs::permissions(trashes[1].folder() + "/files", fs::perms::owner_read, fs::perm_options::remove);
        EXPECT_EQ(pathsOf(log.restorable()), expected);
        fs::permissions(trashes[1].folder() + "/files", fs::perms::owner_read, fs::perm_options::add);
    }
}

TEST(AuditLog, RestorableNoticesEveryChangeOfASettledTrash) {
    TempDir dir;
    FakeTrash trash(dir);
    // The log's clock stands still where the test puts it.
    double clock = UtcDate::now();
    AuditLog log(dir / "audit.jsonl", [&] { return clock; });
    auto trashed = [&](const std::string& name) { return trashedRecord(trash, name); };
    log.append({trashed("a"), trashed("b")});
    // A Trash folder that changed within the last two seconds is listed again on every call; two seconds
    // on, this one has settled, so its listing is kept between calls.
    clock = UtcDate::now() + 2.1;
    EXPECT_EQ(pathsOf(log.restorable()), (std::vector<std::string>{"/home/me/a", "/home/me/b"}));
    EXPECT_EQ(pathsOf(log.restorable()), (std::vector<std::string>{"/home/me/a", "/home/me/b"}));

    // A second link keeps a's inode in use, so the file put at its place below cannot get the same number.
    fs::create_hard_link(trash.item("a"), dir / "a-inode");
    fs::remove(trash.item("a"));
    EXPECT_EQ(pathsOf(log.restorable()), (std::vector<std::string>{"/home/me/b"}));
    log.append({trashed("c")});
    EXPECT_EQ(pathsOf(AuditLog(log.url()).restorable()), (std::vector<std::string>{"/home/me/b", "/home/me/c"}));
    // Another file at a vanished item's Trash location is not that item.
    trash.put("a", "/home/me/a");
    EXPECT_EQ(pathsOf(log.restorable()), (std::vector<std::string>{"/home/me/b", "/home/me/c"}));

    // An information file replaced by one for another item.
    clock = UtcDate::now() + 2.1;
    EXPECT_EQ(pathsOf(log.restorable()), (std::vector<std::string>{"/home/me/b", "/home/me/c"}));
    std::ofstream(trash.info("b") + ".new") << "[Trash Info]\nPath=/home/me/someone-else\n";
    fs::rename(trash.info("b") + ".new", trash.info("b"));
    EXPECT_EQ(pathsOf(log.restorable()), (std::vector<std::string>{"/home/me/c"}));
}

// After the Trash changed, an older information file is taken from memory only while it is the same file
// with the same contents: one rewritten in place (same inode, same size) since is read again.
TEST(AuditLog, RestorableRereadsAnOlderInformationFileRewrittenInPlace) {
    TempDir dir;
    FakeTrash trash(dir);
    double clock = UtcDate::now();
    AuditLog log(dir / "audit.jsonl", [&] { return clock; });
    auto trashed = [&](const std::string& name) { return trashedRecord(trash, name); };
    const AuditRecord b = trashed("b");
    log.append({trashed("a"), b});
    clock = UtcDate::now() + 2.1;
    EXPECT_EQ(pathsOf(log.restorable()), (std::vector<std::string>{"/home/me/a", "/home/me/b"}));

    const auto inodeBefore = inodeNumber(trash.info("b"));
    const auto sizeBefore = fs::file_size(trash.info("b"));
    std::ofstream(trash.info("b"), std::ios::trunc)
        << "[Trash Info]\nPath=/home/me/q\nDeletionDate=" << FakeTrash::deletionDate(static_cast<std::time_t>(b.date)) << "\n";
    ASSERT_EQ(inodeNumber(trash.info("b")), inodeBefore);
    ASSERT_EQ(fs::file_size(trash.info("b")), sizeBefore);
    clock = UtcDate::now() + 2.1; // settled again
    log.append({trashed("c")});
    clock = UtcDate::now(); // the Trash changed a moment ago
    EXPECT_EQ(pathsOf(log.restorable()), (std::vector<std::string>{"/home/me/a", "/home/me/c"}));
}

TEST(AuditLog, TwoWritersThroughTwoObjectsLeaveWholeLines) {
    TempDir dir;
    const std::string path = dir / "audit.jsonl";
    constexpr int batches = 200, perBatch = 5;
    auto writer = [&](const std::string& prefix) {
        AuditLog log(path);
        for (int b = 0; b < batches; ++b) {
            std::vector<AuditRecord> batch;
            const Uuid id = Uuid::random();
            for (int i = 0; i < perBatch; ++i) {
                batch.push_back(record(prefix + std::to_string(b) + "/" + std::to_string(i)));
                batch.back().batch = id;
            }
            log.append(batch);
        }
    };
    std::thread t1(writer, "/one/"), t2(writer, "/two/");
    t1.join();
    t2.join();
    auto records = AuditLog(path).records();
    ASSERT_EQ(records.size(), size_t(2 * batches * perBatch));
    const std::string text = fileText(path);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2 * batches * perBatch);
    // Each batch stays together.
    for (size_t i = 0; i < records.size(); i += perBatch)
        for (size_t k = 1; k < perBatch; ++k) EXPECT_EQ(records[i + k].batch, records[i].batch);
}

}  // namespace AuditLogTest

// Records equal the disk after a kill at any moment: a child process deletes a folder for good, purges
// our Trash items or puts them back, and is killed at seeded moments; once the next start has settled
// what it left open, every record says what the disk shows.
#include "OnDisk.h"
#include "CleanerFixture.h"
#include "DataHome.h"
#include "KilledChild.h"
#include "cleanup/InterruptedRemovals.h"
#include "cleanup/TrashedItems.h"
#include "platform/SafeFolder.h"
#include "util/PathText.h"
#include "util/UtcDate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>

namespace fs = std::filesystem;

namespace {

constexpr const char* kVariable = "TINDLEWICK_KILL_JOB";
constexpr const char* kChildTest = "KilledJob.DISABLED_Runs";
constexpr int kRuns = 20;

// One run's world: a home, its own data folder (Trash) and log.
struct JobWorld {
    TempDir t;
    std::string home = t.mkdir("home");
    std::string data = t / "data";
    std::string log = t / "audit.jsonl";
    std::string trash() const { return data + "/Trash"; }
};

// ~/junk: 20 folders of 40 small files, deleted for good as one item.
std::vector<std::string> fillJunk(const JobWorld& world) {
    std::vector<std::string> files;
    for (int i = 0; i < 800; ++i)
        files.push_back(world.t.write("home/junk/d" + std::to_string(i % 20) + "/f" + std::to_string(i), 10));
    return files;
}

// 200 files and 6 folders of 25 files moved to the Trash the way a cleanup moves them (each under its
// key, with its clean record), all in one batch, which is written to <root>/batch for the child.
std::vector<AuditRecord> fillTrash(const JobWorld& world) {
    DataHome data(world.data);
    std::vector<std::string> items;
    for (int i = 0; i < 200; ++i) items.push_back(world.t.write("home/t/d" + std::to_string(i % 10) + "/f" + std::to_string(i), 10));
    for (int g = 0; g < 6; ++g) {
        for (int i = 0; i < 25; ++i) world.t.write("home/t/g" + std::to_string(g) + "/f" + std::to_string(i), 10);
        items.push_back(world.t / ("home/t/g" + std::to_string(g)));
    }
    const Uuid batch = Uuid::random();
    std::vector<AuditRecord> records;
    for (const auto& path : items) {
        AuditRecord r;
        r.id = Uuid::random();
        r.batch = batch;
        r.kind = "clean";
        r.path = path;
        r.bytes = 4096;
        r.method = "trash";
        r.tier = "safe";
        r.status = "done";
        r.trashKey = Uuid::random();
        UniqueFd parent = SafeFolder::open(std::string(PathText::parentOf(path)));
        const auto moved = Trash::moveToTrash(parent.get(), std::string(PathText::nameOf(path)), path, r.trashKey->toString());
        EXPECT_TRUE(moved.ok) << moved.error;
        r.trashedTo = moved.trashedTo;
        r.trashedInode = moved.inode;
        r.date = moved.deletedAt;
        records.push_back(std::move(r));
    }
    AuditLog log(world.log);
    EXPECT_TRUE(log.append(records, true).ok());
    std::ofstream(world.t / "batch") << batch.toString();
    return records;
}

// Runs the job once uncut and answers how long it took (so the kills fall inside it), then kills it at
// `kRuns` seeded moments, calling `check` after each run with its world.
template <typename Fill, typename Check>
void killAtSeededMoments(const std::string& job, unsigned seed, Fill fill, Check check) {
    double seconds = 0;
    {
        JobWorld world;
        auto made = fill(world);
        KilledChild child(kChildTest, kVariable, world.t.path() + ":" + job);
        ASSERT_TRUE(child.read("@ready", 60)) << "the child did not start";
        auto end = child.read("@done ", 60);
        ASSERT_TRUE(end) << "the child did not finish";
        seconds = std::stod(*end);
        ASSERT_TRUE(child.wait(30));
        check(world, made, "uncut run");
    }
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> moment(0.0, seconds * 1.1);
    for (int run = 1; run <= kRuns; ++run) {
        JobWorld world;
        auto made = fill(world);
        KilledChild child(kChildTest, kVariable, world.t.path() + ":" + job);
        ASSERT_TRUE(child.read("@ready", 60)) << "run " << run;
        const double at = moment(random);
        std::this_thread::sleep_for(std::chrono::duration<double>(at));
        child.killNow();
        check(world, made, "run " + std::to_string(run) + ", killed after " + std::to_string(at) + " s");
    }
}

// Settles as the next start does.
void settle(const JobWorld& world, AuditLog& log, const std::string& context) {
    DataHome data(world.data);
    const auto settled = InterruptedRemovals::settle(log, {world.trash()});
    EXPECT_FALSE(settled.error) << context;
    EXPECT_TRUE(log.pendingIntents().empty()) << context;
    EXPECT_EQ(log.damagedLines(), 0u) << context << ": a line cut by the kill is settled, not damage";
}

std::uint64_t allocatedBytes(const std::string& path) {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return static_cast<std::uint64_t>(st.st_blocks) * 512;
}

} // namespace

// The child's side: runs the job named in its environment. Started only by the tests below.
TEST(KilledJob, DISABLED_Runs) {
    const char* setting = std::getenv(kVariable);
    if (!setting) GTEST_SKIP() << "started by the kill tests only";
    const std::string text = setting;
    const std::string root = text.substr(0, text.rfind(':'));
    const std::string job = text.substr(text.rfind(':') + 1);
    ::setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    auto audit = std::make_shared<AuditLog>(root + "/audit.jsonl");
    const auto start = [] { return std::chrono::steady_clock::now(); };
    auto done = [](std::chrono::steady_clock::time_point from) {
        std::printf("@done %.6f\n", std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count());
        std::fflush(stdout);
    };
    auto ready = [] {
        std::printf("@ready\n");
        std::fflush(stdout);
    };
    if (job == "folder") {
        const std::string home = root + "/home";
        std::vector<Rule> rules{CleanerFixture::rule("t.junk", SafetyTier::safe, {"~/junk"})};
        auto classifier = std::make_shared<const Classifier>(rules, home);
        auto index = Index::createInMemory();
        ScanOptions options;
        options.root = home;
        options.enteredMounts = std::vector<std::string>{};
        DiskScanner(options, index).run();
        Cleaner cleaner(
            index, classifier, home, audit, [](const std::string&) { return false; },
            [] { return std::vector<RunningApp>{}; }, [](const std::string&) { return OpenFileResult{}; },
            [](const std::vector<std::string>&) { return CommandResult{}; });
        const auto id = index->resolve(home + "/junk");
        ASSERT_TRUE(id);
        const CleanupPlan plan = cleaner.plan({*index->entry(*id)}, UtcDate::now() + 7200);
        ready();
        const auto from = start();
        cleaner.execute(plan, RemovalMode::permanent, false);
        done(from);
    } else if (job == "purge") {
        ready();
        const auto from = start();
        TrashedItems::purge(*audit);
        done(from);
    } else if (job == "restore") {
        std::ifstream in(root + "/batch");
        std::string batch;
        in >> batch;
        ready();
        const auto from = start();
        TrashedItems::restore(*audit, Uuid::parse(batch));
        done(from);
    }
}

// A folder deleted for good and cut short is recorded as deleted, as deleted in part (with the bytes of
// the files that went), or as not removed: whatever the disk shows.
TEST(InterruptedKills, AFolderDeletedForGoodIsRecordedAsTheDiskShows) {
    killAtSeededMoments("folder", 20261217, fillJunk, [](const JobWorld& world, const std::vector<std::string>& files,
                                                         const std::string& context) {
        const std::uint64_t each = allocatedBytes(world.t.write("one/like/them", 10));
        AuditLog log(world.log);
        settle(world, log, context);
        size_t gone = 0;
        for (const auto& f : files) gone += !onDisk(f);
        std::optional<AuditRecord> record;
        for (const auto& r : log.records())
            if (r.kind == "clean" && r.path == world.home + "/junk") record = r;
        const bool folderGone = !onDisk(world.home + "/junk");
        if (folderGone) {
            ASSERT_TRUE(record) << context;
            EXPECT_EQ(record->status, "done") << context;
        } else if (gone == 0) {
            if (record) { EXPECT_FALSE(record->partlyRemoved()) << context; }
        } else {
            ASSERT_TRUE(record) << context << ": " << gone << " files gone";
            EXPECT_TRUE(record->partlyRemoved()) << context << ": " << record->status << " " << record->error.value_or("");
            EXPECT_EQ(record->bytes, gone * each) << context;
        }
    });
}

// A purge cut short: every item no longer in the Trash has its purge record, every item still there is
// whole and offered by undo, and no information file is left without its item.
TEST(InterruptedKills, APurgeCutShortLeavesRecordsThatEqualTheTrash) {
    killAtSeededMoments("purge", 20261218, fillTrash, [](const JobWorld& world, const std::vector<AuditRecord>& cleans,
                                                         const std::string& context) {
        AuditLog log(world.log);
        settle(world, log, context);
        std::set<Uuid> offered;
        {
            DataHome data(world.data);
            for (const auto& r : log.restorable()) offered.insert(r.id);
        }
        std::set<std::string> purged;
        for (const auto& r : log.records())
            if (r.kind == "purge" && r.status == "done" && r.trashedTo) purged.insert(*r.trashedTo);
        size_t wrong = 0;
        for (const auto& c : cleans) {
            const bool inTrash = onDisk(*c.trashedTo);
            if (inTrash != (offered.count(c.id) > 0) || !inTrash != (purged.count(*c.trashedTo) > 0)) {
                if (++wrong <= 3)
                    ADD_FAILURE() << context << ": " << *c.trashedTo << (inTrash ? " in the Trash" : " gone")
                                  << ", offered " << offered.count(c.id) << ", purge record " << purged.count(*c.trashedTo);
            }
        }
        EXPECT_EQ(wrong, 0u) << context;
        if (fs::exists(world.trash() + "/info"))
            for (const auto& e : fs::directory_iterator(world.trash() + "/info")) {
                const std::string name = e.path().filename().string();
                EXPECT_TRUE(onDisk(world.trash() + "/files/" + name.substr(0, name.size() - 10))) << context << ": " << name;
            }
    });
}

// An undo cut short: every item back at its place has its restore record, every item still in the Trash
// is offered again, and the count that can still come back is the count in the Trash.
TEST(InterruptedKills, AnUndoCutShortLeavesRecordsThatEqualTheDisk) {
    killAtSeededMoments("restore", 20261219, fillTrash, [](const JobWorld& world, const std::vector<AuditRecord>& cleans,
                                                           const std::string& context) {
        AuditLog log(world.log);
        settle(world, log, context);
        DataHome data(world.data);
        std::set<Uuid> offered, restored;
        for (const auto& r : log.restorable(cleans.front().batch)) offered.insert(r.id);
        for (const auto& r : log.records())
            if (r.kind == "restore" && r.status == "done" && r.restoredRecord) restored.insert(*r.restoredRecord);
        size_t wrong = 0, inTrash = 0;
        for (const auto& c : cleans) {
            const bool back = onDisk(c.path), there = onDisk(*c.trashedTo);
            inTrash += there;
            if (back == there || back != (restored.count(c.id) > 0) || there != (offered.count(c.id) > 0)) {
                if (++wrong <= 3)
                    ADD_FAILURE() << context << ": " << c.path << (back ? " back" : "") << (there ? " in the Trash" : "")
                                  << ", restore record " << restored.count(c.id) << ", offered " << offered.count(c.id);
            }
        }
        EXPECT_EQ(wrong, 0u) << context;
        EXPECT_EQ(offered.size(), inTrash) << context;
        // And what is left comes back.
        const auto rest = TrashedItems::restore(log, cleans.front().batch);
        EXPECT_EQ(rest.restored, static_cast<std::int64_t>(inTrash)) << context;
        EXPECT_TRUE(rest.failed.empty()) << context << ": " << (rest.failed.empty() ? "" : rest.failed.front());
    });
}

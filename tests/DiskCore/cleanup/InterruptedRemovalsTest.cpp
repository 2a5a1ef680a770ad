// A cleanup cut short at any moment loses track of nothing: a child process runs a real cleanup and is
// killed; what it moved is either back at its place or in the Trash with a record that undo reads.
#include "OnDisk.h"
#include "DataHome.h"
#include "CleanerFixture.h"
#include "KilledChild.h"
#include "cleanup/InterruptedRemovals.h"
#include "cleanup/TrashedItems.h"
#include "util/UtcDate.h"
#include "platform/SafeFolder.h"
#include "util/PathText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <random>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace InterruptedRemovalsTest {

constexpr int kFiles = 2000;
constexpr const char* kChildVariable = "TINDLEWICK_CLEANUP_CHILD";

// One run's world: a home with kFiles small files below ~/junk, its own data folder (Trash) and log.
struct KillWorld {
    TempDir t;
    std::string home = t.mkdir("home");
    std::string data = t / "data";
    std::string log = t / "audit.jsonl";
    std::vector<std::string> files;

    KillWorld() {
        for (int i = 0; i < kFiles; ++i)
            files.push_back(t.write("home/junk/d" + std::to_string(i % 40) + "/f" + std::to_string(i), 10));
    }
    std::string trash() const { return data + "/Trash"; }
};

// A child running the cleanup of `world`; answers once the plan is made and the removals begin. A mode
// such as "delete@97/480" holds the run right before its 97th removal until the log holds 480 intents,
// answers "@held <intents> <whether the 97th item's intent was in the log before it was held>" and waits
// there to be killed.
struct RemoverChild : KilledChild {
    RemoverChild(const KillWorld& world, const std::string& mode)
        : KilledChild("CleanupChild.DISABLED_RunsTheCleanup", kChildVariable, world.t.path() + ":" + mode) {}
};

std::vector<AuditRecord> intentsIn(const std::string& log) {
    std::vector<AuditRecord> intents;
    for (auto& r : AuditLog(log).records())
        if (r.kind == "intent") intents.push_back(std::move(r));
    return intents;
}

size_t gone(const KillWorld& world) {
    size_t count = 0;
    for (const auto& f : world.files) count += !onDisk(f);
    return count;
}

// After a run ended however it did: settles what it left open (as the next start does), then checks that
// every file is either at its place or in the Trash with a record undo finds, and that undo puts every
// one back.
void expectNothingLost(const KillWorld& world, const std::string& context) {
    DataHome data(world.data);
    AuditLog log(world.log);
    const auto settled = InterruptedRemovals::settle(log, {world.trash()});
    EXPECT_FALSE(settled.error) << context << ": " << settled.error.value_or("");
    EXPECT_TRUE(log.pendingIntents().empty()) << context;

    std::set<std::string> recorded;
    for (const auto& r : log.restorable()) recorded.insert(r.path);
    size_t inTrash = 0;
    if (fs::exists(world.trash() + "/files"))
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(world.trash() + "/files")) ++inTrash;
    EXPECT_EQ(inTrash, recorded.size()) << context << ": every item in the Trash has its record";
    size_t lost = 0;
    for (const auto& f : world.files)
        if (onDisk(f) == (recorded.count(f) > 0)) ++lost;
    EXPECT_EQ(lost, 0u) << context << ": each file is at its place or recorded in the Trash, never both or neither";

    const auto restored = TrashedItems::restore(log, std::nullopt);
    EXPECT_EQ(restored.restored, static_cast<std::int64_t>(recorded.size())) << context;
    EXPECT_TRUE(restored.failed.empty()) << context << ": " << (restored.failed.empty() ? "" : restored.failed[0]);
    size_t back = 0;
    for (const auto& f : world.files) back += onDisk(f);
    EXPECT_EQ(back, world.files.size()) << context << ": undo put every item back";
}

// After a deletion for good ended however it did: once what it left open is settled, every file is either
// at its place or recorded as deleted, never both or neither.
void expectEveryDeletionRecorded(const KillWorld& world) {
    AuditLog log(world.log);
    DataHome data(world.data);
    ASSERT_FALSE(InterruptedRemovals::settle(log, {world.trash()}).error);
    EXPECT_TRUE(log.pendingIntents().empty());
    std::set<std::string> deleted;
    for (const auto& r : log.records())
        if (r.kind == "clean" && r.status == "done" && r.method == "delete") deleted.insert(r.path);
    for (const auto& f : world.files) EXPECT_NE(onDisk(f), deleted.count(f) > 0) << f;
}

// The child's side: runs the cleanup of the world named in its environment. Started only by the tests below.
TEST(CleanupChild, DISABLED_RunsTheCleanup) {
    const char* setting = std::getenv(kChildVariable);
    if (!setting) GTEST_SKIP() << "started by the interrupted-cleanup tests only";
    const std::string text = setting;
    const std::string root = text.substr(0, text.rfind(':'));
    std::string mode = text.substr(text.rfind(':') + 1);
    int holdAt = 0;
    size_t announced = 0;
    if (const auto at = mode.find('@'); at != std::string::npos) {
        holdAt = std::stoi(mode.substr(at + 1));
        announced = std::stoul(mode.substr(mode.find('/') + 1));
        mode.resize(at);
    }
    ::setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    ::signal(SIGTERM, [](int) { Cleaner::requestStop(); });

    const std::string home = root + "/home";
    std::vector<Rule> rules{CleanerFixture::rule("t.junk", SafetyTier::safe, {"~/junk"})};
    auto classifier = std::make_shared<const Classifier>(rules, home);
    auto index = Index::createInMemory();
    ScanOptions options;
    options.root = home;
    options.enteredMounts = std::vector<std::string>{};
    DiskScanner(options, index).run();
    auto audit = std::make_shared<AuditLog>(root + "/audit.jsonl");
    Cleaner cleaner(
        index, classifier, home, audit, [](const std::string&) { return false; }, [] { return std::vector<RunningApp>{}; },
        [](const std::string&) { return OpenFileResult{}; }, [](const std::vector<std::string>&) { return CommandResult{}; });
    int removals = 0; // (a hook makes the removals go one at a time)
    if (holdAt > 0)
        CleanerTestAccess::beforeRemoving(cleaner, [&](const std::string& path) {
            if (++removals != holdAt) return;
            const std::string log = root + "/audit.jsonl";
            const auto before = intentsIn(log);
            const bool own = std::any_of(before.begin(), before.end(), [&](const AuditRecord& r) { return r.path == path; });
            for (int wait = 0; wait < 3000 && intentsIn(log).size() < announced; ++wait)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            std::printf("@held %zu %d\n", intentsIn(log).size(), own ? 1 : 0);
            std::fflush(stdout);
            for (;;) ::pause();
        });
    std::vector<EntryInfo> selection;
    for (int i = 0; i < kFiles; ++i)
        if (auto id = index->resolve(home + "/junk/d" + std::to_string(i % 40) + "/f" + std::to_string(i)))
            selection.push_back(*index->entry(*id));
    const CleanupPlan plan = cleaner.plan(selection, UtcDate::now() + 7200);
    std::printf("@ready\n");
    std::fflush(stdout);
    const auto start = std::chrono::steady_clock::now();
    const CleanupReport report = cleaner.execute(plan, mode == "delete" ? RemovalMode::permanent : RemovalMode::trash, false);
    size_t done = 0;
    for (const auto& o : report.outcomes) done += o.status.isDone();
    std::printf("@done %.6f %zu %zu\n", std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                done, plan.items.size());
    std::fflush(stdout);
}

TEST(InterruptedRemovals, KilledAtRandomMomentsLosesTrackOfNothing) {
    // How long an uncut run takes here, so the kills fall inside it.
    double seconds = 0;
    {
        KillWorld world;
        RemoverChild child(world, "trash");
        ASSERT_TRUE(child.read("@ready", 60)) << "the child did not start its cleanup";
        auto end = child.read("@done ", 120);
        ASSERT_TRUE(end) << "the child did not finish its cleanup";
        seconds = std::stod(*end);
        ASSERT_TRUE(child.wait(30));
        ASSERT_NE(end->find(" 2000 2000"), std::string::npos) << *end;
        expectNothingLost(world, "uncut run");
    }
    std::mt19937 random(20261216);
    std::uniform_real_distribution<double> moment(0.0, seconds * 1.1);
    for (int run = 1; run <= 20; ++run) {
        KillWorld world;
        RemoverChild child(world, "trash");
        ASSERT_TRUE(child.read("@ready", 60)) << "run " << run;
        const double at = moment(random);
        std::this_thread::sleep_for(std::chrono::duration<double>(at));
        child.killNow();
        ASSERT_TRUE(child.wait(30)) << "run " << run;
        expectNothingLost(world, "run " + std::to_string(run) + ", killed after " + std::to_string(at) + " s");
    }
}

// Both modes (deletions for good of several folders run side by side): each item in hand finishes and the
// run completes every intent itself.
TEST(InterruptedRemovals, AskedToQuitTheRunFinishesTheItemInHandAndRecordsEverything) {
    for (const char* mode : {"trash", "delete"}) {
        SCOPED_TRACE(mode);
        KillWorld world;
        RemoverChild child(world, mode);
        ASSERT_TRUE(child.read("@ready", 60));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        child.signal(SIGTERM);
        auto end = child.read("@done ", 30);
        ASSERT_TRUE(end) << "the run ended on its own and said so";
        const auto status = child.wait(30);
        ASSERT_TRUE(status);
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
        // Nothing is left open: the run completed every intent itself.
        AuditLog log(world.log);
        EXPECT_TRUE(log.pendingIntents().empty());
        if (std::string_view(mode) == "trash") {
            expectNothingLost(world, "quit");
        } else {
            expectEveryDeletionRecorded(world);
        }
    }
}

TEST(InterruptedRemovals, KilledDuringPermanentDeletionRecordsWhatIsGone) {
    KillWorld world;
    RemoverChild child(world, "delete");
    ASSERT_TRUE(child.read("@ready", 60));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    child.killNow();
    ASSERT_TRUE(child.wait(30));
    expectEveryDeletionRecorded(world);
}

// The next group's intents are written while a group is being removed (and the group after it checked): a
// kill then, with one group gone in part and the next announced but untouched, leaves records that equal
// the disk once settled. Exactly the items the removals reached are gone, each with its record (or, moved
// to the Trash, found by undo); every other item, announced or not, is in place and recorded as not removed.
TEST(InterruptedRemovals, AKillWhileTheNextGroupIsAnnouncedLeavesRecordsThatEqualTheDisk) {
    struct Case {
        const char* mode;
        int holdAt;       // held right before this removal (1 is the first)
        size_t announced; // once the log holds this many intents
    };
    // The run announces its first 32 items, then 64, 128, 256, 512 and the rest (1,008); each hold is in
    // one group, with the group after it on disk: at a group's first item, its last, and in the middle.
    const Case cases[] = {{"delete", 1, 96},   {"trash", 1, 96},    {"delete", 96, 224},
                          {"trash", 97, 480},  {"delete", 300, 992}, {"trash", 1500, 2000}};
    for (const Case& c : cases) {
        const std::string mode = std::string(c.mode) + "@" + std::to_string(c.holdAt) + "/" + std::to_string(c.announced);
        SCOPED_TRACE(mode);
        KillWorld world;
        RemoverChild child(world, mode);
        ASSERT_TRUE(child.read("@ready", 60));
        const auto held = child.read("@held ", 60);
        ASSERT_TRUE(held) << "the run reached its hold";
        EXPECT_GE(std::stoul(*held), c.announced) << "the next group was announced before the kill";
        EXPECT_TRUE(held->ends_with(" 1")) << "the item's own intent was on disk before it was about to go";
        child.killNow();
        EXPECT_EQ(gone(world), static_cast<size_t>(c.holdAt - 1)) << "only what the removals reached is gone";
        if (std::string_view(c.mode) == "trash") {
            expectNothingLost(world, mode);
        } else {
            expectEveryDeletionRecorded(world);
        }
    }
}

TEST(InterruptedRemovals, SettlesByLookingAtTheDisk) {
    TempDir t;
    DataHome data(t / "data");
    AuditLog log(t / "audit.jsonl");
    const Uuid batch = Uuid::random();
    auto intent = [&](const std::string& path) {
        AuditRecord r;
        r.id = Uuid::random();
        r.batch = batch;
        r.date = std::floor(UtcDate::now());
        r.kind = "intent";
        r.path = path;
        r.bytes = 10;
        r.method = "trash";
        r.tier = "safe";
        r.status = "pending";
        r.trashKey = Uuid::random();
        return r;
    };
    auto moveWithKey = [&](const std::string& path, const AuditRecord& r) {
        UniqueFd parent = SafeFolder::open(std::string(PathText::parentOf(path)));
        return Trash::moveToTrash(parent.get(), std::string(PathText::nameOf(path)), path, r.trashKey->toString());
    };
    // Moved with its key before the cut; its .trashinfo written but not moved (put back here by hand);
    // not moved at all; and an item of a run that is still going.
    const std::string moved = t.write("home/Cache", 10), halfway = t.write("home/cache", 10),
                      untouched = t.write("home/other", 10), running = t.write("home/running", 10);
    const AuditRecord a = intent(moved), b = intent(halfway), c = intent(untouched);
    AuditRecord d = intent(running);
    d.batch = Uuid::random();
    AuditLog::RunHold live = log.holdRun(d.batch);
    ASSERT_TRUE(live.held());
    ASSERT_TRUE(log.append({a, b, c, d}, true).ok());
    const auto first = moveWithKey(moved, a);
    ASSERT_TRUE(first.ok);
    const auto second = moveWithKey(halfway, b);
    ASSERT_TRUE(second.ok);
    ASSERT_EQ(::rename(second.trashedTo.c_str(), halfway.c_str()), 0);

    const auto result = InterruptedRemovals::settle(log, {Trash::homeTrash()});
    EXPECT_EQ(result.completed, 1);
    EXPECT_EQ(result.notRemoved, 2);
    ASSERT_EQ(log.pendingIntents().size(), 1u);
    EXPECT_EQ(log.pendingIntents()[0].id, d.id) << "a run still going is left alone";

    const auto restorable = log.restorable();
    ASSERT_EQ(restorable.size(), 1u);
    EXPECT_EQ(restorable[0].path, moved);
    EXPECT_EQ(restorable[0].trashedTo, first.trashedTo);
    EXPECT_EQ(restorable[0].intent, a.id);
    EXPECT_FALSE(onDisk(*Trash::infoFileFor(second.trashedTo))) << "the .trashinfo of a move that never happened goes";
    for (const auto& r : log.records()) {
        if (r.intent == b.id || r.intent == c.id) {
            EXPECT_EQ(r.status, "skipped");
        }
    }

    // Once the run's process is gone (its lock let go without its last records), its intent is settled too.
    live.fd->reset();
    EXPECT_EQ(InterruptedRemovals::settle(log, {Trash::homeTrash()}).notRemoved, 1);
    EXPECT_TRUE(log.pendingIntents().empty());
}

}  // namespace InterruptedRemovalsTest

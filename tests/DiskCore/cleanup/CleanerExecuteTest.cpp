#include "OnDisk.h"
#include "CleanerFixture.h"
#include "util/UtcDate.h"
#include "DataHome.h"

#include <gtest/gtest.h>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <map>
#include <set>
#include <tuple>

namespace fs = std::filesystem;

namespace CleanerExecuteTest {

std::vector<std::string> pathsOf(const CleanupReport& report) {
    std::vector<std::string> out;
    for (const auto& o : report.outcomes) out.push_back(o.path);
    return out;
}

std::vector<std::string> pathsOf(const CleanupPlan& plan) {
    std::vector<std::string> out;
    for (const auto& item : plan.items) out.push_back(item.path);
    return out;
}

// `count` files in one folder (wide enough that a group of it is split among several threads).
std::vector<std::string> wideFolder(CleanerFixture& f, int count) {
    std::vector<std::string> files;
    for (int i = 0; i < count; ++i) files.push_back(f.write("home/junk/wide/f" + std::to_string(i) + ".bin"));
    return files;
}

// Plans the entries at `paths` well after their last change, so no warning or refusal comes from time.
CleanupPlan planOf(CleanerFixture& f, Cleaner& c, const std::vector<std::string>& paths) {
    std::vector<EntryInfo> selection;
    for (const auto& p : paths) selection.push_back(f.entry(p));
    return c.plan(selection, UtcDate::now() + 7200);
}

TEST(CleanerExecute, DryRunChangesNothing) {
    CleanerFixture f;
    const std::string h = f.home;
    f.write("home/junk/a.txt");
    f.write("home/.cache/app/blob");
    f.write("home/project/build/out.o");
    f.scan();
    Cleaner c = f.cleaner();
    CleanupPlan plan = planOf(f, c, {h + "/junk", h + "/.cache/app", h + "/project/build"});
    ASSERT_EQ(plan.items.size(), 3u);

    for (RemovalMode mode : {RemovalMode::trash, RemovalMode::permanent}) {
        CleanupReport report = c.execute(plan, mode, true);
        EXPECT_TRUE(report.dryRun);
        EXPECT_EQ(report.mode, mode);
        EXPECT_EQ(pathsOf(report), (std::vector<std::string>{h + "/junk", h + "/.cache/app/blob", h + "/project/build"}));
        const std::string method = mode == RemovalMode::trash ? "trash" : "delete";
        EXPECT_EQ(report.outcomes[0].status, CleanupOutcome::Status::skipped("Dry run"));
        EXPECT_EQ(report.outcomes[0].method, method);
        EXPECT_EQ(report.outcomes[0].bytes, plan.items[0].bytes);
        EXPECT_EQ(report.outcomes[1].status, CleanupOutcome::Status::skipped("Dry run"));
        EXPECT_EQ(report.outcomes[2].status, CleanupOutcome::Status::skipped("Dry run: would run tool clean --all"));
        EXPECT_EQ(report.outcomes[2].method, "command");
        EXPECT_EQ(report.succeededBytes(), 0u);
    }
    EXPECT_TRUE(f.commandsRun.empty());
    EXPECT_TRUE(onDisk(h + "/junk/a.txt"));
    EXPECT_TRUE(onDisk(h + "/.cache/app/blob"));
    EXPECT_TRUE(f.index->resolve(h + "/junk/a.txt"));
    EXPECT_FALSE(onDisk(f.audit->url()));
}

TEST(CleanerExecute, CleansAroundSignInDataInsideASafeFolder) {
    CleanerFixture f;
    const std::string app = f.home + "/.cache/app";
    f.write("home/.cache/app/top.bin", 1000);
    f.write("home/.cache/app/other/z.bin");
    f.write("home/.cache/app/profile/x.bin");
    f.write("home/.cache/app/profile/Default/Cookies");
    f.write("home/.cache/app/profile/Default/y.bin");
    f.write("home/junk/keeps/Cookies");
    f.mkdir("home/.cache/empty");
    f.useRules({[] {
        Rule r = CleanerFixture::rule("t.empty", SafetyTier::safe, {"~/.cache/empty"});
        r.contentsOnly = true;
        return r;
    }()});
    f.scan();
    const uint64_t topBytes = f.entry(app + "/top.bin").totalAlloc;
    Cleaner c = f.cleaner();

    CleanupPlan plan = planOf(f, c, {app});
    ASSERT_EQ(plan.items.size(), 1u);
    CleanupReport report = c.execute(plan, RemovalMode::trash, false);
    EXPECT_EQ(pathsOf(report), (std::vector<std::string>{app + "/other", app + "/profile/Default/y.bin",
                                                          app + "/profile/x.bin", app + "/top.bin"}));
    for (const auto& o : report.outcomes) {
        EXPECT_EQ(o.status, CleanupOutcome::Status::done()) << o.path;
        EXPECT_EQ(o.method, "trash");
        EXPECT_FALSE(onDisk(o.path)) << o.path;
        EXPECT_FALSE(f.index->resolve(o.path)) << o.path;
    }
    EXPECT_EQ(report.outcomes[3].bytes, topBytes);  // a target's bytes come from the index
    EXPECT_TRUE(onDisk(app + "/profile/Default/Cookies"));
    EXPECT_TRUE(f.index->resolve(app + "/profile/Default/Cookies"));

    auto records = f.records();
    ASSERT_EQ(records.size(), 4u);
    for (size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].batch, report.batch);
        EXPECT_EQ(records[i].kind, "clean");
        EXPECT_EQ(records[i].path, report.outcomes[i].path);
        EXPECT_EQ(records[i].bytes, report.outcomes[i].bytes);
        EXPECT_EQ(records[i].ruleID, "t.cache");
        EXPECT_EQ(records[i].tier, "safe");
        EXPECT_EQ(records[i].status, "done");
        EXPECT_FALSE(records[i].error);
    }

    // Again over a fresh scan: only the sign-in data is left. A safe folder holding nothing but kept data
    // says so; an empty one gives no outcome at all. Neither is audited.
    f.scan();
    Cleaner again = f.cleaner();
    CleanupReport second = again.execute(planOf(f, again, {app, f.home + "/junk/keeps", f.home + "/.cache/empty"}),
                                         RemovalMode::trash, false);
    ASSERT_EQ(second.outcomes.size(), 2u);
    EXPECT_EQ(second.outcomes[0].path, app);
    EXPECT_EQ(second.outcomes[0].status, CleanupOutcome::Status::skipped("Only sign-in data is left."));
    EXPECT_EQ(second.outcomes[0].method, "none");
    EXPECT_EQ(second.outcomes[1].path, f.home + "/junk/keeps");
    EXPECT_EQ(second.outcomes[1].status, CleanupOutcome::Status::skipped(std::string(Cleaner::onlySignInDataLeft)));
    EXPECT_TRUE(onDisk(f.home + "/.cache/empty"));
    EXPECT_EQ(f.records().size(), 4u);
}

TEST(CleanerExecute, SkipsAndAuditsAProtectedTargetAndAnItemGoneSincePlanning) {
    CleanerFixture f;
    const std::string out = f.home + "/work/out";
    f.write("home/work/out/keep/data");
    f.write("home/work/out/junk.txt");
    f.write("home/junk/gone.txt");
    f.scan();
    Cleaner c = f.cleaner();
    CleanupPlan plan = planOf(f, c, {out, f.home + "/junk/gone.txt"});
    ASSERT_EQ(plan.items.size(), 2u);
    ::unlink((f.home + "/junk/gone.txt").c_str());

    CleanupReport report = c.execute(plan, RemovalMode::permanent, false);
    ASSERT_EQ(pathsOf(report), (std::vector<std::string>{out + "/junk.txt", out + "/keep", f.home + "/junk/gone.txt"}));
    EXPECT_EQ(report.outcomes[0].status, CleanupOutcome::Status::done());
    EXPECT_EQ(report.outcomes[0].method, "delete");
    EXPECT_FALSE(report.outcomes[0].trashedTo);
    EXPECT_EQ(report.outcomes[1].status, CleanupOutcome::Status::skipped("Protected"));
    EXPECT_EQ(report.outcomes[1].method, "none");
    EXPECT_EQ(report.outcomes[1].bytes, 0u);
    EXPECT_EQ(report.outcomes[2].status, CleanupOutcome::Status::skipped("No longer exists."));
    EXPECT_TRUE(onDisk(out + "/keep/data"));
    EXPECT_FALSE(onDisk(out + "/junk.txt"));

    auto records = f.records();
    ASSERT_EQ(records.size(), 2u);  // the vanished item leaves no record
    EXPECT_EQ(records[1].path, out + "/keep");
    EXPECT_EQ(records[1].status, "skipped");
    EXPECT_EQ(records[1].error, "Protected");
    EXPECT_EQ(records[1].method, "none");
    EXPECT_EQ(records[1].tier, "review");
    EXPECT_EQ(records[1].ruleID, "t.out");
    EXPECT_EQ(records[0].method, "delete");
    EXPECT_FALSE(records[0].trashedTo);
    EXPECT_FALSE(records[0].trashedInode);
}

TEST(CleanerExecute, RunsCommandsAndReportsTheirFailure) {
    CleanerFixture f;
    f.write("home/project/build/out.o");
    f.write("home/mine/build/x");
    Rule mine = CleanerFixture::rule("user:mine", SafetyTier::safe, {"~/mine/build"});
    mine.cleanup = CleanupMethod::command({"rm", "-rf", "/"}, "Should never run.");
    f.useRules({mine});
    f.scan();
    Cleaner c = f.cleaner();
    CleanupPlan plan = planOf(f, c, {f.home + "/project/build"});

    f.commandAnswer = {2, std::string(700, 'a') + std::string(300, 'b')};
    CleanupReport failed = c.execute(plan, RemovalMode::trash, false);
    ASSERT_EQ(failed.outcomes.size(), 1u);
    EXPECT_EQ(failed.outcomes[0].status, CleanupOutcome::Status::failed("exit 2: " + std::string(300, 'b')));
    EXPECT_EQ(failed.outcomes[0].method, "command");
    EXPECT_EQ(failed.outcomes[0].bytes, 0u);
    EXPECT_EQ(failed.failures().size(), 1u);

    f.commandAnswer = {0, "cleaned"};
    CleanupReport done = c.execute(plan, RemovalMode::permanent, false);
    EXPECT_EQ(done.outcomes[0].status, CleanupOutcome::Status::done());
    EXPECT_EQ(done.succeededBytes(), 0u);  // a command's bytes never count
    EXPECT_EQ(f.commandsRun, (std::vector<std::vector<std::string>>{{"tool", "clean", "--all"}, {"tool", "clean", "--all"}}));
    EXPECT_TRUE(onDisk(f.home + "/project/build/out.o"));  // the command's business, not ours

    // A command that a user rule carries is never run.
    CleanupPlan user = planOf(f, c, {f.home + "/mine/build"});
    ASSERT_EQ(user.items.size(), 1u);
    CleanupReport refused = c.execute(user, RemovalMode::trash, false);
    EXPECT_EQ(refused.outcomes[0].status.kind, CleanupOutcome::Status::Kind::skipped);
    EXPECT_EQ(f.commandsRun.size(), 2u);
    EXPECT_TRUE(onDisk(f.home + "/mine/build/x"));

    auto records = f.records();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].method, "command");
    EXPECT_EQ(records[0].status, "failed");
    EXPECT_EQ(records[0].error, "exit 2: " + std::string(300, 'b'));
    EXPECT_EQ(records[0].ruleID, "t.build");
    EXPECT_EQ(records[1].status, "done");
    EXPECT_EQ(records[2].status, "skipped");
    EXPECT_NE(records[0].batch, records[1].batch);
}

TEST(CleanerExecute, MovesToTheTrashRecordingTheInodeAndForgettingTheRow) {
    CleanerFixture f;
    const std::string file = f.write("home/junk/a.txt", 5000);
    f.scan();
    const uint64_t inode = f.entry(file).inode;
    const uint64_t rootBefore = f.entry(f.root).totalAlloc;
    Cleaner c = f.cleaner();
    CleanupReport report = c.execute(planOf(f, c, {file}), RemovalMode::trash, false);
    ASSERT_EQ(report.outcomes.size(), 1u);
    const CleanupOutcome& o = report.outcomes[0];
    EXPECT_EQ(o.status, CleanupOutcome::Status::done());
    ASSERT_TRUE(o.trashedTo);
    EXPECT_TRUE(Trash::isInsideTrash(*o.trashedTo));
    EXPECT_TRUE(onDisk(*o.trashedTo));
    EXPECT_FALSE(onDisk(file));
    EXPECT_TRUE(o.indexUpdated);
    EXPECT_FALSE(f.index->resolve(file));
    EXPECT_EQ(f.entry(f.root).totalAlloc, rootBefore - o.bytes);
    EXPECT_EQ(report.succeededBytes(), o.bytes);
    EXPECT_FALSE(report.indexStale());

    auto records = f.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].trashedTo, o.trashedTo);
    EXPECT_EQ(records[0].trashedInode, inode);
    EXPECT_EQ(records[0].trashedInode, AuditLog::inode(*o.trashedTo));
    EXPECT_EQ(records[0].method, "trash");
}

TEST(CleanerExecute, RemovesALinkAsALinkAndNeverWhatItPointsTo) {
    CleanerFixture f;
    const std::string h = f.home;
    f.write("home/Documents/precious.txt");
    f.write("home/Documents/Cookies");
    f.write("home/.cache/app/blob");
    fs::create_directories(h + "/junk");
    fs::create_directory_symlink(h + "/Documents", h + "/junk/docs");
    fs::create_directory_symlink(h + "/Documents", h + "/.cache/app/docs");
    f.write("home/.cache/swap/blob");
    f.useRules({[] {
        Rule r = CleanerFixture::rule("t.swap", SafetyTier::safe, {"~/.cache/swap"});
        r.contentsOnly = true;
        return r;
    }()});
    f.scan();
    Cleaner c = f.cleaner();
    CleanupPlan plan = planOf(f, c, {h + "/junk/docs", h + "/.cache/app", h + "/.cache/swap"});
    ASSERT_EQ(plan.items.size(), 3u) << (plan.blocked.empty() ? "" : plan.blocked[0].reason);
    // After planning, a contents-only folder is swapped for a link to the documents.
    fs::remove_all(h + "/.cache/swap");
    fs::create_directory_symlink(h + "/Documents", h + "/.cache/swap");

    CleanupReport report = c.execute(plan, RemovalMode::trash, false);
    // The swapped folder is no longer the one that was checked: it says so instead of vanishing silently.
    EXPECT_EQ(pathsOf(report), (std::vector<std::string>{h + "/junk/docs", h + "/.cache/app/blob",
                                                          h + "/.cache/app/docs", h + "/.cache/swap"}));
    for (size_t i = 0; i < 3 && i < report.outcomes.size(); ++i)
        EXPECT_EQ(report.outcomes[i].status, CleanupOutcome::Status::done()) << report.outcomes[i].path;
    ASSERT_EQ(report.outcomes.size(), 4u);
    EXPECT_EQ(report.outcomes[3].status, CleanupOutcome::Status::skipped(std::string(Cleaner::movedSinceCheck)));
    EXPECT_FALSE(onDisk(h + "/junk/docs"));
    EXPECT_FALSE(onDisk(h + "/.cache/app/docs"));
    EXPECT_TRUE(fs::is_symlink(*report.outcomes[0].trashedTo));
    EXPECT_TRUE(onDisk(h + "/Documents/precious.txt"));
    EXPECT_TRUE(onDisk(h + "/Documents/Cookies"));
}

// The entries below `at` in `index`, by path relative to it, with what a scan measures of each.
std::map<std::string, std::tuple<EntryKind, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, int32_t>>
treeOf(const Index& index, int64_t at, const std::string& prefix = "") {
    std::map<std::string, std::tuple<EntryKind, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, int32_t>> out;
    for (const EntryInfo& e : index.children(at, 100'000)) {
        const std::string path = prefix + "/" + e.name;
        out[path] = {e.kind, e.allocSize, e.logicalSize, e.totalAlloc, e.fileCount, e.selfAlloc, e.skipKind};
        if (e.kind == EntryKind::directory) out.merge(treeOf(index, e.id, path));
    }
    return out;
}

// An undo gives the index back what it put back, measured on disk: the index then answers as a fresh scan
// of the same tree would, every size and count above the items and the lists included.
TEST(CleanerExecute, AnUndoLeavesTheIndexAsAFreshScanWouldFindIt) {
    CleanerFixture f;
    const std::string h = f.home;
    f.write("home/junk/a.txt", 3000);
    f.write("home/junk/keep.txt", 100);
    f.write("home/junk/deep/b.bin", 70'000);
    f.write("home/junk/deep/more/c.txt", 10);
    f.write("home/.cache/app/blob", 40'000);
    f.write("home/.cache/app/sub/piece", 5000);
    f.scan();
    // (The audit log beside the home grows with the run: the home is compared, and the scan's totals.)
    const auto homeTree = [&](const Index& index) { return treeOf(index, *index.resolve(h)); };
    const auto before = homeTree(*f.index);
    const ScanSummary summaryBefore = *f.index->summary();
    Cleaner c = f.cleaner();
    const CleanupReport report =
        c.execute(planOf(f, c, {h + "/junk/deep", h + "/junk/a.txt", h + "/.cache/app"}), RemovalMode::trash, false);
    ASSERT_EQ(report.outcomes.size(), 4u);
    ASSERT_FALSE(f.index->resolve(h + "/junk/deep"));
    ASSERT_FALSE(f.index->resolve(h + "/.cache/app/blob"));

    const Cleaner::RestoreResult back = c.restore(report.batch);
    EXPECT_EQ(back.restored, 4);
    EXPECT_EQ(back.unindexed, 0);

    auto fresh = Index::createInMemory();
    ScanOptions options;
    options.root = f.root;
    options.enteredMounts = std::vector<std::string>{};
    DiskScanner(options, fresh).run();
    const auto now = homeTree(*f.index);
    EXPECT_EQ(now, homeTree(*fresh));
    EXPECT_EQ(now, before);
    EXPECT_EQ(f.entry(h).totalAlloc, fresh->entry(*fresh->resolve(h))->totalAlloc);
    EXPECT_EQ(f.entry(h).fileCount, fresh->entry(*fresh->resolve(h))->fileCount);
    EXPECT_EQ(f.index->summary()->totalAlloc, summaryBefore.totalAlloc);
    EXPECT_EQ(f.index->summary()->entryCount, summaryBefore.entryCount);
    const auto largest = [&](const Index& index) {
        std::vector<std::pair<std::string, uint64_t>> out;
        for (const EntryInfo& e : index.largestFiles(20))
            if (index.path(e.id).starts_with(h + "/")) out.emplace_back(index.path(e.id), e.allocSize);
        std::sort(out.begin(), out.end()); // (files of one size come in id order, which the two indexes need not share)
        return out;
    };
    EXPECT_EQ(largest(*f.index), largest(*fresh));
    EXPECT_EQ(f.index->search("c.txt", 0, std::nullopt, 10).size(), 1u);

    // Put back again, nothing is added twice.
    EXPECT_EQ(Cleaner::reindexRestored(*f.index, {h + "/junk/deep"}), 0);
    EXPECT_EQ(homeTree(*f.index), now);
}

// Many items go into the index together: one that cannot go in (its folder not in the index, gone from
// the disk) keeps none of the others out, and an item inside another one put back counts as taken.
TEST(CleanerExecute, ItemsPutBackGoIntoTheIndexTogetherAndOneMissingKeepsNoneOut) {
    CleanerFixture f;
    const std::string h = f.home;
    f.write("home/junk/keep.txt", 100);
    f.scan();
    const std::string file = f.write("home/junk/back.txt", 3000);
    f.write("home/junk/folder/inner.bin", 70'000);
    f.write("home/elsewhere/lost.txt", 10); // its folder is not in the index
    const std::vector<std::string> paths = {h + "/junk/folder/inner.bin", h + "/elsewhere/lost.txt", file,
                                            h + "/junk/absent.txt", h + "/junk/folder"};
    EXPECT_EQ(Cleaner::reindexRestored(*f.index, paths), 2);
    EXPECT_TRUE(f.index->resolve(file));
    EXPECT_TRUE(f.index->resolve(h + "/junk/folder/inner.bin"));
    EXPECT_FALSE(f.index->resolve(h + "/elsewhere/lost.txt"));
    EXPECT_FALSE(f.index->resolve(h + "/junk/absent.txt"));

    auto fresh = Index::createInMemory();
    ScanOptions options;
    options.root = f.root;
    options.enteredMounts = std::vector<std::string>{};
    DiskScanner(options, fresh).run();
    EXPECT_EQ(treeOf(*f.index, *f.index->resolve(h + "/junk")), treeOf(*fresh, *fresh->resolve(h + "/junk")));
    EXPECT_EQ(f.entry(h + "/junk").totalAlloc, fresh->entry(*fresh->resolve(h + "/junk"))->totalAlloc);
}

TEST(CleanerExecute, RoundTripOfCleanRestoreAndPurgeKeepsTheBatchesApart) {
    CleanerFixture f;
    const std::string a = f.write("home/junk/a.txt", 3000);
    const std::string b = f.write("home/junk/b.txt", 5000);
    f.scan();
    Cleaner c = f.cleaner();
    CleanupReport first = c.execute(planOf(f, c, {a, b}), RemovalMode::trash, false);
    ASSERT_EQ(first.outcomes.size(), 2u);
    EXPECT_FALSE(onDisk(a));

    Cleaner::RestoreResult restored = f.cleaner().restore(first.batch);
    EXPECT_EQ(restored.restored, 2);
    EXPECT_TRUE(restored.failed.empty());
    EXPECT_TRUE(onDisk(a));
    EXPECT_TRUE(onDisk(b));
    EXPECT_EQ(f.cleaner().restore(first.batch).restored, 0);  // nothing is restored twice

    f.scan();
    Cleaner again = f.cleaner();
    CleanupReport second = again.execute(planOf(f, again, {a}), RemovalMode::trash, false);
    ASSERT_EQ(second.outcomes.size(), 1u);
    const std::string trashed = *second.outcomes[0].trashedTo;
    PurgeResult purged = again.purgeTrashed();
    EXPECT_EQ(purged.removed, 1);
    EXPECT_EQ(purged.bytes, second.outcomes[0].bytes);
    EXPECT_TRUE(purged.failed.empty());
    EXPECT_FALSE(onDisk(trashed));
    EXPECT_TRUE(onDisk(b));
    EXPECT_EQ(again.purgeTrashed(), PurgeResult{});

    auto records = f.records();
    ASSERT_EQ(records.size(), 6u);
    std::vector<std::string> kinds;
    for (const auto& r : records) kinds.push_back(r.kind);
    EXPECT_EQ(kinds, (std::vector<std::string>{"clean", "clean", "restore", "restore", "clean", "purge"}));
    EXPECT_EQ(records[2].batch, first.batch);
    EXPECT_EQ(records[3].batch, first.batch);
    EXPECT_EQ(records[2].restoredRecord, records[0].id);
    EXPECT_EQ(records[3].restoredRecord, records[1].id);
    EXPECT_EQ(records[4].batch, second.batch);
    EXPECT_NE(records[5].batch, second.batch);
    EXPECT_NE(records[5].batch, first.batch);
    EXPECT_EQ(records[5].path, a);
    EXPECT_EQ(records[5].trashedTo, trashed);
}

// A quit asked while a later group is being checked (its first open-file check), as the group before it
// may still be going: what was announced is removed or recorded as not removed, the later group is neither
// announced (no intent, no sync, no record) nor touched, and the outcomes keep the plan's order. Both
// modes, with more items than the first group holds.
TEST(CleanerExecute, AQuitAskedWhileTheNextGroupIsCheckedLeavesItUnannounced) {
    constexpr int items = 40; // the first group holds 32
    const std::string stopped = "Not removed: the program was asked to quit.";
    for (RemovalMode mode : {RemovalMode::trash, RemovalMode::permanent}) {
        SCOPED_TRACE(mode == RemovalMode::trash ? "trash" : "permanent");
        CleanerFixture f;
        std::vector<std::string> paths;
        for (int i = 0; i < items; ++i) paths.push_back(f.write("home/junk/f" + std::to_string(100 + i) + ".txt"));
        f.scan();
        Cleaner c = f.cleaner();
        const CleanupPlan plan = planOf(f, c, paths);
        ASSERT_EQ(plan.items.size(), static_cast<size_t>(items));
        int checks = 0;
        f.onOpenFileCheck = [&](const std::string&) {
            if (++checks == 33) Cleaner::requestStop();
        };
        const CleanupReport report = c.execute(plan, mode, false);
        Cleaner::requestStop(false);

        EXPECT_EQ(pathsOf(report), paths);
        std::set<std::string> recorded;
        for (const auto& r : f.records()) recorded.insert(r.path);
        for (size_t i = 0; i < report.outcomes.size(); ++i) {
            const CleanupOutcome& o = report.outcomes[i];
            if (o.status.isDone()) {
                EXPECT_FALSE(onDisk(o.path)) << o.path;
            } else {
                EXPECT_EQ(o.status, CleanupOutcome::Status::skipped(stopped)) << o.path;
                EXPECT_TRUE(onDisk(o.path)) << o.path;
            }
            // The first group was announced, so each of its items has its record; the second never was.
            EXPECT_EQ(recorded.count(o.path), i < 32 ? 1u : 0u) << o.path;
            if (i >= 32) {
                EXPECT_FALSE(o.status.isDone()) << o.path;
            }
        }
    }
}

// A group's intents are written while the group before it is removed and the group after it checked; with
// another writer holding the log most of the time, so every write waits, no item moves before its own
// intent is in the log, and the run still finishes with every intent completed. Both modes, four groups.
TEST(CleanerExecute, NoItemMovesBeforeItsIntentIsInTheLogWhileTheLogIsSlow) {
    for (RemovalMode mode : {RemovalMode::trash, RemovalMode::permanent}) {
        SCOPED_TRACE(mode == RemovalMode::trash ? "trash" : "permanent");
        CleanerFixture f;
        std::vector<std::string> paths;
        for (int i = 0; i < 300; ++i) paths.push_back(f.write("home/junk/d" + std::to_string(i % 3) + "/f" + std::to_string(i)));
        f.scan();
        Cleaner c = f.cleaner();
        const CleanupPlan plan = planOf(f, c, paths);
        ASSERT_EQ(plan.items.size(), paths.size());
        std::vector<std::string> unannounced;
        CleanerTestAccess::beforeRemoving(c, [&](const std::string& path) {
            bool announced = false;
            for (const auto& r : AuditLog(f.audit->url()).records()) announced = announced || (r.kind == "intent" && r.path == path);
            if (!announced) unannounced.push_back(path);
        });
        std::atomic<bool> running{true};
        std::thread other([&] { // holds the log as a writer does, letting go only for a moment now and then
            UniqueFd log(::open(f.audit->url().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
            while (running.load()) {
                ::flock(log.get(), LOCK_EX);
                std::this_thread::sleep_for(std::chrono::milliseconds(15));
                ::flock(log.get(), LOCK_UN);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        const CleanupReport report = c.execute(plan, mode, false);
        running.store(false);
        other.join();

        EXPECT_TRUE(unannounced.empty()) << unannounced.size() << " items moved before their intents were written, "
                                         << (unannounced.empty() ? "" : unannounced.front());
        size_t done = 0;
        for (const auto& o : report.outcomes) done += o.status.isDone();
        EXPECT_EQ(done, paths.size());
        for (const auto& p : paths) EXPECT_FALSE(onDisk(p)) << p;
        EXPECT_TRUE(f.audit->pendingIntents().empty());
    }
}

// A wide folder's deletions for good are shared among several threads: every item still goes through
// the folder the checks opened, and outcomes and records keep the plan's order, a gone item in its place.
TEST(CleanerExecute, AWideFolderDeletedForGoodKeepsThePlansOrder) {
    CleanerFixture f;
    std::vector<std::string> files = wideFolder(f, 600);
    for (int i = 0; i < 5; ++i) files.push_back(f.write("home/junk/narrow/n" + std::to_string(i) + ".bin"));
    f.scan();
    Cleaner c = f.cleaner();
    const CleanupPlan plan = planOf(f, c, files);
    ASSERT_EQ(plan.items.size(), files.size());
    const std::string gone = plan.items[300].path;
    fs::remove(gone);

    const CleanupReport report = c.execute(plan, RemovalMode::permanent, false);
    const std::vector<std::string> planned = pathsOf(plan);
    EXPECT_EQ(pathsOf(report), planned);
    for (const auto& o : report.outcomes) {
        if (o.path == gone) EXPECT_FALSE(o.status.isDone());
        else EXPECT_EQ(o.status, CleanupOutcome::Status::done()) << o.path;
        EXPECT_FALSE(onDisk(o.path)) << o.path;
    }
    // (The gone item is refused by the checks, before anything is announced: it leaves no record.)
    std::vector<std::string> recorded, removed;
    for (const auto& r : f.records())
        if (r.kind == "clean") recorded.push_back(r.path);
    for (const auto& p : planned)
        if (p != gone) removed.push_back(p);
    EXPECT_EQ(recorded, removed);
}


// In a wide folder, a group is split among several threads, each entry looked at as it is unlinked: one
// replaced after its check (in the middle of a split group) is refused there and stays, with a record
// that says so, while the rest of its piece and the other pieces go; order and records keep the plan's.
TEST(CleanerExecute, AWideFolderEntryReplacedAfterItsCheckStaysWhileTheRestGo) {
    CleanerFixture f;
    std::vector<std::string> files = wideFolder(f, 600);
    f.scan();
    Cleaner c = f.cleaner();
    const CleanupPlan plan = planOf(f, c, files);
    ASSERT_EQ(plan.items.size(), files.size());
    // (The fourth group holds items 224-479, split in four; the open-file check comes after the look.)
    const std::string replaced = plan.items[300].path;
    f.onOpenFileCheck = [&](const std::string& path) {
        if (path != replaced) return;
        // (Made before the old one goes, so it cannot take the old one's inode number.)
        fs::rename(f.write("home/junk/replacement.tmp", 7), path);
    };
    const CleanupReport report = c.execute(plan, RemovalMode::permanent, false);

    const std::vector<std::string> planned = pathsOf(plan);
    EXPECT_EQ(pathsOf(report), planned);
    for (const auto& o : report.outcomes) {
        if (o.path == replaced)
            EXPECT_EQ(o.status, CleanupOutcome::Status::skipped(std::string(Cleaner::movedSinceCheck)));
        else EXPECT_EQ(o.status, CleanupOutcome::Status::done()) << o.path;
        EXPECT_EQ(onDisk(o.path), o.path == replaced) << o.path;
    }
    EXPECT_EQ(fs::file_size(replaced), 7u);
    std::vector<std::string> recorded;
    for (const auto& r : f.records())
        if (r.kind == "clean") {
            recorded.push_back(r.path);
            EXPECT_EQ(r.status, r.path == replaced ? "skipped" : "done") << r.path;
        }
    EXPECT_EQ(recorded, planned);
    EXPECT_TRUE(f.audit->pendingIntents().empty());
    EXPECT_TRUE(f.index->resolve(replaced));
    EXPECT_FALSE(f.index->resolve(planned.back()));
}

// A folder wider than a group goes in the order of its index entries (the order the scan met them in the
// folder), not the plan's: every item is still checked right before it goes, one replaced after its check
// stays and one gone before the run is refused, the report keeps the plan's order, the log holds a record
// per item in the order they went, and the index loses exactly what left the disk.
TEST(CleanerExecute, AFolderWiderThanAGroupGoesInItsIndexOrderAndReportsInThePlans) {
    CleanerFixture f;
    std::vector<std::string> files = wideFolder(f, 1100);
    for (int i = 0; i < 5; ++i) files.push_back(f.write("home/junk/narrow/n" + std::to_string(i) + ".bin"));
    f.scan();
    std::map<std::string, int64_t> ids;
    for (const auto& p : files) ids[p] = f.entry(p).id;
    Cleaner c = f.cleaner();
    const CleanupPlan plan = planOf(f, c, files);
    ASSERT_EQ(plan.items.size(), files.size());
    const std::string gone = plan.items[700].path, replaced = plan.items[300].path;
    fs::remove(gone);
    f.onOpenFileCheck = [&](const std::string& path) {
        if (path == replaced) fs::rename(f.write("home/junk/replacement.tmp", 7), path);
    };

    const CleanupReport report = c.execute(plan, RemovalMode::permanent, false);
    const std::vector<std::string> planned = pathsOf(plan);
    EXPECT_EQ(pathsOf(report), planned);
    for (const auto& o : report.outcomes) {
        if (o.path == gone) {
            EXPECT_FALSE(o.status.isDone());
        } else if (o.path == replaced) {
            EXPECT_EQ(o.status, CleanupOutcome::Status::skipped(std::string(Cleaner::movedSinceCheck)));
        } else {
            EXPECT_EQ(o.status, CleanupOutcome::Status::done()) << o.path;
            EXPECT_TRUE(o.indexUpdated) << o.path;
        }
        EXPECT_EQ(onDisk(o.path), o.path == replaced) << o.path;
        EXPECT_EQ(f.index->resolve(o.path).has_value(), o.path == replaced || o.path == gone) << o.path;
    }
    EXPECT_EQ(fs::file_size(replaced), 7u);
    // Every item but the gone one has its record, in the order the items went: the wide folder's in the
    // order of their entries.
    std::vector<std::string> recorded, wide;
    for (const auto& r : f.records())
        if (r.kind == "clean") {
            recorded.push_back(r.path);
            EXPECT_EQ(r.status, r.path == replaced ? "skipped" : "done") << r.path;
            if (r.path.find("/wide/") != std::string::npos) wide.push_back(r.path);
        }
    EXPECT_EQ(recorded.size(), planned.size() - 1);
    EXPECT_EQ(std::set<std::string>(recorded.begin(), recorded.end()).count(gone), 0u);
    EXPECT_EQ(wide.size(), 1099u);
    EXPECT_TRUE(std::is_sorted(wide.begin(), wide.end(),
                               [&](const std::string& a, const std::string& b) { return ids[a] < ids[b]; }));
    EXPECT_TRUE(f.audit->pendingIntents().empty());
}

// A quit asked while the fifth group (items 480-) is checked, the fourth (224-479) announced meanwhile and the
// third (96-223) perhaps still going, in a wide folder split among several pieces (600 items, in plan order)
// and in a folder wider than a group (1,100 items, in its index order): each piece lets the entry in hand
// finish and leaves the rest, so every announced entry is either gone with its record or in place recorded
// as not removed; the group being checked is never announced, the report keeps the plan's order, and no
// intent stays open.
TEST(CleanerExecute, AQuitWhileAWideFolderGoesLeavesNothingUnrecorded) {
    const std::string stopped = "Not removed: the program was asked to quit.";
    struct Case {
        int files;
        bool inPlanOrder;
    };
    for (const Case c : {Case{600, true}, Case{1100, false}}) {
        SCOPED_TRACE(c.files);
        CleanerFixture f;
        std::vector<std::string> files = wideFolder(f, c.files);
        f.scan();
        Cleaner cleaner = f.cleaner();
        const CleanupPlan plan = planOf(f, cleaner, files);
        ASSERT_EQ(plan.items.size(), files.size());
        int checks = 0;
        f.onOpenFileCheck = [&](const std::string&) {
            if (++checks == 500) Cleaner::requestStop();
        };
        const CleanupReport report = cleaner.execute(plan, RemovalMode::permanent, false);
        Cleaner::requestStop(false);

        EXPECT_EQ(pathsOf(report), pathsOf(plan));
        std::map<std::string, std::string> recorded; // path: status
        for (const auto& r : f.records())
            if (r.kind == "clean") recorded[r.path] = r.status;
        size_t done = 0;
        for (size_t i = 0; i < report.outcomes.size(); ++i) {
            const CleanupOutcome& o = report.outcomes[i];
            if (o.status.isDone()) {
                ++done;
                EXPECT_FALSE(onDisk(o.path)) << o.path;
                EXPECT_EQ(recorded[o.path], "done") << o.path;
            } else {
                EXPECT_EQ(o.status, CleanupOutcome::Status::skipped(stopped)) << o.path;
                EXPECT_TRUE(onDisk(o.path)) << o.path;
                if (recorded.count(o.path)) {
                    EXPECT_EQ(recorded[o.path], "skipped") << o.path;
                }
            }
            // (In plan order, the announced groups are the plan's first 480 items.)
            if (c.inPlanOrder) {
                EXPECT_EQ(recorded.count(o.path), i < 480 ? 1u : 0u) << o.path;
            }
        }
        EXPECT_EQ(recorded.size(), 480u);
        EXPECT_LE(done, 480u);
        EXPECT_GE(done, 96u); // the first two groups ended before the fifth was checked
        EXPECT_TRUE(f.audit->pendingIntents().empty());
    }
}

// Moves to the Trash run side by side, a few folders at a time: items of the same name from different
// folders still each get a place of their own, each .trashinfo names its own item and carries the key of
// its own record, and each record names the inode that went (the one the scan and the check saw).
TEST(CleanerExecute, ItemsOfOneNameMovedToTheTrashSideBySideKeepTheirOwnPlacesAndRecords) {
    CleanerFixture f;
    std::vector<std::string> files;
    for (int folder = 0; folder < 6; ++folder)
        for (int i = 0; i < 40; ++i)
            files.push_back(f.write("home/junk/d" + std::to_string(folder) + "/" +
                                    (i < 3 ? "same.txt" + std::string(i, 'x') : "f" + std::to_string(i) + ".bin")));
    f.scan();
    std::map<std::string, uint64_t> scanned;
    for (const auto& p : files) scanned[p] = f.entry(p).inode;
    Cleaner c = f.cleaner();
    const CleanupPlan plan = planOf(f, c, files);
    ASSERT_EQ(plan.items.size(), files.size());

    const CleanupReport report = c.execute(plan, RemovalMode::trash, false);
    const std::vector<std::string> planned = pathsOf(plan);
    EXPECT_EQ(pathsOf(report), planned);
    std::set<std::string> places;
    for (const auto& o : report.outcomes) {
        ASSERT_EQ(o.status, CleanupOutcome::Status::done()) << o.path;
        ASSERT_TRUE(o.trashedTo);
        EXPECT_TRUE(places.insert(*o.trashedTo).second) << *o.trashedTo;
        EXPECT_FALSE(onDisk(o.path));
        EXPECT_TRUE(Trash::infoNames(*o.trashedTo, o.path)) << *o.trashedTo;
    }
    const auto records = f.records();
    ASSERT_EQ(records.size(), files.size());
    for (const auto& r : records) {
        ASSERT_TRUE(r.trashedTo && r.trashKey && r.trashedInode) << r.path;
        EXPECT_EQ(*r.trashedInode, scanned[r.path]) << r.path;
        EXPECT_EQ(AuditLog::inode(*r.trashedTo), r.trashedInode) << r.path;
        EXPECT_EQ(Trash::info(*r.trashedTo).key, r.trashKey->toString()) << r.path;
    }
}

// Pieces that came after the scan are measured as they are chosen: the run reports the bytes it really
// moved (and records them, for the Trash figure, History and Undo), not the 0 an index that never saw
// them would give.
TEST(CleanerExecute, PiecesThatCameAfterTheScanCountWhatTheyHold) {
    CleanerFixture f;
    const std::string app = f.home + "/.cache/app";
    f.write("home/.cache/app/old.bin", 1000);
    f.scan();
    const std::string fresh = f.write("home/.cache/app/fresh.bin", 20'000);
    f.write("home/.cache/app/later/a.bin", 9'000);
    f.write("home/.cache/app/later/b.bin", 9'000);
    ::link((app + "/later/a.bin").c_str(), (app + "/later/a-again.bin").c_str());
    const auto allocated = [](const std::string& path) {
        struct stat st {};
        EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
        return static_cast<uint64_t>(st.st_blocks) * 512;
    };
    const uint64_t freshBytes = allocated(fresh);
    const uint64_t laterBytes = allocated(app + "/later") + allocated(app + "/later/a.bin") + allocated(app + "/later/b.bin");
    ASSERT_GT(freshBytes, 0u);
    const uint64_t oldBytes = f.entry(app + "/old.bin").totalAlloc;
    Cleaner c = f.cleaner();
    CleanupReport report = c.execute(planOf(f, c, {app}), RemovalMode::trash, false);
    std::map<std::string, uint64_t> moved;
    for (const auto& o : report.outcomes) {
        EXPECT_EQ(o.status, CleanupOutcome::Status::done()) << o.path;
        moved[o.path] = o.bytes;
    }
    EXPECT_EQ(moved[app + "/fresh.bin"], freshBytes);
    EXPECT_EQ(moved[app + "/later"], laterBytes);
    EXPECT_EQ(moved[app + "/old.bin"], oldBytes);
    uint64_t recorded = 0;
    for (const auto& r : f.records()) recorded += r.bytes;
    EXPECT_EQ(recorded, report.succeededBytes());
}

// With the system's own checks, the items of a large group are checked on several threads: the outcomes
// and records still come in plan order, an item gone since the plan and one a program holds open are
// refused in their places (and stay), and everything else goes.
TEST(CleanerExecute, ChecksSideBySideKeepThePlansOrderAndTheirRefusals) {
    for (RemovalMode mode : {RemovalMode::trash, RemovalMode::permanent}) {
        SCOPED_TRACE(mode == RemovalMode::trash ? "trash" : "permanent");
        CleanerFixture f;
        DataHome data(f.t / "data");
        std::vector<std::string> files;
        for (int i = 0; i < 700; ++i)
            files.push_back(f.write("home/junk/d" + std::to_string(i / 90) + "/f" + std::to_string(i) + ".bin"));
        f.scan();
        Cleaner c(f.index, f.classifier, f.home, f.audit, Cleaner::defaultIsAppRunning, Cleaner::defaultRunningApps,
                  Cleaner::defaultOpenFileUsers, Cleaner::defaultRunCommand);
        const CleanupPlan plan = planOf(f, c, files);
        ASSERT_EQ(plan.items.size(), files.size());
        // (Both in groups after the first two, which are checked on the run's thread alone.)
        const std::string gone = plan.items[400].path, held = plan.items[650].path;
        fs::remove(gone);
        const std::string hold = "exec 3<'" + held + "'; exec sleep 30";
        const pid_t holder = ::fork();
        if (holder == 0) {
            ::execl("/bin/sh", "sh", "-c", hold.c_str(), nullptr);
            ::_exit(127);
        }
        bool holding = false;
        for (int i = 0; i < 1000 && !holding; ++i) {
            // (The link may come and go while the shell execs: an error is only "not yet".)
            std::error_code error;
            holding = fs::read_symlink("/proc/" + std::to_string(holder) + "/fd/3", error) == held && !error;
            if (!holding) ::usleep(10000);
        }
        const CleanupReport report = c.execute(plan, mode, false);
        ::kill(holder, SIGKILL);
        ::waitpid(holder, nullptr, 0);
        ASSERT_TRUE(holding);

        std::vector<std::string> planned, removed;
        for (const auto& item : plan.items) {
            planned.push_back(item.path);
            if (item.path != gone && item.path != held) removed.push_back(item.path);
        }
        EXPECT_EQ(pathsOf(report), planned);
        for (const auto& o : report.outcomes) {
            if (o.path == gone) EXPECT_EQ(o.status, CleanupOutcome::Status::skipped("No longer exists."));
            else if (o.path == held)
                EXPECT_EQ(o.status, CleanupOutcome::Status::skipped("In use right now by sleep. Quit it first."));
            else EXPECT_EQ(o.status, CleanupOutcome::Status::done()) << o.path;
            EXPECT_EQ(onDisk(o.path), o.path == held) << o.path;
        }
        // (Refused by the checks, before anything was announced: neither leaves a record.)
        std::vector<std::string> recorded;
        for (const auto& r : f.records())
            if (r.kind == "clean") recorded.push_back(r.path);
        EXPECT_EQ(recorded, removed);
        EXPECT_FALSE(f.index->resolve(removed.back()));
        EXPECT_TRUE(f.index->resolve(held));
    }
}

}  // namespace CleanerExecuteTest

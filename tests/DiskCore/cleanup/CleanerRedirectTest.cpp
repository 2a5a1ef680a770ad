// Removal acts on what was checked: swapped folders, protected items below a selected folder, a rules
// file that cannot be read and an audit log that cannot be written.
#include "OnDisk.h"
#include "CleanerFixture.h"
#include "platform/UserFolders.h"
#include "util/PathText.h"
#include "util/UtcDate.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace fs = std::filesystem;

namespace CleanerRedirectTest {

CleanupPlan redirectPlanOf(CleanerFixture& f, Cleaner& c, const std::vector<std::string>& paths) {
    std::vector<EntryInfo> selection;
    for (const auto& p : paths) selection.push_back(f.entry(p));
    return c.plan(selection, UtcDate::now() + 7200);
}

std::vector<std::string> reasonsOf(const CleanupPlan& plan) {
    std::vector<std::string> out;
    for (const auto& b : plan.blocked) out.push_back(b.reason);
    return out;
}

const char* redirectModeName(RemovalMode mode) { return mode == RemovalMode::trash ? "trash" : "permanent"; }

// A folder cleaned by contents is renamed away and replaced by a link to the documents after its first
// child went: the rest still goes from the folder that was checked, and the documents stay.
TEST(CleanerRedirect, AFolderSwappedDuringExecutionIsNotFollowed) {
    for (RemovalMode mode : {RemovalMode::trash, RemovalMode::permanent}) {
        CleanerFixture f;
        const std::string h = f.home, app = h + "/.cache/app";
        for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
            f.write(std::string("home/.cache/app/") + name);
            f.write(std::string("home/Documents/") + name);
        }
        f.scan();
        Cleaner c = f.cleaner();
        CleanupPlan plan = redirectPlanOf(f, c, {app});
        ASSERT_EQ(plan.items.size(), 1u);
        int removals = 0;
        CleanerTestAccess::beforeRemoving(c, [&](const std::string&) {
            if (++removals != 2) return;
            fs::rename(app, h + "/.cache/app-moved");
            fs::create_directory_symlink(h + "/Documents", app);
        });

        CleanupReport report = c.execute(plan, mode, false);
        ASSERT_EQ(report.outcomes.size(), 3u) << redirectModeName(mode);
        for (const auto& o : report.outcomes) EXPECT_EQ(o.status, CleanupOutcome::Status::done()) << o.path;
        for (const char* name : {"a.txt", "b.txt", "c.txt"})
            EXPECT_TRUE(onDisk(h + "/Documents/" + name)) << redirectModeName(mode) << " " << name;
        EXPECT_TRUE(fs::is_empty(h + "/.cache/app-moved")) << redirectModeName(mode);
        if (mode == RemovalMode::trash) {
            for (const auto& o : report.outcomes) EXPECT_EQ(Trash::originalPath(o.trashedTo.value()), o.path);
        }
    }
}

// The item's folder is swapped between its check and its removal (while the open-file check runs): for a
// link to the documents, or for the documents folder itself moved into its place.
TEST(CleanerRedirect, AParentSwappedAfterTheCheckIsSkippedWithAReason) {
    const std::string throughLink = "The path passes through a symbolic link.";
    for (RemovalMode mode : {RemovalMode::trash, RemovalMode::permanent}) {
        for (bool asLink : {true, false}) {
            CleanerFixture f;
            const std::string h = f.home;
            f.write("home/junk/x.txt");
            f.write("home/Documents/x.txt", 7);
            f.scan();
            Cleaner c = f.cleaner();
            CleanupPlan plan = redirectPlanOf(f, c, {h + "/junk/x.txt"});
            ASSERT_EQ(plan.items.size(), 1u);
            int checks = 0;
            f.onOpenFileCheck = [&](const std::string&) {
                if (++checks != 1) return; // execution's check (planning's came before the hook)
                fs::rename(h + "/junk", h + "/junk-old");
                if (asLink) fs::create_directory_symlink(h + "/Documents", h + "/junk");
                else fs::rename(h + "/Documents", h + "/junk");
            };

            CleanupReport report = c.execute(plan, mode, false);
            ASSERT_EQ(report.outcomes.size(), 1u);
            EXPECT_EQ(report.outcomes[0].status,
                      CleanupOutcome::Status::skipped(asLink ? throughLink : std::string(Cleaner::movedSinceCheck)))
                << redirectModeName(mode) << (asLink ? " link" : " moved folder");
            EXPECT_EQ(fs::file_size(h + (asLink ? "/Documents/x.txt" : "/junk/x.txt")), 7u);
            EXPECT_TRUE(onDisk(h + "/junk-old/x.txt"));
            ASSERT_EQ(f.records().size(), 1u); // skipped at removal: audited
            EXPECT_EQ(f.records()[0].status, "skipped");
        }
    }
}

// A folder swapped after the checks of its group: the folder's path is asked again right before its first
// item goes, so a folder swapped before that is skipped with the reason; one swapped after its first item
// went keeps losing items only from the folder that was checked, never from what took its place.
TEST(CleanerRedirect, AFolderSwappedAfterTheChecksIsAskedAgainBeforeItsFirstRemoval) {
    const std::string throughLink = "The path passes through a symbolic link.";
    struct Case {
        const char* name;
        bool sameFolder; // the swapped folder is the one whose first item just went
        bool asLink;     // swapped for a link to the documents, else the documents moved into its place
    };
    const Case cases[] = {{"other folder, link", false, true},
                          {"other folder, moved in", false, false},
                          {"same folder, link", true, true},
                          {"same folder, moved in", true, false}};
    for (RemovalMode mode : {RemovalMode::trash, RemovalMode::permanent}) {
        for (const Case& k : cases) {
            SCOPED_TRACE(std::string(redirectModeName(mode)) + ", " + k.name);
            CleanerFixture f;
            const std::string h = f.home;
            const std::string first = h + "/junk/a/x.txt";
            const std::string second = k.sameFolder ? h + "/junk/a/y.txt" : h + "/junk/b/y.txt";
            const std::string swapped(PathText::parentOf(second));
            f.write("home/junk/a/x.txt");
            f.write(second.substr(f.root.size() + 1));
            f.write("home/Documents/y.txt", 7);
            f.scan();
            Cleaner c = f.cleaner();
            CleanupPlan plan = redirectPlanOf(f, c, {first, second});
            ASSERT_EQ(plan.items.size(), 2u);
            CleanerTestAccess::beforeRemoving(c, [&](const std::string& path) {
                if (path != first) return;
                fs::rename(swapped, swapped + "-old");
                if (k.asLink) fs::create_directory_symlink(h + "/Documents", swapped);
                else fs::rename(h + "/Documents", swapped);
            });

            CleanupReport report = c.execute(plan, mode, false);
            ASSERT_EQ(report.outcomes.size(), 2u);
            EXPECT_EQ(report.outcomes[0].status, CleanupOutcome::Status::done());
            const std::string documentsY = (k.asLink ? h + "/Documents" : swapped) + "/y.txt";
            ASSERT_TRUE(onDisk(documentsY));
            EXPECT_EQ(fs::file_size(documentsY), 7u);
            if (k.sameFolder) {
                EXPECT_EQ(report.outcomes[1].status, CleanupOutcome::Status::done());
                EXPECT_FALSE(onDisk(swapped + "-old/y.txt"));
            } else {
                EXPECT_EQ(report.outcomes[1].status,
                          CleanupOutcome::Status::skipped(k.asLink ? throughLink : std::string(Cleaner::movedSinceCheck)));
                EXPECT_TRUE(onDisk(swapped + "-old/y.txt"));
            }
            const auto records = f.records();
            ASSERT_EQ(records.size(), 2u);
            EXPECT_EQ(records[1].status, k.sameFolder ? "done" : "skipped");
        }
    }
}

// Before planning, the scanned cache folder was replaced by the documents folder moved into its place:
// the path, the rules and the links all look right, but it is not the folder the index knew.
TEST(CleanerRedirect, AFolderReplacedSinceTheScanIsSkipped) {
    CleanerFixture f;
    const std::string h = f.home;
    f.write("home/.cache/app/blob");
    f.write("home/Documents/thesis.tex");
    f.scan();
    fs::rename(h + "/.cache/app", h + "/old-app");
    fs::rename(h + "/Documents", h + "/.cache/app");
    Cleaner c = f.cleaner();
    CleanupPlan plan = redirectPlanOf(f, c, {h + "/.cache/app"});
    ASSERT_EQ(plan.items.size(), 1u);
    CleanupReport report = c.execute(plan, RemovalMode::permanent, false);
    ASSERT_EQ(report.outcomes.size(), 1u);
    EXPECT_EQ(report.outcomes[0].status, CleanupOutcome::Status::skipped(std::string(Cleaner::movedSinceCheck)));
    EXPECT_TRUE(onDisk(h + "/.cache/app/thesis.tex"));
}

TEST(CleanerRedirect, AFolderHoldingProtectedItemsIsRefused) {
    CleanerFixture f;
    const std::string h = f.home;
    f.write("home/.local/share/keyrings/login.keyring");
    f.write("home/.local/share/app/data");
    f.write("home/project/.git/HEAD");
    f.write("home/project/src/main.c");
    f.write("home/.cache/app/.git/HEAD");      // a child of a folder cleaned by contents: skipped at removal
    f.write("home/.cache/app/tool/.git/HEAD"); // deeper: it would go with tool/
    f.write("home/.cache/app/blob");
    f.write("home/junk/keep/Cookies");         // sign-in data: a safe folder is cleaned around it
    f.write("home/work/out/junk/Cookies");     // but not a review folder
    std::vector<Rule> linux{CleanerFixture::rule("t.keyrings", SafetyTier::protected_, {"~/.local/share/keyrings"}),
                            CleanerFixture::rule("t.git", SafetyTier::protected_, {}, {".git"})};
    f.useRules(linux);
    f.scan();
    Cleaner c = f.cleaner();

    CleanupPlan plan = redirectPlanOf(f, c, {h + "/.local", h + "/project", h + "/.cache/app", h + "/junk/keep", h + "/work/out"});
    EXPECT_EQ(reasonsOf(plan), (std::vector<std::string>{
                                   "Holds protected items, such as " + h + "/.local/share/keyrings.",
                                   "Holds protected items, such as " + h + "/project/.git.",
                                   "Holds protected items, such as " + h + "/work/out/junk/Cookies.",
                                   "Holds protected items, such as " + h + "/.cache/app/tool/.git."}));
    ASSERT_EQ(plan.items.size(), 1u);
    EXPECT_EQ(plan.items[0].path, h + "/junk/keep");

    // Without the deeper repository the cache is planned, and its own .git is skipped at removal.
    fs::remove_all(h + "/.cache/app/tool");
    f.scan();
    Cleaner again = f.cleaner();
    CleanupReport report = again.execute(redirectPlanOf(f, again, {h + "/.cache/app"}), RemovalMode::permanent, false);
    ASSERT_EQ(report.outcomes.size(), 2u);
    EXPECT_EQ(report.outcomes[0].path, h + "/.cache/app/.git");
    EXPECT_EQ(report.outcomes[0].status, CleanupOutcome::Status::skipped("Protected"));
    EXPECT_EQ(report.outcomes[1].status, CleanupOutcome::Status::done());
    EXPECT_TRUE(onDisk(h + "/.cache/app/.git/HEAD"));
    EXPECT_TRUE(onDisk(h + "/.local/share/keyrings/login.keyring"));
    EXPECT_TRUE(onDisk(h + "/project/.git/HEAD"));
}

// While the user's rules file exists but can't be read, nothing is removed on the built-in rules alone.
TEST(CleanerRedirect, AnUnreadableRulesFileRefusesEveryRemoval) {
    CleanerFixture f;
    f.write("home/junk/a.txt");
    f.write("home/project/build/out.o");
    f.scan();
    const std::string rulesFile = UserFolders::dataFolder() + "/rules.json";
    fs::create_directories(UserFolders::dataFolder());
    std::ofstream(rulesFile) << R"([{"id": "mine", "name": "Mine", "tier": "protected", "paths": ["~/junk"]},)";
    auto loaded = Classifier::loadUserRules(rulesFile, f.home);
    EXPECT_TRUE(loaded.unreadable);
    ASSERT_EQ(loaded.problems.size(), 1u);

    // The fixture's rules stand in for the built-in ones; the unreadable file is what counts.
    f.classifier = std::make_shared<const Classifier>(f.classifier->rules(), f.home, loaded.problems[0]);
    Cleaner c = f.cleaner();
    CleanupPlan plan = redirectPlanOf(f, c, {f.home + "/junk/a.txt", f.home + "/project/build"});
    const std::string refusal = Cleaner::rulesUnreadable(loaded.problems[0]);
    EXPECT_EQ(reasonsOf(plan), (std::vector<std::string>{refusal, refusal}));
    EXPECT_EQ(Classifier::withUserRules(f.home)->unreadableUserRules(), loaded.problems[0]);
    fs::remove(rulesFile);
    EXPECT_FALSE(Classifier::withUserRules(f.home)->unreadableUserRules());
}

TEST(CleanerRedirect, AnAuditLogThatCannotBeWrittenIsReported) {
    CleanerFixture f;
    const std::string file = f.write("home/junk/a.txt");
    f.scan();
    // A folder in the log's place stops every writer, root included. Nothing moves that the log cannot
    // announce first, so nothing is left unrecorded: the item stays, and says why.
    fs::create_directories(f.audit->url());
    Cleaner c = f.cleaner();
    CleanupReport report = c.execute(redirectPlanOf(f, c, {file}), RemovalMode::trash, false);
    ASSERT_EQ(report.outcomes.size(), 1u);
    EXPECT_TRUE(report.outcomes[0].status.isSkipped());
    EXPECT_TRUE(report.outcomes[0].status.text.starts_with("Not removed: ")) << report.outcomes[0].status.text;
    EXPECT_NE(report.outcomes[0].status.text.find(f.audit->url()), std::string::npos) << report.outcomes[0].status.text;
    EXPECT_TRUE(onDisk(file));
    EXPECT_FALSE(report.recordingProblem());

    // The log lost between the announcement and the move: the moved item has no record, which is said.
    fs::remove(f.audit->url());
    Cleaner later = f.cleaner();
    const CleanupPlan plan = redirectPlanOf(f, later, {file});
    CleanerTestAccess::beforeRemoving(later, [&](const std::string&) {
        fs::rename(f.audit->url(), f.audit->url() + ".away");
        fs::create_directories(f.audit->url());
    });
    report = later.execute(plan, RemovalMode::trash, false);
    ASSERT_EQ(report.outcomes.size(), 1u);
    EXPECT_EQ(report.outcomes[0].status, CleanupOutcome::Status::done());
    EXPECT_FALSE(onDisk(file));
    ASSERT_TRUE(report.recordingProblem());
    EXPECT_EQ(report.recordingProblem()->rfind("The items were moved but could not be recorded: ", 0), 0u);
    EXPECT_NE(report.auditError->find(f.audit->url()), std::string::npos) << *report.auditError;
    fs::remove(f.audit->url());

    // A dry run writes nothing, so it has nothing to report.
    f.write("home/junk/b.txt");
    f.scan();
    Cleaner again = f.cleaner();
    EXPECT_FALSE(again.execute(redirectPlanOf(f, again, {f.home + "/junk/b.txt"}), RemovalMode::trash, true).auditError);
}

}  // namespace CleanerRedirectTest

#include "CleanerFixture.h"
#include "util/PathText.h"
#include "util/UtcDate.h"

#include <gtest/gtest.h>
#include <cmath>
#include <unistd.h>

namespace CleanerPlanTest {

std::string reasonOf(const std::variant<PlannedItem, Cleaner::Refusal>& checked) {
    if (auto* r = std::get_if<Cleaner::Refusal>(&checked)) return r->text;
    return "(planned)";
}

std::vector<std::string> pathsOf(const CleanupPlan& plan) {
    std::vector<std::string> out;
    for (const auto& i : plan.items) out.push_back(i.path);
    return out;
}

TEST(CleanerPlan, RefusesInTheOrderOfTheChecks) {
    CleanerFixture f;
    const std::string h = f.home;
    f.write("home/junk/a.txt");
    f.write("home/junk/gone.txt");
    f.write("home/junk/held.txt");
    f.write("home/junk/bad\xFFname");
    f.write("home/Documents/report.txt");
    f.write("home/.cache/editor/blob");
    f.write("home/.config/sample/settings");
    f.write("outside/junk/x");
    f.write("outside/junk/gone");
    f.write("home/linkdir/f");
    f.write("home/realdir/f");
    f.scan();
    ::unlink((h + "/junk/gone.txt").c_str());
    ::unlink((f.root + "/outside/junk/gone").c_str());
    std::filesystem::remove_all(h + "/linkdir");
    std::filesystem::create_directory_symlink(h + "/realdir", h + "/linkdir");

    f.running = {"Editor"};
    f.apps = {{"Sample Viewer", "org.sample.viewer"}};
    // Every path is held open by five programs, so each earlier refusal shows it comes first.
    const OpenFileResult five{{"alpha", "beta", "gamma", "delta", "epsilon"}, true};
    for (const char* p : {"/junk/a.txt", "/Documents/report.txt", "/.cache/editor/blob", "/.config/sample/settings",
                          "/junk/held.txt", "/linkdir/f", "/junk"})
        f.openFiles[h + p] = five;
    f.openFiles[f.root + "/outside/junk/x"] = five;

    Cleaner c = f.cleaner();
    const double now = UtcDate::now();
    EntryInfo stranger = f.entry(h + "/junk/a.txt");
    stranger.id = 99999;

    struct Case {
        EntryInfo entry;
        std::string path;
        std::string reason;
    };
    const std::vector<Case> cases{
        {stranger, h + "/junk/a.txt", "Not part of the current scan, so Tindlewick can't vouch for it."},
        {f.entry(h + "/junk/a.txt"), h + "/junk//a.txt", "Unusual path."},
        {f.entry(h + "/junk"), h + "/junk/", "Unusual path."},
        {f.entry(h + "/junk/a.txt"), h + "/junk/./a.txt", "Not part of the current scan, so Tindlewick can't vouch for it."},
        {f.entry(h + "/junk/bad\xFFname"), h + "/junk/bad\xFFname",
         "The path is not valid UTF-8 text, so Tindlewick won't remove it."},
        {f.entry(h + "/Documents/report.txt"), h + "/Documents/report.txt", "Protected: Rule t.documents."},
        {f.entry(h + "/.cache/editor/blob"), h + "/.cache/editor/blob", "Quit Editor first. It is using this data."},
        {f.entry(h + "/.config/sample/settings"), h + "/.config/sample/settings",
         "Sample Viewer is running and this looks like its data. Quit it first."},
        {f.entry(f.root + "/outside/junk/x"), f.root + "/outside/junk/x", "Outside your home folder."},
        {f.entry(f.root + "/outside/junk/gone"), f.root + "/outside/junk/gone", "Outside your home folder."},
        {f.entry(h + "/junk/gone.txt"), h + "/junk/gone.txt", "No longer exists."},
        {f.entry(h + "/linkdir/f"), h + "/linkdir/f", "The path passes through a symbolic link."},
        {f.entry(h + "/junk/held.txt"), h + "/junk/held.txt", "In use right now by alpha, beta, gamma. Quit it first."},
    };
    for (const auto& k : cases)
        EXPECT_EQ(reasonOf(CleanerTestAccess::validate(c, k.entry, k.path, now)), k.reason) << k.path;

    // The same refusals through planning, where the path comes from the index.
    std::vector<EntryInfo> selection;
    for (size_t i = 4; i < cases.size(); ++i) selection.push_back(cases[i].entry);
    selection.push_back(stranger);
    CleanupPlan plan = c.plan(selection, now);
    EXPECT_TRUE(plan.isEmpty());
    ASSERT_EQ(plan.blocked.size(), selection.size());
    for (const auto& b : plan.blocked) {
        if (b.entry.id == stranger.id) {
            EXPECT_EQ(b.reason, cases[0].reason);
            EXPECT_EQ(b.path, "");
            continue;
        }
        auto it = std::find_if(cases.begin() + 4, cases.end(), [&](const Case& k) { return k.path == b.path; });
        ASSERT_NE(it, cases.end()) << b.path;
        EXPECT_EQ(b.reason, it->reason) << b.path;
    }
    // The home folder itself never passes the home check.
    EXPECT_EQ(reasonOf(CleanerTestAccess::validate(c, f.entry(h), h, now)), "Outside your home folder.");
}

TEST(CleanerPlan, GathersWarningsAtTheirBoundaries) {
    CleanerFixture f;
    const std::string file = f.write("home/notes/file.txt");
    const std::string safe = f.write("home/junk/a.txt");
    const double t0 = std::floor(UtcDate::now()) - 7200;
    CleanerFixture::touch(file, t0);
    CleanerFixture::touch(safe, t0);
    f.scan();
    Cleaner c = f.cleaner();

    const std::string unknown = "Tindlewick doesn't recognise this, so it can't tell what depends on it.";
    const std::string changed = "Changed since the scan. Rescan if you want current sizes.";
    const std::string recent = "Changed in the last hour, so something may be using it.";
    const std::string unfinished = "Couldn't finish checking whether anything has it open (too many files).";

    struct Case {
        const std::string& path;
        double scannedMTime;
        double now;
        bool incomplete;
        std::vector<std::string> warnings;
    };
    const std::vector<Case> cases{
        {safe, t0, t0 + 7200, false, {}},
        {safe, t0 + 2.9, t0 + 7200, false, {}},   // 2 s apart after truncation
        {safe, t0 - 2, t0 + 7200, false, {}},
        {safe, t0 + 3, t0 + 7200, false, {changed}},
        {safe, t0 - 3, t0 + 7200, false, {changed}},
        {safe, t0, t0 + 3599, false, {recent}},
        {safe, t0, t0 + 3600, false, {}},
        {safe, t0, t0 - 60, false, {recent}},     // modified "in the future"
        {safe, t0, t0 + 7200, true, {unfinished}},
        {file, t0 + 5, t0 + 10, true, {unknown, changed, recent, unfinished}},
    };
    for (const auto& k : cases) {
        f.openFiles[k.path] = OpenFileResult{{}, !k.incomplete};
        EntryInfo e = f.entry(k.path);
        e.mtime = k.scannedMTime;
        CleanupPlan plan = c.plan({e}, k.now);
        ASSERT_EQ(plan.items.size(), 1u) << k.path;
        EXPECT_EQ(plan.items[0].warnings, k.warnings) << k.path << " scanned " << k.scannedMTime - t0 << " now "
                                                      << k.now - t0;
    }
}

TEST(CleanerPlan, SortsDropsCoveredEntriesAndChecksBelowBlockedOnes) {
    CleanerFixture f;
    const std::string h = f.home;
    f.write("home/junk/a.txt", 5000);
    f.write("home/junk/b.txt");
    f.write("home/busy/file.txt");
    f.write("home/aa/x");
    f.write("home/bb/y");
    f.write("home/.cache/app/blob");
    f.write("home/project/build/out.o");
    f.write("outside/build/out.o");
    f.write("home/abc/x");
    f.write("home/\xC3\xA4\xC3\xA4/x");  // two characters in four bytes
    f.scan();
    std::filesystem::remove_all(h + "/project/build");
    f.openFiles[h + "/busy"] = OpenFileResult{{"editor"}, true};
    Cleaner c = f.cleaner();
    const double now = UtcDate::now() + 7200;

    EXPECT_TRUE(c.plan({}, now).isEmpty());
    EXPECT_TRUE(c.plan({}, now).blocked.empty());

    CleanupPlan plan = c.plan({f.entry(h + "/junk/a.txt"), f.entry(h + "/bb"), f.entry(h + "/junk"), f.entry(h + "/aa"),
                               f.entry(h + "/junk"), f.entry(h + "/busy/file.txt"), f.entry(h + "/busy")},
                              now);
    // Shortest first, selection order among equal lengths; the file inside the accepted folder and the
    // repeated folder are dropped; the file inside the blocked folder is checked on its own.
    EXPECT_EQ(pathsOf(plan), (std::vector<std::string>{h + "/bb", h + "/aa", h + "/junk", h + "/busy/file.txt"}));
    ASSERT_EQ(plan.blocked.size(), 1u);
    EXPECT_EQ(plan.blocked[0].path, h + "/busy");
    // Lengths are counted in characters, not bytes.
    const std::string umlauts = h + "/\xC3\xA4\xC3\xA4";
    EXPECT_EQ(pathsOf(c.plan({f.entry(h + "/abc"), f.entry(umlauts)}, now)),
              (std::vector<std::string>{umlauts, h + "/abc"}));
    EXPECT_EQ(plan.blocked[0].reason, "In use right now by editor. Quit it first.");
    const PlannedItem& junk = plan.items[2];
    EXPECT_EQ(junk.bytes, f.entry(h + "/junk").totalAlloc);
    EXPECT_GT(junk.bytes, 5000u);
    EXPECT_EQ(junk.classification.rule->id, "t.junk");
    EXPECT_FALSE(junk.contentsOnly);
    EXPECT_FALSE(junk.command);

    // A contents-only rule on a folder; command items skip every later check (gone, or outside home).
    CleanupPlan more = c.plan({f.entry(h + "/.cache/app"), f.entry(h + "/project/build"),
                               f.entry(f.root + "/outside/build")},
                              now);
    // (sorted by length: the outside folder's path is the shortest)
    ASSERT_EQ(pathsOf(more), (std::vector<std::string>{f.root + "/outside/build", h + "/.cache/app", h + "/project/build"}));
    EXPECT_EQ(more.items[0].command, (CommandSpec{{"tool", "wipe"}, "Wipes."}));
    EXPECT_TRUE(more.items[1].contentsOnly);
    EXPECT_FALSE(more.items[1].command);
    EXPECT_EQ(more.items[2].command, (CommandSpec{{"tool", "clean", "--all"}, "Cleans the build."}));
    EXPECT_TRUE(more.items[2].warnings.empty());
    EXPECT_FALSE(more.items[2].contentsOnly);
    EXPECT_EQ(more.totalBytes(), more.items[1].bytes);
}

TEST(CleanerPlan, ManyItemsGetTheVerdictsOfTheirOwnChecksInOrder) {
    // Over a thousand items, planned in stretches whose items are looked at on a few threads ahead of
    // their checks: each gets the verdict its own check gives, in the plan's order, whatever changed on
    // disk since the scan (a file gone, a folder gone, a folder now a link, a file held open).
    CleanerFixture f;
    const std::string h = f.home;
    constexpr int folders = 22, files = 50;
    for (int d = 0; d < folders; ++d)
        for (int i = 0; i < files; ++i) f.write("home/junk/d" + std::to_string(d) + "/f" + std::to_string(i));
    for (int i = 0; i < files; ++i) f.write("home/elsewhere/f" + std::to_string(i));
    f.scan();
    std::vector<EntryInfo> selection;
    for (int d = folders - 1; d >= 0; --d)
        for (int i = 0; i < files; ++i) selection.push_back(f.entry(h + "/junk/d" + std::to_string(d) + "/f" + std::to_string(i)));
    selection.push_back(f.entry(h + "/junk/d15")); // takes its files with it
    selection.push_back(selection[7]);             // twice
    ::unlink((h + "/junk/d3/f7").c_str());
    std::filesystem::remove_all(h + "/junk/d9");
    std::filesystem::remove_all(h + "/junk/d5");
    std::filesystem::create_directory_symlink(h + "/elsewhere", h + "/junk/d5");
    f.openFiles[h + "/junk/d12/f3"] = OpenFileResult{{"editor"}, true};
    Cleaner c = f.cleaner();
    const double now = UtcDate::now() + 7200;

    // One check at a time, shortest path first, an item inside an accepted one (or a repeat) left out.
    std::vector<std::pair<const EntryInfo*, std::string>> order;
    for (const auto& e : selection) order.emplace_back(&e, f.index->path(e.id));
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.second.size() < b.second.size(); });
    std::vector<std::string> planned, blocked;
    for (const auto& [entry, path] : order) {
        if (std::any_of(planned.begin(), planned.end(), [&](const std::string& p) { return PathText::isInside(path, p); }))
            continue;
        auto checked = CleanerTestAccess::validate(c, *entry, path, now);
        if (std::holds_alternative<PlannedItem>(checked)) planned.push_back(path);
        else blocked.push_back(path + ": " + reasonOf(checked));
    }

    const CleanupPlan plan = c.plan(selection, now);
    EXPECT_EQ(pathsOf(plan), planned);
    std::vector<std::string> blockedInPlan;
    for (const auto& b : plan.blocked) blockedInPlan.push_back(b.path + ": " + b.reason);
    EXPECT_EQ(blockedInPlan, blocked);
    // (What the fixture set up is seen: every kind of refusal is there, and the folder takes its files.)
    EXPECT_EQ(plan.items.size(), static_cast<size_t>((folders - 3) * files - 2 + 1));
    for (const std::string reason : {"No longer exists.", "The path passes through a symbolic link.",
                                     "In use right now by editor. Quit it first."})
        EXPECT_TRUE(std::any_of(blocked.begin(), blocked.end(), [&](const std::string& b) { return b.ends_with(reason); }))
            << reason;
}

TEST(CleanerPlan, FindsTheOwnerOfADataFolder) {
    const std::string h = "/home/u";
    const std::vector<RunningApp> apps{{"Sample Editor", "com.sample.editor"},
                                       {"Viewer", "com.sample.viewer"},
                                       {"Tool", "net.alpha.tool"},
                                       {"Helper", "com.apple.helper"},
                                       {"Firefox", "org.mozilla.firefox"},
                                       {"code", "code"}};
    struct Case {
        std::string path;
        std::optional<std::string> owner;
    };
    const std::vector<Case> cases{
        {h + "/Library/Caches/com.sample.Editor", "Sample Editor"},      // identifier, case ignored
        {h + "/Library/Caches/com.sample.Editor/deep/file", "Sample Editor"},
        {h + "/Library/Application Support/Sample", "Sample Editor"},    // one shared token: the first app
        {h + "/Library/Application Support/Viewer", "Viewer"},           // the display name
        {h + "/Library/Caches/com.sample.editor.cache", "Sample Editor"}, // begins with the identifier
        {h + "/Library/Caches/org.alpha.beta.gamma", std::nullopt},      // three tokens: no token rule
        {h + "/Library/Caches/com.apple.helper.x", "Helper"},           // begins with the identifier
        {h + "/Library/Caches/com.apple.helper", "Helper"},             // equal identifiers still match
        {h + "/Library/Caches/apple.com", std::nullopt},                 // only generic words
        {h + "/Library/Caches", std::nullopt},
        {h + "/Library/Mail/com.sample.editor", std::nullopt},
        {h + "/Library/caches/com.sample.editor", std::nullopt},         // the data folder's case counts
        {h + "/.cache/mozilla.firefox", "Firefox"},
        {h + "/.cache/code/blob", "code"},
        {h + "/.config/Code", "code"},
        {h + "/.local/share/sample", "Sample Editor"},
        {h + "/.local/state/viewer/log", "Viewer"},
        {h + "/.var/app/org.mozilla.firefox/cache", "Firefox"},
        {h + "/snap/firefox/common", "Firefox"},
        {h + "/.cache", std::nullopt},
        {h + "/.local/share", std::nullopt},
        {h + "/.cache/thumbnails", std::nullopt},
        {h + "/Downloads/code", std::nullopt},
        {"/home/other/.cache/code", std::nullopt},
        {h + "x/.cache/code", std::nullopt},                             // a longer home's sibling
        {h + "/.cachex/code", std::nullopt},
        {h + "/.local/sharex/sample", std::nullopt},
        {h + "/Libraryx/Caches/com.sample.Editor", std::nullopt},
        {h + "/.cache/", std::nullopt},
        {h + "/.local/share//sample", "Sample Editor"},                  // empty pieces don't count
        {h + "/Library/Caches//com.sample.Editor", "Sample Editor"},
        {h + "//.cache/code", std::nullopt},
    };
    for (const auto& k : cases) EXPECT_EQ(Cleaner::owner(k.path, h, apps), k.owner) << k.path;
    EXPECT_EQ(Cleaner::owner(h + "/.cache/code", h, {}), std::nullopt);
}

TEST(CleanerPlan, AHomeReachedThroughALinkComparesAsItsRealFolder) {
    CleanerFixture f;
    const std::string file = f.write("home/junk/a.txt");
    f.scan();
    const std::string linked = f.t / "linked-home";
    std::filesystem::create_directory_symlink(f.home, linked);
    Cleaner c(f.index, std::make_shared<const Classifier>(f.classifier->rules(), linked), linked + "/", f.audit,
              [](const std::string&) { return false; }, [] { return std::vector<RunningApp>{}; },
              [](const std::string&) { return OpenFileResult{}; }, Cleaner::defaultRunCommand);
    EXPECT_EQ(c.home(), f.home);
    CleanupPlan plan = c.plan({f.entry(file)}, UtcDate::now() + 7200);
    ASSERT_EQ(plan.items.size(), 1u) << plan.blocked[0].reason;
    EXPECT_EQ(plan.items[0].classification.rule->id, "t.junk");
}

// A home of "/" is no home folder to clean: every item is refused with the reason, commands included, and
// never as "outside your home folder" (which, compared with "//", used to be said of everything).
TEST(CleanerPlan, AHomeOfTheRootRefusesEverythingAndSaysWhy) {
    CleanerFixture f;
    const std::string junk = f.write("home/junk/x");
    f.write("home/project/build/o.bin");
    f.scan();
    Cleaner c(f.index, f.classifier, "/", f.audit, [](const std::string&) { return false; },
              [] { return std::vector<RunningApp>{}; }, [](const std::string&) { return OpenFileResult{}; },
              [](const std::vector<std::string>&) { return CommandResult{0, ""}; });
    const CleanupPlan plan = c.plan({f.entry(f.home + "/junk"), f.entry(f.home + "/project/build")}, UtcDate::now());
    EXPECT_TRUE(plan.items.empty());
    ASSERT_EQ(plan.blocked.size(), 2u);
    for (const BlockedItem& b : plan.blocked) EXPECT_EQ(b.reason, Cleaner::homeIsRoot) << b.path;
}

}  // namespace CleanerPlanTest

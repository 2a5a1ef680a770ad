/*
 * Checks the explorer's sorting, icon, tooltip, date and inspector text rules by calling them
 * directly on hand-built values; no window, model or scan is set up. The tests build their inputs
 * with a small entry factory, then reduce the results to id lists, label lists or maps that gtest
 * can compare. Most locale-dependent calls get their locale as an argument, but sorting reads the
 * process-wide default, so the sort test changes that default and sets it back at its end. The
 * date test sets the time zone for the whole process.
 */
#include "Explorer/ClassificationBox.h"
#include "Common/FormatMediumDate.h"
#include "Explorer/InspectorFacts.h"
#include "Common/RowLook.h"
#include "Explorer/SearchChoices.h"
#include "Explorer/SortState.h"
#include "core/FormatBytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

namespace ExplorerTextsLogicTest {

// Gives each entry parent 1, even one with id 1, so a test that needs a root must reset parentID
// itself. `total` fills only totalAlloc; allocSize, rawAlloc, flags and the package mark keep
// their defaults until a test sets them.
EntryInfo entry(int64_t id, const std::string& name, uint64_t total, uint64_t files, double mtime,
                EntryKind kind = EntryKind::directory) {
    EntryInfo e;
    e.id = id;
    e.parentID = 1;
    e.name = name;
    e.kind = kind;
    e.totalAlloc = total;
    e.fileCount = files;
    e.mtime = mtime;
    return e;
}

// Keeps the order of the rows, so one comparison checks a whole sort result.
std::vector<int64_t> ids(const std::vector<EntryInfo>& rows) {
    std::vector<int64_t> out;
    for (const auto& r : rows) out.push_back(r.id);
    return out;
}

// Loses the row order, which is why `labels` exists beside it. Reading a missing label with []
// yields an empty string and adds the key, so absence has to be tested with count().
std::map<QString, QString> asMap(const std::vector<InspectorFacts::Row>& rows) {
    std::map<QString, QString> out;
    for (const auto& [label, value] : rows) out[label] = value;
    return out;
}

std::vector<QString> labels(const std::vector<InspectorFacts::Row>& rows) {
    std::vector<QString> out;
    for (const auto& r : rows) out.push_back(r.first);
    return out;
}

TEST(ChildrenSort, StableAscendingThenReversed) {
    // The model's order: largest first. 2 and 3 tie on size; 4 and 5 differ only in case; 6 is a file.
    const std::vector<EntryInfo> children = {
        entry(1, "beta", 900, 5, 300),      entry(2, "Alpha", 500, 9, 100), entry(3, "delta", 500, 1, 200),
        entry(4, "notes", 100, 2, 400),     entry(5, "NOTES", 50, 7, 50),
        entry(6, "zeta.bin", 10, 3, 500, EntryKind::file),
    };
    struct Case { SortKey key; bool ascending; std::vector<int64_t> want; };
    // Descending is the stable ascending result turned round as a whole, not a stable sort with
    // the comparison swapped. By size, ascending gives 6, 5, 4, 2, 3, 1 and reversing it puts 3
    // before 2; a swapped comparison would leave 2 before 3. By items, the counts 1, 2, 3, 5, 7, 9
    // belong to 3, 4, 6, 1, 5, 2, which reversed is the order expected below.
    const std::vector<Case> cases = {
        {SortKey::size, false, {1, 3, 2, 4, 5, 6}},     // ties reversed
        {SortKey::size, true, {6, 5, 4, 2, 3, 1}},      // ties in model order
        {SortKey::name, true, {2, 1, 3, 4, 5, 6}},      // case-only names keep model order
        {SortKey::name, false, {6, 5, 4, 3, 1, 2}},     // ... and reverse it
        {SortKey::items, false, {2, 5, 1, 6, 4, 3}},    // a file sorts by its stored count
        {SortKey::modified, false, {6, 4, 1, 3, 2, 5}},
    };
    // The C locale compares code points; a real locale collates. Both ignore case.
    for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::English, QLocale::UnitedStates),
                                  QLocale(QLocale::German, QLocale::Germany)}) {
        // sorted() takes no locale, so the default must be in place before the call. The same
        // orders are expected under all three locales.
        QLocale::setDefault(locale);
        for (const Case& c : cases) {
            SortState s{c.key, c.ascending};
            EXPECT_EQ(ids(s.sorted(children)), c.want) << locale.name().toStdString() << " " << int(c.key) << " " << c.ascending;
        }
    }
    // Without this, code that runs later in the process would inherit German, the last locale of
    // the loop.
    QLocale::setDefault(QLocale::system());
    EXPECT_TRUE(SortState{}.sorted({}).empty());
}

// One state goes through all the presses, and the effect of a press depends on which column is
// current, so the steps can't be reordered.
TEST(ChildrenSort, HeaderPresses) {
    SortState s;
    EXPECT_EQ(s.key, SortKey::size);
    EXPECT_FALSE(s.ascending);
    s.press(SortKey::size);
    EXPECT_TRUE(s.ascending) << "the current column flips";
    s.press(SortKey::name);
    EXPECT_EQ(s.key, SortKey::name);
    EXPECT_TRUE(s.ascending) << "names start A to Z";
    s.press(SortKey::name);
    EXPECT_FALSE(s.ascending);
    // Each key differs from the one before it (name, modified, items, size), so each press changes
    // the column. Setting ascending to true first makes a press that merely kept the old direction
    // fail.
    for (SortKey k : {SortKey::modified, SortKey::items, SortKey::size}) {
        s.ascending = true;
        s.press(k);
        EXPECT_EQ(s.key, k);
        EXPECT_FALSE(s.ascending) << "newest, most or largest first";
    }
}

TEST(RowLook, IconsTintsAndTooltips) {
    EntryInfo pkg = entry(1, "App", 1, 1, 0);
    // A package is still a directory by kind. The listing's icon tells packages and symlinks
    // apart, while a search hit shows them as a plain folder and a plain document.
    pkg.isPackage = true;
    EXPECT_EQ(RowLook::iconName(pkg), "shippingbox.fill");
    EXPECT_EQ(RowLook::hitIconName(pkg), "folder.fill");
    EXPECT_EQ(RowLook::iconName(entry(1, "d", 1, 1, 0)), "folder.fill");
    EXPECT_EQ(RowLook::iconName(entry(1, "l", 1, 1, 0, EntryKind::symlink)), "link");
    EXPECT_EQ(RowLook::hitIconName(entry(1, "l", 1, 1, 0, EntryKind::symlink)), "doc.fill");
    EXPECT_EQ(RowLook::iconName(entry(1, "f", 1, 1, 0, EntryKind::file)), "doc.fill");
    EXPECT_EQ(RowLook::iconName(entry(1, "o", 1, 1, 0, EntryKind::other)), "doc.fill");

    // An empty tier stands for no classification at all, which differs from a classification
    // without a rule. Without a rule only the protected tier gets a colour of its own; safe and
    // review look the same as unclassified.
    struct Case { std::optional<SafetyTier> tier; bool rule; Ink::Name want; };
    // The tile has its entry's treemap colour: the tier colours of the looks, lilac for what is left alone.
    for (const Case& c : {Case{std::nullopt, false, Ink::Name::hover}, Case{SafetyTier::protected_, false, Ink::Name::lilac},
                          Case{SafetyTier::safe, false, Ink::Name::hover}, Case{SafetyTier::review, false, Ink::Name::hover},
                          Case{SafetyTier::safe, true, Ink::Name::mint}, Case{SafetyTier::review, true, Ink::Name::orange},
                          Case{SafetyTier::protected_, true, Ink::Name::red}}) {
        std::optional<Classification> cl;
        if (c.tier) {
            cl = Classification{};
            cl->tier = *c.tier;
            // An empty Rule is enough, because the colour depends on whether a rule is present,
            // not on its contents.
            if (c.rule) cl->rule = std::make_shared<const Rule>();
        }
        EXPECT_EQ(RowLook::iconColor(cl), InkRef(c.want)) << (c.tier ? int(*c.tier) : -1) << c.rule;
    }
    EXPECT_EQ(RowLook::tierTooltip(SafetyTier::review), "Review");
    EXPECT_EQ(RowLook::tierTooltip(std::nullopt), "");
    Classification leftAlone;
    leftAlone.tier = SafetyTier::protected_;
    EXPECT_EQ(RowLook::verdictTooltip(leftAlone), "Left alone");
    EXPECT_EQ(RowLook::verdictTooltip(std::nullopt), "");
    // Taking the expected text from strerror keeps the check independent of the C library's
    // wording.
    EXPECT_EQ(RowLook::unreadableTooltip(13), QStringLiteral("Unreadable: ") + QString::fromLocal8Bit(std::strerror(13)));

    const QLocale en(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(RowLook::itemsText(entry(1, "d", 1, 12345, 0), en), "12,345");
    EXPECT_EQ(RowLook::itemsText(entry(1, "f", 1, 1, 0, EntryKind::file), en), "");
    // The byte ff never occurs in valid UTF-8, so it becomes the replacement character U+FFFD
    // while the valid é before it survives.
    EXPECT_EQ(RowLook::decoded("caf\xc3\xa9\xff"), QString::fromUtf8("café\xEF\xBF\xBD"));
    // Every view shows names through it: a line feed or a bidirectional control is shown, not obeyed.
    EXPECT_EQ(RowLook::decoded("two\nlines"), "two\\nlines");
    // The bytes e2 80 ae encode U+202E, the right-to-left override. Obeyed, it would draw the rest
    // backwards and the name would look like "gexe.png".
    EXPECT_EQ(RowLook::decoded("g\xe2\x80\xaegnp.exe"), "g<U+202E>gnp.exe");
    EXPECT_EQ(RowLook::parentPath("/a/b/c"), "/a/b");
    // Cutting "/c" at its last slash would leave an empty string; the root must come out instead.
    EXPECT_EQ(RowLook::parentPath("/c"), "/");

    EXPECT_EQ(SearchChoices::sizeTitle(100), "Over 100 MB");
    EXPECT_EQ(SearchChoices::sizeTitle(1000), "Over 1 GB");
    // A size that is not one of the offered choices gets the "Any size" title, not one built from
    // its number.
    EXPECT_EQ(SearchChoices::sizeTitle(50), "Any size");
    EXPECT_EQ(SearchChoices::sizeTitle(-1), "Any size");
}

TEST(FormatMediumDate, AbbreviatedMonthInTheLocalesOrder) {
    qputenv("TZ", "UTC");
    // The C library has to reread TZ after it changes, or local times could still use the earlier
    // zone.
    tzset();
    const double noon = 1797422400; // 16 December 2026, 12:00 UTC
    EXPECT_EQ(formatMediumDate(noon, QLocale(QLocale::English, QLocale::UnitedStates)), "Dec 16, 2026");
    EXPECT_EQ(formatMediumDate(noon, QLocale(QLocale::German, QLocale::Germany)), "16. Dez. 2026");
    EXPECT_EQ(formatMediumDate(noon, QLocale(QLocale::English, QLocale::UnitedKingdom)), "16 Dec 2026");
    // Only the start is compared, which leaves open what the locale puts after the minutes.
    EXPECT_TRUE(formatMediumDateTime(noon, QLocale(QLocale::English, QLocale::UnitedStates)).startsWith("Dec 16, 2026, 12:00"));
}

TEST(InspectorFacts, RowsForEachKindOfEntry) {
    const QLocale en(QLocale::English, QLocale::UnitedStates);
    EntryInfo folder = entry(7, "src", 1000, 42, 0);
    folder.selfAlloc = 300;
    folder.flags = 0x2A;
    EntryInfo current = entry(3, "proj", 4000, 50, 0);
    current.parentID = 1;

    // The folder's parentID is 1, not the current folder's id 3, so the share can't come from
    // matching ids: the path lies below "/home/proj". Its value is 1000 of 4000 bytes, 25.0%.
    auto f = InspectorFacts::rows(folder, "/home/proj/src", current, "/home/proj", en);
    EXPECT_EQ(labels(f), (std::vector<QString>{"Type", "On disk", "Files inside", "Directly inside", "Share of folder",
                                               "Modified", "Accessed", "Owner uid", "Flags", "Inode"}));
    auto fm = asMap(f);
    EXPECT_EQ(fm["Type"], "Folder");
    EXPECT_EQ(fm["On disk"], formatBytes(1000, en) + " (1,000 bytes)");
    EXPECT_EQ(fm["Files inside"], "42");
    EXPECT_EQ(fm["Share of folder"], "25.0%");
    EXPECT_EQ(fm["Flags"], "0x0000002A");

    // Outside the current folder, or the current folder itself: no share.
    EXPECT_FALSE(asMap(InspectorFacts::rows(folder, "/home/projects/src", current, "/home/proj", en)).count("Share of folder"));
    EXPECT_FALSE(asMap(InspectorFacts::rows(current, "/home/proj", current, "/home/proj", en)).count("Share of folder"));
    // The root path already ends in a slash, so a prefix test that appended another would look for
    // "//" and miss "/src".
    EXPECT_TRUE(asMap(InspectorFacts::rows(folder, "/src", entry(1, "/", 4000, 1, 0), "/", en)).count("Share of folder"));
    // A current folder of zero bytes has nothing to divide by, so the row is left out.
    EXPECT_FALSE(asMap(InspectorFacts::rows(folder, "/src", entry(1, "/", 0, 0, 0), "/", en)).count("Share of folder"));

    EntryInfo file = entry(8, "clip.mp4", 4096, 1, 0, EntryKind::file);
    file.allocSize = 4096;
    // Allocated 4096 against raw 8192: this difference brings up the clone row, which disappears
    // further down once the two are equal.
    file.rawAlloc = 8192;
    file.logicalSize = 3000;
    file.nlink = 1;
    // All 32 bits set shows that the value is printed as unsigned, with eight digits.
    file.flags = 0xFFFFFFFFu;
    auto fi = asMap(InspectorFacts::rows(file, "/x/clip.mp4", std::nullopt, "", en));
    EXPECT_EQ(fi["Type"], "File, Media");
    EXPECT_EQ(fi["Logical size"], formatBytes(3000, en) + " (3,000 bytes)");
    EXPECT_EQ(fi["Hard links"], "1");
    EXPECT_EQ(fi["Flags"], "0xFFFFFFFF");
    EXPECT_TRUE(fi.count("Clone sharing"));
    EXPECT_FALSE(fi.count("Files inside"));

    // A repeated hard link: counted once elsewhere, and no clone text.
    EntryInfo link = file;
    // rawAlloc is still 8192 from the copy, so the two sizes differ here as well; for a repeated
    // hard link that difference alone must not bring up the clone row.
    link.allocSize = 0;
    link.nlink = 2;
    link.isHardlinkDup = true;
    auto li = asMap(InspectorFacts::rows(link, "/x/clip2.mp4", std::nullopt, "", en));
    EXPECT_EQ(li["Hard links"], "2 (counted once, shared)");
    EXPECT_FALSE(li.count("Clone sharing"));
    file.rawAlloc = file.allocSize;
    EXPECT_FALSE(asMap(InspectorFacts::rows(file, "/x/clip.mp4", std::nullopt, "", en)).count("Clone sharing"));

    EntryInfo mount = entry(9, "media", 0, 0, 0);
    // The skip reason and the read error fill separate rows, so one entry can show both.
    mount.skipKind = 2;
    mount.err = 13;
    auto mi = asMap(InspectorFacts::rows(mount, "/media", std::nullopt, "", en));
    EXPECT_EQ(mi["Scan"], "Another file system is mounted here. Its bytes are not counted in this scan.");
    EXPECT_EQ(mi["Read error"], QString::fromLocal8Bit(std::strerror(13)));
    mount.skipKind = 1;
    EXPECT_EQ(asMap(InspectorFacts::rows(mount, "/proc", std::nullopt, "", en))["Scan"],
              "Skipped on purpose (virtual or duplicate volume)");

    EntryInfo root = entry(1, "/", 5000, 9, 0);
    // entry() gave it parent 1, but a root has no parent.
    root.parentID.reset();
    EXPECT_EQ(InspectorFacts::title(root), "Computer");
    EXPECT_FALSE(InspectorFacts::offersCleanup(root));
    // Opening is not offered for the folder that is already current. With no current folder the
    // root can be opened, but a file still can't.
    EXPECT_FALSE(InspectorFacts::offersOpen(root, root));
    EXPECT_TRUE(InspectorFacts::offersOpen(root, std::nullopt));
    EXPECT_FALSE(InspectorFacts::offersOpen(file, std::nullopt));
    EXPECT_TRUE(InspectorFacts::offersCleanup(file));
    // The name comes back unescaped, so whatever displays the title has to treat it as plain text.
    EXPECT_EQ(InspectorFacts::title(entry(2, "<img src=x>", 0, 0, 0)), "<img src=x>");
    EXPECT_TRUE(InspectorFacts::pathActionsEnabled("/x"));
    EXPECT_FALSE(InspectorFacts::pathActionsEnabled("clip.mp4"));
}

TEST(InspectorFacts, TypeTexts) {
    struct Case { const char* name; EntryKind kind; bool package; const char* want; };
    // The second part is the entry's category. A plain folder leaves it out, while a file without
    // a special category still says "Other".
    for (const Case& c : {Case{"Docs", EntryKind::directory, false, "Folder"},
                          Case{"Foo.app", EntryKind::directory, true, "Package, Apps & bundles"},
                          Case{"node_modules", EntryKind::directory, false, "Folder, Caches & build output"},
                          Case{"a.zip", EntryKind::file, false, "File, Archives & images"},
                          Case{"README", EntryKind::file, false, "File, Other"},
                          Case{"lib.so", EntryKind::symlink, false, "Symlink, Other"},
                          Case{"fifo", EntryKind::other, false, "Other, Other"}}) {
        EntryInfo e = entry(2, c.name, 0, 0, 0, c.kind);
        e.isPackage = c.package;
        EXPECT_EQ(InspectorFacts::typeText(e), c.want) << c.name;
    }
}

TEST(ClassificationBox, LinesUnderTheBadge) {
    Classification bare;
    bare.tier = SafetyTier::protected_;
    bare.reason = "Outside your home folder.";
    EXPECT_EQ(ClassificationBox::lines(bare), QStringList{"Outside your home folder."}) << "no rule: no rule lines";

    Classification c;
    c.tier = SafetyTier::safe;
    c.reason = "Rebuilt on demand.";
    c.matchedPath = "/home/me/.cache/pip";
    Rule r;
    r.name = "pip cache";
    r.sideEffect = "Next install is slower.";
    // The command is a list of arguments, joined with spaces for display; its title "Purge"
    // appears in none of the lines.
    r.cleanup = CleanupMethod::command({"/usr/bin/pip", "cache", "purge"}, "Purge");
    r.quitApps = {"Firefox", "Chrome"};
    // This copies the rule, so its fields must be filled in before this point.
    c.rule = std::make_shared<const Rule>(r);
    EXPECT_EQ(ClassificationBox::lines(c),
              (QStringList{"Rebuilt on demand.", "Covered by /home/me/.cache/pip", "Next install is slower.",
                           "Cleaned with `/usr/bin/pip cache purge`", "Quit Firefox, Chrome first"}));
}

}  // namespace ExplorerTextsLogicTest

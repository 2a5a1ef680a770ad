/*
 * Exercises SweepSnapshot from its making out of a SuggestionReport, through its JSON file form,
 * to the reduced copies taken from it. Helpers make suggestions with rising ids and put raw bytes
 * on disk, so the reader also meets files that the writer would refuse to produce. The tests of
 * building check which items are chosen, merged and ordered; those of the file form check exact
 * bytes, strict reading, the stated problem and the cost in time and memory. The remaining ones
 * check ages and the dropping of items. The tests share an id counter and a fixed time, and one of
 * them redirects the data folder through the environment while it runs.
 */
#include "analysis/SuggestionReport.h"
#include "sweep/SweepSnapshot.h"
#include "TempDir.h"
#include "TimeLimit.h"
#include "platform/UserFolders.h"
#include "TestRules.h"
#include "util/UtcDate.h"

#include <gtest/gtest.h>

#include <ctime>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <sys/stat.h>

namespace SweepSnapshotTest {

// 64 MiB, or 67108864 bytes. The deeply nested test file is made exactly this long.
constexpr size_t SafeFileLimit = 64u << 20;
// Shared by the whole test program and raised before use, so the first item gets 101. Which ids a
// test gets depends on the tests that ran before it, so expectations take ids from the report
// instead of writing them out.
int64_t nextID = 100;

// Leaves the cleanup as testRule sets it, which build accepts for a slice. A test that wants an
// item left out replaces the cleanup afterwards.
Rule trashRule(const std::string& description) {
    Rule r = testRule("rule", SafetyTier::safe);
    r.description = description;
    return r;
}

// With no path given, the id just taken becomes part of the path, which keeps default paths
// distinct. The classification's reason is derived from the path, so a test can tell from a
// slice's reason which item supplied it.
Suggestion item(uint64_t bytes, SafetyTier tier = SafetyTier::safe, std::optional<Rule> rule = std::nullopt,
                const std::string& path = "") {
    Suggestion s;
    s.entry.id = ++nextID;
    s.path = path.empty() ? "/home/u/.cache/item" + std::to_string(nextID) : path;
    s.bytes = bytes;
    s.classification.tier = tier;
    // Without a rule the pointer stays null, and build then has to take the explanation from the
    // classification's reason.
    if (rule) s.classification.rule = std::make_shared<const Rule>(std::move(*rule));
    s.classification.reason = "reason of " + s.path;
    return s;
}

SuggestionGroup group(const std::string& name, std::vector<Suggestion> items) { return {name, std::move(items)}; }

std::vector<uint64_t> sizes(const SweepSlice& slice) {
    std::vector<uint64_t> out;
    for (const auto& i : slice.items) out.push_back(i.bytes);
    return out;
}

// Reads in binary so that comparisons see the exact bytes. A file that cannot be opened gives an
// empty string, not an error.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Goes around SweepSnapshot::write, which would throw on bad text, so malformed files can be set
// up. Truncating matters because some tests write case after case to the same path, and the rest
// of a longer earlier file would spoil a shorter one.
void writeSnapshotFile(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A whole number of seconds, because the file form drops fractions: a snapshot dated with a
// fraction would not compare equal after being read back.
const double kSnapshotNow = 1765875600;  // 2025-12-16T09:00:00Z

TEST(SweepSnapshot, BuildMergesEverythingPastTheFourthSliceIntoOtherSafeJunk) {
    SuggestionReport report;
    // The sizes are out of order on purpose. Sorted, 600, 500, 400 and 300 keep their own slices,
    // and the last two become one of 200 + 100 = 300 bytes.
    for (uint64_t bytes : {300, 600, 100, 500, 200, 400})
        report.groups.push_back(group("g" + std::to_string(bytes), {item(bytes)}));
    auto snap = SweepSnapshot::build(report, 1734000000.5, true, kSnapshotNow);
    ASSERT_EQ(snap.slices.size(), 5u);
    std::vector<std::string> names;
    for (const auto& s : snap.slices) names.push_back(s.name);
    EXPECT_EQ(names, (std::vector<std::string>{"g600", "g500", "g400", "g300", "Other safe junk"}));
    EXPECT_EQ(snap.slices[4].reason, "Smaller safe groups together");
    EXPECT_EQ(snap.slices[4].bytes, 300u);
    EXPECT_EQ(sizes(snap.slices[4]), (std::vector<uint64_t>{200, 100}));
    EXPECT_EQ(snap.state, SweepSnapshot::State::ready);
    EXPECT_EQ(snap.version, 1);
    EXPECT_EQ(snap.writtenAt, kSnapshotNow);
    EXPECT_EQ(snap.scanID, 1734000000.5);
    EXPECT_TRUE(snap.isCritical);

    // The merged items are sorted across slices; the merged slice stays last even when larger.
    report.groups = {group("a", {item(1000)}), group("b", {item(900)}), group("c", {item(800)}),
                     group("d", {item(100)}), group("e", {item(50), item(10)}), group("f", {item(40)})};
    // Groups e (50 + 10) and f (40) are merged to 100 bytes. Their items must come out as 50, 40,
    // 10; joining the two groups one after the other would give 50, 10, 40.
    snap = SweepSnapshot::build(report, std::nullopt, false, kSnapshotNow);
    ASSERT_EQ(snap.slices.size(), 5u);
    EXPECT_EQ(snap.slices[3].name, "d");
    EXPECT_EQ(snap.slices[4].name, "Other safe junk");
    EXPECT_EQ(sizes(snap.slices[4]), (std::vector<uint64_t>{50, 40, 10}));
    EXPECT_EQ(snap.slices[4].bytes, 100u);

    // By size the order is e 900, c 700, b 600, then a, d and f tied at 10. The first of the tied
    // groups takes the fourth slot and the other two merge to 20, so the sort has to be stable.
    report.groups = {group("a", {item(10)}), group("b", {item(400), item(200)}), group("c", {item(700)}),
                     group("d", {item(10)}), group("e", {item(900)}), group("f", {item(10)})};
    snap = SweepSnapshot::build(report, std::nullopt, false, kSnapshotNow);
    EXPECT_EQ(snap.slices[3].name, "a");  // equal sizes keep the group order
    EXPECT_EQ(snap.slices[4].bytes, 20u);
}

// Left out of the slices are review and protected items, items whose rule cleans up by running a
// command, and paths that are not valid UTF-8. The last could not be written anyway, since
// encoding throws on such text. A group with nothing left gives no slice, however large it was.
TEST(SweepSnapshot, BuildKeepsOnlyWhatASweepWouldTrash) {
    Rule command = trashRule("Builds come back");
    command.cleanup = CleanupMethod::command({"/usr/bin/true"}, "runs a tool");
    SuggestionReport report;
    report.groups = {
        group("five-a", {item(10)}), group("five-b", {item(20)}), group("five-c", {item(30)}),
        group("five-d", {item(40)}),
        group("mixed", {item(5, SafetyTier::review), item(7, SafetyTier::safe, trashRule("Caches refill")),
                        item(9, SafetyTier::safe), item(9, SafetyTier::protected_), item(3, SafetyTier::review)}),
        group("review only", {item(500, SafetyTier::review), item(400, SafetyTier::review)}),
        group("commands", {item(800, SafetyTier::safe, command)}),
        group("not utf-8", {item(900, SafetyTier::safe, std::nullopt, "/home/u/bad\xff name")}),
    };
    auto snap = SweepSnapshot::build(report, std::nullopt, false, kSnapshotNow);
    // Two review items in "mixed" and two in "review only". The protected item is not counted.
    EXPECT_EQ(snap.reviewCount, 4);
    ASSERT_EQ(snap.slices.size(), 5u);  // exactly five: no merge
    for (const auto& s : snap.slices) EXPECT_NE(s.name, SweepSnapshot::otherName);
    // Of the five items in "mixed" the safe 7 and 9 remain, making 16 bytes, which places the
    // slice between five-b with 20 and five-a with 10.
    const SweepSlice& mixed = snap.slices[3];  // 40, 30, 20, then 16
    ASSERT_EQ(mixed.name, "mixed");
    EXPECT_EQ(mixed.bytes, 16u);
    EXPECT_EQ(sizes(mixed), (std::vector<uint64_t>{9, 7}));
    // The largest item has no rule: its classification's reason explains the slice.
    EXPECT_EQ(mixed.reason, "reason of " + mixed.items[0].path);
    // The group also holds a protected item of 9 bytes, so the size alone would not show that the
    // right one was kept; the id does.
    EXPECT_EQ(mixed.items[0].id, report.groups[4].items[2].entry.id);

    // Here the largest item does have a rule, so the rule's description wins over the
    // classification's reason.
    report.groups = {group("ruled", {item(7, SafetyTier::safe, trashRule("Caches refill")), item(3)})};
    EXPECT_EQ(SweepSnapshot::build(report, std::nullopt, false, kSnapshotNow).slices[0].reason, "Caches refill");
}

// Pins the file form byte for byte: keys in alphabetical order, no spaces, slashes escaped,
// control characters escaped, and other characters such as é left as UTF-8. Ids are signed, hence
// the -1.
TEST(SweepSnapshot, EncodesTheSharedFileFormExactly) {
    SweepSnapshot snap;
    snap.writtenAt = 1765875600.75;  // fractions are dropped in the file
    snap.scanID = 1734000000.123456;
    snap.reviewCount = 3;
    snap.slices = {{"Caches", "Apps \"refill\" them", 600,
                    {{42, "/home/u/.cache/a b", 400}, {-1, "/home/u/é\n\t\x01", 200}}}};
    EXPECT_EQ(snap.encoded(),
              R"({"isCritical":false,"reviewCount":3,"scanID":1734000000.123456,"slices":[{"bytes":600,"items":[)"
              R"({"bytes":400,"id":42,"path":"\/home\/u\/.cache\/a b"},{"bytes":200,"id":-1,"path":"\/home\/u\/é\n\t\u0001"}],)"
              R"("name":"Caches","reason":"Apps \"refill\" them"}],"state":"ready","version":1,)"
              R"("writtenAt":"2025-12-16T09:00:00Z"})");

    // An absent scanID leaves its key out altogether instead of writing null.
    auto placeholder = SweepSnapshot::scanning(kSnapshotNow);
    EXPECT_EQ(placeholder.encoded(),
              R"({"isCritical":false,"reviewCount":0,"slices":[],"state":"scanning","version":1,)"
              R"("writtenAt":"2025-12-16T09:00:00Z"})");

    // A whole number is written without a decimal point or exponent.
    snap.scanID = 1734000000;
    EXPECT_NE(snap.encoded().find(R"("scanID":1734000000,)"), std::string::npos);
    // JSON has no way to write NaN, so encoding must throw instead of producing a file that cannot
    // be read.
    snap.scanID = std::nan("");
    EXPECT_THROW(snap.encoded(), std::system_error);
    // Cleared so that the next throw can come from the name alone. The byte 0xC3 starts a two-byte
    // UTF-8 character that is cut short here.
    snap.scanID.reset();
    snap.slices[0].name = "bad\xc3";
    EXPECT_THROW(snap.encoded(), std::system_error);
}

TEST(SweepSnapshot, ScanIDRoundTripsBitExactly) {
    std::mt19937_64 random(8);
    std::uniform_real_distribution<double> epoch(0, 4e9);
    // Besides ordinary times, the values cover a sum with a rounding tail, the smallest positive
    // double, very large and very small magnitudes, a negative and zero. The generator below has a
    // fixed seed, so a failure can be repeated.
    std::vector<double> values = {0.1 + 0.2, 1734000000.1234567, 5e-324, 1e300, 1e16, 0.00001, -3.5, 0};
    for (int i = 0; i < 2000; ++i) values.push_back(epoch(random));
    for (double v : values) {
        SweepSnapshot snap = SweepSnapshot::scanning(kSnapshotNow);
        snap.scanID = v;
        auto back = SweepSnapshot::decoded(snap.encoded());
        ASSERT_TRUE(back && back->scanID);
        // Compares the bits, not the values: == would also accept a zero that came back with the
        // wrong sign.
        ASSERT_EQ(std::memcmp(&*back->scanID, &v, sizeof v), 0) << snap.encoded();
    }
}

TEST(SweepSnapshot, WritesAtomicallyAndReadsBack) {
    TempDir dir;
    const std::string path = dir / "deep/er/sweep.json";
    SuggestionReport report;
    report.groups = {group("Caches", {item(600), item(100)}), group("Logs", {item(50)})};
    auto snap = SweepSnapshot::build(report, std::nullopt, false, kSnapshotNow);
    snap.write(path);  // creates the folders
    auto back = SweepSnapshot::read(path);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, snap);
    EXPECT_FALSE(back->scanID.has_value());
    EXPECT_EQ(readFile(path).find("scanID"), std::string::npos);

    // A failed write leaves the old file as it was and no temporary file behind.
    const std::string before = readFile(path);
    SweepSnapshot broken = snap;
    // This byte cannot occur in UTF-8, so encoding throws and the file already in place must stay
    // untouched.
    broken.slices[0].reason = "\xff";
    EXPECT_THROW(broken.write(path), std::system_error);
    EXPECT_EQ(readFile(path), before);
    const std::string folderTarget = dir.mkdir("a-folder");
    EXPECT_THROW(snap.write(folderTarget), std::system_error);  // rename onto a folder fails
    // Searching backwards from position 0 matches at the very start of a name or not at all. The
    // folder "a-folder" itself therefore passes, while a leftover whose name begins with
    // ".a-folder" is caught.
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(e.path().filename().string().rfind(".a-folder", 0), std::string::npos) << e.path();
    // The parent of the target is a regular file, so the folder for the snapshot cannot be
    // created.
    EXPECT_THROW(snap.write(dir.write("file", 1) + "/sweep.json"), std::system_error);  // folder is a file

    // The standard location is the data folder's, created private.
    EXPECT_EQ(SweepSnapshot::standardURL(), UserFolders::dataFolder() + "/sweep.json");
}

TEST(SweepSnapshot, ReadIsStrict) {
    TempDir dir;
    const std::string good =
        R"({"isCritical":true,"reviewCount":2,"scanID":17,"slices":[{"bytes":5,"items":[{"bytes":5,"id":9,"path":"\/x"}],"name":"n","reason":"r"}],"state":"ready","version":1,"writtenAt":"2025-12-16T09:00:00Z"})";
    // Edits a copy of the good file at the first match. The check on the position catches a
    // pattern that no longer occurs after the good text has been changed; such a case would
    // otherwise not test what its name says.
    auto replace = [&](const std::string& from, const std::string& to) {
        std::string s = good;
        auto at = s.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return s.replace(at, from.size(), to);
    };
    struct Case {
        std::string name, bytes;
        bool readable;
    };
    // Unknown keys are skipped, scanID may be missing or null, and a version below the current one
    // is accepted. Other missing members, values of the wrong type and newer versions make the
    // whole file unreadable. The negative size is matched together with the id after it, so the
    // item's bytes change and not the slice's. The oversized id is 2^63, one more than a signed
    // 64-bit integer holds. Dates must be whole seconds ending in Z.
    const std::vector<Case> cases = {
        {"good", good, true},
        {"unknown keys", replace(R"("version":1)", R"("version":1,"extra":[1,2])"), true},
        {"no scanID", replace(R"("scanID":17,)", ""), true},
        {"null scanID", replace(R"("scanID":17)", R"("scanID":null)"), true},
        {"version 0", replace(R"("version":1)", R"("version":0)"), true},
        {"version 2", replace(R"("version":1)", R"("version":2)"), false},
        {"version 99", replace(R"("version":1)", R"("version":99)"), false},
        {"no isCritical", replace(R"("isCritical":true,)", ""), false},
        {"no reviewCount", replace(R"("reviewCount":2,)", ""), false},
        {"no slices", replace(R"("slices":[{"bytes":5,"items":[{"bytes":5,"id":9,"path":"\/x"}],"name":"n","reason":"r"}],)", ""), false},
        {"no state", replace(R"("state":"ready",)", ""), false},
        {"no version", replace(R"(,"version":1)", ""), false},
        {"no writtenAt", replace(R"(,"writtenAt":"2025-12-16T09:00:00Z")", ""), false},
        {"no item id", replace(R"("id":9,)", ""), false},
        {"no slice reason", replace(R"(,"reason":"r")", ""), false},
        {"state other", replace(R"("ready")", R"("Ready")"), false},
        {"state number", replace(R"("ready")", "1"), false},
        {"critical as number", replace(R"("isCritical":true)", R"("isCritical":1)"), false},
        {"scanID as text", replace(R"("scanID":17)", R"("scanID":"17")"), false},
        {"reviewCount fraction", replace(R"("reviewCount":2)", R"("reviewCount":2.5)"), false},
        {"negative bytes", replace(R"("bytes":5,"id")", R"("bytes":-5,"id")"), false},
        {"id past 64 bits", replace(R"("id":9)", R"("id":9223372036854775808)"), false},
        {"path as number", replace(R"("path":"\/x")", R"("path":7)"), false},
        {"slices as object", replace(R"("slices":[)", R"("slices":{"a":)"), false},
        {"fractional date", replace("09:00:00Z", "09:00:00.000Z"), false},
        {"offset date", replace("09:00:00Z", "09:00:00+00:00"), false},
        {"date without zone", replace("09:00:00Z", "09:00:00"), false},
        {"not json", "{", false},
        {"empty", "", false},
        {"array", "[]", false},
    };
    for (const auto& c : cases) {
        const std::string path = dir / (c.name + ".json");
        writeSnapshotFile(path, c.bytes);
        EXPECT_EQ(SweepSnapshot::read(path).has_value(), c.readable) << c.name;
    }
    // Uses the file that the loop above left behind for the case named "good".
    auto snap = SweepSnapshot::read(dir / "good.json");
    ASSERT_TRUE(snap.has_value());
    EXPECT_EQ(snap->slices[0].items[0].path, "/x");
    EXPECT_EQ(snap->scanID, 17.0);
    EXPECT_EQ(snap->writtenAt, *UtcDate::parse("2025-12-16T09:00:00Z"));
    EXPECT_FALSE(SweepSnapshot::read(dir / "missing.json").has_value());
    EXPECT_FALSE(SweepSnapshot::read(dir.path()).has_value());  // a folder

    // More slices than a snapshot is built with are read as they are.
    std::string many = R"({"isCritical":false,"reviewCount":0,"slices":[)";
    for (int i = 0; i < 7; ++i) many += std::string(i ? "," : "") + R"({"bytes":1,"items":[],"name":"s","reason":"r"})";
    many += R"(],"state":"ready","version":1,"writtenAt":"2025-12-16T09:00:00Z"})";
    writeSnapshotFile(dir / "many.json", many);
    EXPECT_EQ(SweepSnapshot::read(dir / "many.json")->slices.size(), 7u);
}

// A damaged file says why, and hostile bytes cost one pass, not a parse of millions of nested values.
TEST(SweepSnapshot, AnUnreadableFileSaysWhyAtOnce) {
    TempDir dir;
    const std::string nested = dir / "nested.json";
    // Opening brackets without end are the worst shape for a parser that recurses or builds a
    // value for each level. The expected problem is bad JSON, so the bytes do get looked at.
    writeSnapshotFile(nested, std::string(SafeFileLimit, '['));
    // CPU time of this thread, not the clock on the wall: a loaded machine must not fail it.
    const auto cpuSeconds = [] {
        // This clock counts the calling thread alone. Reading work moved to another thread would
        // escape the limit below.
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
    };
    // Taken after the file is written, so preparing it does not count towards the three seconds.
    const double started = cpuSeconds();
    std::string problem;
    EXPECT_FALSE(SweepSnapshot::read(nested, problem).has_value());
    EXPECT_LT(cpuSeconds() - started, 3.0);
    EXPECT_EQ(problem, "it is not valid JSON");

    // Broken JSON and valid JSON of the wrong shape give different messages, and a newer version
    // has its own.
    struct Case {
        const char* name;
        std::string bytes;
        std::string problem;
    } cases[] = {
        {"truncated", "{\"isCritical\":tr", "it is not valid JSON"},
        {"an array", "[[1],[2]]", "it does not hold a list of safe cleanups"},
        {"newer", R"({"isCritical":false,"reviewCount":0,"slices":[],"state":"ready","version":2,"writtenAt":"2025-12-16T09:00:00Z"})",
         "it was written by a newer version of Tindlewick"},
        {"good", R"({"isCritical":false,"reviewCount":0,"slices":[],"state":"ready","version":1,"writtenAt":"2025-12-16T09:00:00Z"})", ""},
    };
    // The same string is passed in for each case. "good" comes straight after a case that fills
    // it, so expecting it empty shows that a successful read clears an earlier message.
    for (const Case& c : cases) {
        writeSnapshotFile(dir / "case.json", c.bytes);
        SweepSnapshot::read(dir / "case.json", problem);
        EXPECT_EQ(problem, c.problem) << c.name;
    }
    SweepSnapshot::read(dir / "missing.json", problem);
    EXPECT_EQ(problem, "") << "no file is no problem";
    SweepSnapshot::read(dir.path(), problem);
    EXPECT_NE(problem.find("is not a regular file"), std::string::npos) << problem;
}

// Points XDG_DATA_HOME at a fresh folder for as long as it lives, so a test finds no data folder that an
// earlier one made.
class FreshDataHome {
public:
    // The old value is copied before setenv, which may invalidate the pointer from getenv. An
    // unset variable is stored as empty, since a string cannot be made from a null pointer.
    FreshDataHome() : saved_(std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "") {
        ::setenv("XDG_DATA_HOME", dir_.mkdir("data").c_str(), 1);
    }
    // An empty saved value leads to unsetting, so a variable that was set but empty ends up unset.
    // This body runs before dir_ is destroyed, so the variable stops naming the folder first.
    ~FreshDataHome() {
        if (saved_.empty()) ::unsetenv("XDG_DATA_HOME");
        else ::setenv("XDG_DATA_HOME", saved_.c_str(), 1);
    }
    // A copy would restore the variable when it ends, while the first object still relies on it.
    FreshDataHome(const FreshDataHome&) = delete;
    FreshDataHome& operator=(const FreshDataHome&) = delete;

private:
    TempDir dir_;
    std::string saved_;
};

// The reader falls back to the legacy folder when it is asked for the standard path and nothing is
// there. The legacy file is a scanning placeholder and the later one is ready, so the state shows
// which of the two was read.
TEST(SweepSnapshot, FormerProductsFileIsReadOnlyForTheStandardLocation) {
    FreshDataHome home;  // the data folder is made by the write below, with its own mode
    const std::string standard = SweepSnapshot::standardURL();
    const std::string legacy = UserFolders::legacyDataFolder() + "/sweep.json";
    std::filesystem::remove(standard);
    SweepSnapshot::scanning(kSnapshotNow).write(legacy);
    auto fromLegacy = SweepSnapshot::read(standard);
    ASSERT_TRUE(fromLegacy.has_value());
    EXPECT_EQ(fromLegacy->state, SweepSnapshot::State::scanning);

    TempDir dir;
    EXPECT_FALSE(SweepSnapshot::read(dir / "sweep.json").has_value());  // elsewhere: no fallback

    // An empty report still builds a ready snapshot, one without slices.
    SweepSnapshot ready = SweepSnapshot::build({}, 5.0, false, kSnapshotNow);
    ready.write(standard);
    EXPECT_EQ(SweepSnapshot::read(standard), ready);  // the standard file wins once it exists
    struct stat st;
    ASSERT_EQ(::stat(UserFolders::dataFolder().c_str(), &st), 0);
    // The mask drops the file type bits. What remains must be access for the owner and nobody
    // else.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    std::filesystem::remove(standard);
    std::filesystem::remove(legacy);
}

TEST(SweepSnapshot, Usability) {
    using U = SweepSnapshot::Usability;
    const double t = kSnapshotNow;
    auto placeholder = SweepSnapshot::scanning(t);
    auto ready = SweepSnapshot::build({}, 1.0, false, t);
    const double day = 86400;
    // A placeholder counts as scanning up to and including two hours, 7200 seconds, and is
    // worthless one second later. A ready snapshot is plainly ready for less than eight days; from
    // then on its age is given in whole days, rounded down, so 30.9 gives 30. A date in the future
    // counts as fresh in both states. The pointers refer to the two snapshots above.
    const std::vector<std::tuple<const SweepSnapshot*, double, U>> cases = {
        {&placeholder, t + 7200, U::scanning()},
        {&placeholder, t + 7201, U::none()},
        {&placeholder, t - 50000, U::scanning()},  // dated in the future
        {&ready, t, U::ready()},
        {&ready, t + 8 * day - 1, U::ready()},
        {&ready, t + 8 * day, U::ready(8)},
        {&ready, t + 30.9 * day, U::ready(30)},
        {&ready, t - 40 * day, U::ready()},  // negative ages
    };
    for (const auto& [snap, now, expected] : cases) {
        U got = snap->usable(now);
        EXPECT_EQ(got, expected) << (now - t);
    }
}

TEST(SweepSnapshot, RemovingItems) {
    SweepSnapshot snap = SweepSnapshot::scanning(kSnapshotNow);
    snap.state = SweepSnapshot::State::ready;
    snap.scanID = 9;
    snap.reviewCount = 4;
    snap.isCritical = true;
    snap.slices = {{"a", "ra", 30, {{1, "/1", 10}, {2, "/2", 20}}}, {"b", "rb", 5, {{3, "/3", 5}}},
                   {"c", "rc", 7, {{4, "/4", 7}}}};
    // Ids that are not in the snapshot change nothing, so the copy equals the original.
    EXPECT_EQ(snap.removing({99, 100}), snap);
    // Removing item 2 cuts slice a from 30 to 10 bytes. Item 3 was all that b held, so b goes and
    // c moves up to second place. The review count and the dates stay as they were, because they
    // describe the scan and not the remaining items.
    auto reduced = snap.removing({2, 3});
    ASSERT_EQ(reduced.slices.size(), 2u);
    EXPECT_EQ(reduced.slices[0], (SweepSlice{"a", "ra", 10, {{1, "/1", 10}}}));
    EXPECT_EQ(reduced.slices[1].name, "c");
    EXPECT_EQ(reduced.writtenAt, snap.writtenAt);
    EXPECT_EQ(reduced.scanID, snap.scanID);
    EXPECT_EQ(reduced.reviewCount, 4);
    EXPECT_TRUE(reduced.isCritical);
    EXPECT_TRUE(snap.removing({1, 2, 3, 4}).slices.empty());
}

// Junk of the file size limit, however it is shaped, is read in memory of the order of the file: what is
// not part of a snapshot is never kept, and a value of the wrong kind is refused as it starts.
TEST(SweepSnapshot, JunkOfTheSizeLimitIsReadInLittleMemory) {
    TempDir dir;
    const std::string path = dir / "sweep.json";
    // At two bytes per "0," this gives about 4.2 million numbers. Keeping each as a value of just
    // 16 bytes would take 64 MiB, well over the 40 MiB allowed below, so a reader that builds the
    // whole tree fails.
    const size_t size = 8u << 20;
    std::string zeros;
    zeros.reserve(size + 2);
    while (zeros.size() < size) zeros += "0,";
    zeros += "0";
    const std::string head = R"({"isCritical":false,"reviewCount":0,"slices":[)";
    const std::string tail = R"(],"state":"ready","version":1,"writtenAt":"2025-12-16T09:00:00Z"})";
    const std::string slice = R"({"bytes":1,"name":"n","reason":"r","items":[)";
    const std::string item = R"({"bytes":1,"id":1,"path":"/a"})";
    const std::string foreign = "it does not hold a list of safe cleanups";
    struct Case {
        const char* what;
        std::string bytes;
        std::string problem;
    };
    // The pieces are cut to keep the surrounding JSON valid. For the state case, head loses its
    // opening brace and tail is cut to its closing bracket, so "state" occurs once and comes
    // first. For the unknown member, tail loses its first two characters because the slices were
    // already closed.
    const Case cases[] = {
        {"numbers for slices", head + zeros + tail, foreign},
        {"numbers for items", head + slice + zeros + "]}" + tail, foreign},
        {"a list for a path", head + slice + R"({"bytes":1,"id":1,"path":[)" + zeros + "]}]}" + tail, foreign},
        {"a list for the state", R"({"state":[)" + zeros + "]," + head.substr(1) + tail.substr(0, tail.find(",\"state\"")) +
             R"(,"version":1,"writtenAt":"2025-12-16T09:00:00Z"})", foreign},
        {"an unknown member", head + slice + item + "]}" + R"(],"later":[)" + zeros + "]," + tail.substr(2), ""},
        {"an unknown member of an item", head + slice + R"({"bytes":1,"id":1,"path":"/a","later":[)" + zeros + "]}]}" + tail, ""},
        {"not valid JSON after the junk", head + zeros + tail + "x", "it is not valid JSON"},
    };
    // The last case has a wrong kind of value early and a stray character at the very end. Bad
    // JSON is the expected answer, so the reader must go on checking syntax to the end after it
    // has refused the content.
    for (const Case& c : cases) {
        writeSnapshotFile(path, c.bytes);
        const ChildOutcome outcome = runWithin(std::chrono::seconds(60), [&] {
            const long long before = residentBytes();
            std::string problem;
            const auto snapshot = SweepSnapshot::read(path, problem);
            if (problem != c.problem || snapshot.has_value() != c.problem.empty()) return 1;
            // Skipping the unknown member must not disturb its neighbours: the one real slice and
            // its one item are still there.
            if (snapshot && (snapshot->slices.size() != 1 || snapshot->slices[0].items.size() != 1)) return 1;
            // VmHWM is the peak resident size on Linux, so memory that the read has already given
            // back still counts.
            return residentBytes("VmHWM:") - before < static_cast<long long>(size) + (32ll << 20) ? 0 : 2;
        });
        EXPECT_TRUE(outcome.finished && outcome.status == 0)
            << c.what << ": " << outcome.describe() << " (1: wrong answer, 2: memory grew by 32 MiB more than the file)";
    }
}

// What another program took away since the scan (`pip cache purge`, say) is not offered: its slice goes
// when nothing of it is left, and what is left is recounted. A link whose target went still counts.
TEST(SweepSnapshot, WithoutGoneDropsWhatIsNoLongerOnDisk) {
    TempDir dir;
    const std::string kept = dir.write("cache/kept", 10);
    const std::string link = dir / "cache/link";
    // The link points at nothing from the start. A check for existence that follows links would
    // call it gone, so the link itself has to be examined. Its folder exists because the kept file
    // was written first.
    std::filesystem::create_symlink(dir / "nowhere", link);
    SweepSnapshot s;
    s.state = SweepSnapshot::State::ready;
    s.slices = {SweepSlice{"pip cache", "Downloaded packages.", 300,
                           {SweepItem{1, dir / "pip/http", 200}, SweepItem{2, dir / "pip/wheels", 100}}},
                SweepSlice{"Caches", "Apps rebuild them.", 70,
                           {SweepItem{3, kept, 40}, SweepItem{4, dir / "cache/gone", 20}, SweepItem{5, link, 10}}}};
    // Neither pip path exists, so that slice goes as a whole. "Caches" loses its 20 and is
    // recounted from the recorded sizes, 40 + 10 = 50, not from what the files measure on disk.
    const SweepSnapshot shown = s.withoutGone();
    ASSERT_EQ(shown.slices.size(), 1u);
    EXPECT_EQ(shown.slices[0].name, "Caches");
    EXPECT_EQ(shown.slices[0].bytes, 50u);
    ASSERT_EQ(shown.slices[0].items.size(), 2u);
    EXPECT_EQ(shown.slices[0].items[1].id, 5);
    EXPECT_EQ(s.removing({}).withoutGone().slices.size(), 1u);
}

// A folder another program emptied in place (`pip cache purge` keeps ~/.cache/pip) offers nothing: its
// item goes as one gone would. A folder holding anything, even a single empty folder, stays.
TEST(SweepSnapshot, WithoutGoneDropsAFolderEmptiedInPlace) {
    TempDir dir;
    std::filesystem::create_directories(dir / "pip");
    // The npm folder holds nothing but another empty folder, which is enough to keep it.
    std::filesystem::create_directories(dir / "npm/_cacache");
    const std::string file = dir.write("yarn/blob", 10);
    SweepSnapshot s;
    s.state = SweepSnapshot::State::ready;
    s.slices = {SweepSlice{"Caches", "Rebuilt.", 600,
                           {SweepItem{1, dir / "pip", 300}, SweepItem{2, dir / "npm", 200}, SweepItem{3, file, 100}}}};
    const SweepSnapshot shown = s.withoutGone();
    ASSERT_EQ(shown.slices.size(), 1u);
    // The 200 and 100 that stay add up to the same 300 as the dropped pip item, so the ids below
    // are needed to show which items survived.
    EXPECT_EQ(shown.slices[0].bytes, 300u);
    ASSERT_EQ(shown.slices[0].items.size(), 2u);
    EXPECT_EQ(shown.slices[0].items[0].id, 2);
}

// The refusals a sweep met are written, read back and carried by a reduced copy; a file without them reads
// as before, and one whose list holds anything but whole numbers is not a snapshot.
TEST(SweepSnapshot, RefusedIdsRoundTrip) {
    SweepSnapshot s;
    s.state = SweepSnapshot::State::ready;
    s.writtenAt = 1765432200;
    s.slices = {SweepSlice{"Caches", "Rebuilt.", 30, {SweepItem{1, "/h/a", 10}, SweepItem{2, "/h/b", 20}}}};
    EXPECT_EQ(s.encoded().find("refused"), std::string::npos);
    // Refusing an id does two things: it records the id and takes the item out of its slice,
    // leaving 10 of the 30 bytes.
    const SweepSnapshot reduced = s.refusing({2});
    EXPECT_EQ(reduced.refused, (std::set<int64_t>{2}));
    ASSERT_EQ(reduced.slices.size(), 1u);
    EXPECT_EQ(reduced.slices[0].bytes, 10u);
    const std::string bytes = reduced.encoded();
    // The list takes its alphabetical place between isCritical and reviewCount. While it is empty
    // the key is left out, as checked above.
    EXPECT_NE(bytes.find("\"isCritical\":false,\"refused\":[2],\"reviewCount\""), std::string::npos) << bytes;
    EXPECT_EQ(SweepSnapshot::decoded(bytes), reduced);
    std::string junk = bytes;
    // Items are objects, so "[2]" can match nothing but the refused list. As text the 2 must make
    // the whole file unreadable, not just be skipped.
    junk.replace(junk.find("[2]"), 3, "[\"2\"]");
    EXPECT_FALSE(SweepSnapshot::decoded(junk));
}

}  // namespace SweepSnapshotTest

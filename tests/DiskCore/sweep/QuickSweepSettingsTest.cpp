/*
 * Tests the typed key-value store kept in SQLite files, the quick sweep settings layered on it,
 * and the key combination stored there as JSON. A setting goes through QuickSweepSettings to a key
 * in the PreferencesStore, and tests often read or write that key directly to see the stored type
 * or to plant a bad value. Two stores opened on the same file stand for two programs, so a read
 * must return what the other connection last wrote.
 */
#include "sweep/HotKeyCombo.h"
#include "platform/PreferencesStore.h"
#include "sweep/QuickSweepSettings.h"
#include "TempDir.h"
#include "TimeLimit.h"
#include "platform/UserFolders.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

namespace QuickSweepSettingsTest {

PreferencesStore::Data bytes(const std::string& s) { return PreferencesStore::Data(s.begin(), s.end()); }

// Each test gets its own suite file, so tests do not see each other's values.
std::shared_ptr<PreferencesStore> freshSuite(const TempDir& dir, const std::string& name = "suite") {
    // Calling this twice with the same folder and name gives two separate connections to one file,
    // which the tests with a reader and a writer use.
    return std::make_shared<PreferencesStore>(name, dir / (name + ".sqlite"));
}

TEST(PreferencesStore, KeepsEachValueWithItsType) {
    TempDir dir;
    auto store = freshSuite(dir);
    EXPECT_FALSE(store->contains("k"));
    EXPECT_FALSE(store->value("k").has_value());

    // The length passed to std::string keeps the zero byte and the text after it, which a plain
    // literal would cut off. Empty text and empty data are both listed because they must not turn
    // into each other or into an absent value.
    const std::vector<PreferencesStore::Value> values = {
        true, false, int64_t{-7}, int64_t{INT64_MAX}, 2.5, std::string("text with \0 inside", 17), std::string(),
        bytes("{\"a\":1}"), PreferencesStore::Data{}, PreferencesStore::Data{0, 255, 0},
    };
    for (const auto& v : values) {
        // The same key is written again with another type each time, so a write has to replace the
        // type along with the value. Comparing variants compares the held type too: an integer 1
        // would not equal true.
        ASSERT_TRUE(store->set("k", v));
        auto back = store->value("k");
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, v) << "variant index " << v.index();
        EXPECT_TRUE(store->contains("k"));
    }
    // Typed reads see only their own type; the Boolean reading is false for anything but a Boolean.
    store->setInteger("n", 1);
    EXPECT_FALSE(store->boolValue("n").has_value());
    EXPECT_FALSE(store->boolean("n"));
    EXPECT_EQ(store->integer("n"), 1);
    store->setString("t", "true");
    EXPECT_FALSE(store->boolean("t"));
    store->setBool("b", true);
    EXPECT_TRUE(store->boolean("b"));
    EXPECT_FALSE(store->boolean("absent"));

    EXPECT_TRUE(store->remove("k"));
    EXPECT_FALSE(store->contains("k"));
    // Removing a key that is not there counts as success, so callers need not check first.
    EXPECT_TRUE(store->remove("never-there"));
}

TEST(PreferencesStore, ReadsAlwaysGoToTheFile) {
    TempDir dir;
    auto writer = freshSuite(dir);
    auto reader = freshSuite(dir);  // a second connection, as the other program would have
    EXPECT_FALSE(reader->contains("x"));
    writer->setBool("x", true);
    EXPECT_EQ(reader->boolValue("x"), true);
    writer->setBool("x", false);
    EXPECT_EQ(reader->boolValue("x"), false);
    writer->remove("x");
    EXPECT_FALSE(reader->contains("x"));
}

TEST(PreferencesStore, OpensSuitesUnderTheConfigFolder) {
    PreferencesStore store("com.tindlewick.test-open");
    EXPECT_EQ(store.filePath(), UserFolders::configHome() + "/tindlewick/com.tindlewick.test-open.sqlite");
    struct stat st;
    ASSERT_EQ(::stat((UserFolders::configHome() + "/tindlewick").c_str(), &st), 0);
    // The folder is open to its owner only; group and others get no access.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    store.setBool("a", true);
    // A second store on the same suite, opened while the first is still open, sees its value.
    EXPECT_EQ(PreferencesStore("com.tindlewick.test-open").boolValue("a"), true);

    auto shared = QuickSweepSettings::openSharedSuite();
    EXPECT_EQ(shared->filePath(), UserFolders::configHome() + "/tindlewick/com.tindlewick.shared.sqlite");
    EXPECT_EQ(shared->suite(), QuickSweepSettings::suiteName);
}

TEST(PreferencesStore, OpeningFailuresNameTheSuite) {
    TempDir dir;
    // The temporary stream is closed at the end of this statement, so the contents are on file
    // before a store tries to open it.
    std::ofstream(dir / "garbage.sqlite") << std::string(4096, 'x');
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"bad-file", dir / "garbage.sqlite"},           // not a database
        {"in-a-file", dir / "garbage.sqlite/x.sqlite"},  // parent is a file
    };
    for (const auto& [suite, path] : cases) {
        // SQLite notices a bad header only when it first reads the file, so the constructor has to
        // do more than open it for this to throw here and not at a later read.
        try {
            PreferencesStore store(suite, path);
            ADD_FAILURE() << suite << " opened";
        } catch (const PreferencesStore::OpenError& e) {
            EXPECT_EQ(e.suite(), suite);
            EXPECT_NE(std::string(e.what()).find("\"" + suite + "\""), std::string::npos) << e.what();
        }
    }
    // The suite name becomes a file name, so empty names, dots and names with a slash are refused.
    // The braces matter: PreferencesStore(name) as a statement would declare a variable called
    // name.
    for (std::string name : {"", ".", "..", "a/b", "../escape"})
        EXPECT_THROW(PreferencesStore{name}, PreferencesStore::OpenError) << name;
}

TEST(QuickSweepSettings, FreshAccountDefaults) {
    TempDir dir;
    QuickSweepSettings settings(freshSuite(dir));
    EXPECT_TRUE(settings.enabled());
    EXPECT_TRUE(settings.calm());
    EXPECT_EQ(settings.combo(), HotKeyCombo::defaultCombo);
    EXPECT_EQ(settings.combo().display(), "Ctrl+Alt+D");
    EXPECT_FALSE(settings.shortcutUnavailable());
    // Three states: yes, no, and not yet known, which is what a fresh account has.
    EXPECT_FALSE(settings.helperHasFullDiskAccess().has_value());
    EXPECT_FALSE(settings.needsRescan());
    EXPECT_EQ(QuickSweepSettings::suiteName, "com.tindlewick.shared");
}

TEST(QuickSweepSettings, ValuesOfTheWrongTypeCountAsAbsent) {
    TempDir dir;
    auto store = freshSuite(dir);
    QuickSweepSettings settings(store);
    for (const char* key : {"quickSweep.enabled", "quickSweep.calm", "quickSweep.shortcutUnavailable",
                            "quickSweep.helperHasFullDiskAccess", "quickSweep.needsRescan"})
        store->setString(key, "true");
    EXPECT_TRUE(settings.enabled());
    EXPECT_TRUE(settings.calm());
    EXPECT_FALSE(settings.shortcutUnavailable());
    EXPECT_FALSE(settings.helperHasFullDiskAccess().has_value());
    EXPECT_FALSE(settings.needsRescan());
    // enabled defaults to true, which the text "true" above could also have given. An integer 0
    // taken as a Boolean would give false, so this shows that the type decides.
    store->setInteger("quickSweep.enabled", 0);
    EXPECT_TRUE(settings.enabled());
}

TEST(QuickSweepSettings, WritesAreStoredBooleans) {
    TempDir dir;
    auto store = freshSuite(dir);
    QuickSweepSettings settings(store);
    settings.setEnabled(false);
    settings.setCalm(false);
    settings.setShortcutUnavailable(true);
    settings.setNeedsRescan(true);
    // Read from the store itself, to prove that a real Boolean was written and not a number or
    // text.
    EXPECT_EQ(store->boolValue("quickSweep.enabled"), false);
    EXPECT_FALSE(settings.enabled());
    EXPECT_FALSE(settings.calm());
    EXPECT_TRUE(settings.shortcutUnavailable());
    EXPECT_TRUE(settings.needsRescan());

    settings.setHelperHasFullDiskAccess(false);
    EXPECT_EQ(settings.helperHasFullDiskAccess(), false);
    settings.setHelperHasFullDiskAccess(true);
    EXPECT_EQ(settings.helperHasFullDiskAccess(), true);
    // Unknown is stored by removing the key, not by writing some third value.
    settings.setHelperHasFullDiskAccess(std::nullopt);
    EXPECT_FALSE(settings.helperHasFullDiskAccess().has_value());
    EXPECT_FALSE(store->contains("quickSweep.helperHasFullDiskAccess"));
}

TEST(QuickSweepSettings, ComboIsStoredAsJsonData) {
    TempDir dir;
    auto store = freshSuite(dir);
    QuickSweepSettings settings(store);
    settings.setCombo(HotKeyCombo::defaultCombo);
    // 6144 is 0x1800, that is 0x1000 for Ctrl plus 0x0800 for Alt; key code 2 is D.
    EXPECT_EQ(store->data("quickSweep.combo"), bytes(R"({"keyCode":2,"modifiers":6144})"));

    // Undecodable data reads as the default and stays as stored.
    for (const std::string& stored : {std::string(R"({"keyCode":49})"), std::string(R"({"keyCode":-1,"modifiers":0})"),
                                      std::string(R"({"keyCode":4294967296,"modifiers":0})"),
                                      std::string(R"({"keyCode":"49","modifiers":0})"), std::string("not json"),
                                      std::string()}) {
        // The cases fail in different ways: a missing field, a negative number, 2^32 (one more
        // than 32 bits hold), a number given as text, something that is not JSON, and no bytes at
        // all.
        store->setData("quickSweep.combo", bytes(stored));
        EXPECT_EQ(settings.combo(), HotKeyCombo::defaultCombo) << stored;
        // Reading must not write the default back, or the stored bytes would be lost.
        EXPECT_EQ(store->data("quickSweep.combo"), bytes(stored));
    }
    // Text instead of data is not a combo either.
    store->setString("quickSweep.combo", R"({"keyCode":49,"modifiers":256})");
    EXPECT_EQ(settings.combo(), HotKeyCombo::defaultCombo);
    // Other keys are ignored, order does not matter.
    store->setData("quickSweep.combo", bytes(R"({"extra":true,"modifiers":4352,"keyCode":49})"));
    // 4352 is 0x1100, which displays as Ctrl+Super.
    EXPECT_EQ(settings.combo(), (HotKeyCombo{49, 0x1100}));
}

TEST(QuickSweepSettings, AComboWrittenThroughOneConnectionIsReadThroughAnother) {
    TempDir dir;
    QuickSweepSettings writer(freshSuite(dir));
    QuickSweepSettings reader(freshSuite(dir));
    writer.setCombo({49, 0x1100});
    EXPECT_EQ(reader.combo(), (HotKeyCombo{49, 0x1100}));
    writer.setEnabled(false);
    EXPECT_FALSE(reader.enabled());
}

TEST(HotKeyCombo, DisplayText) {
    const std::vector<std::tuple<uint32_t, uint32_t, std::string>> cases = {
        {49, 0x1100, "Ctrl+Super+Space"}, {122, 0, "Key 122"}, {0, 0x1a00, "Ctrl+Alt+Shift+A"},
        {2, 0x1800, "Ctrl+Alt+D"},        {29, 0x0300, "Shift+Super+0"},  {25, 0, "9"},
        {6, 0x1b00 | 0x0001, "Ctrl+Alt+Shift+Super+Z"},
    };
    // The names come in the fixed order Ctrl, Alt, Shift, Super, whatever the number. A code
    // without a name shows as "Key 122", and modifier bits outside those four, such as 0x0001, are
    // left out of the text.
    for (const auto& [key, mods, text] : cases) EXPECT_EQ((HotKeyCombo{key, mods}.display()), text);
    EXPECT_EQ(HotKeyCombo::keyNames().size(), 37u);
    EXPECT_EQ(HotKeyCombo::keyName(31), "O");
    EXPECT_FALSE(HotKeyCombo::keyName(36).has_value());
}

TEST(HotKeyCombo, StoredJsonNestedTooDeepIsNoComboAndCostsLittle) {
    // Shallow nesting in a field that is not used is accepted, so the refusal below comes from the
    // depth alone.
    EXPECT_EQ(HotKeyCombo::fromJson(R"({"keyCode":49,"modifiers":4352,"later":[[[]]]})"), (HotKeyCombo{49, 4352}));
    // About 8.4 million open brackets. A parser that calls itself for each one would run out of
    // stack, and one that builds a node for each would use many times the size of the text.
    const std::string deep = R"({"keyCode":49,"modifiers":4352,"later":)" + std::string(8u << 20, '[');
    // The parse runs under a time limit and reports through its status, so a hang or a crash
    // becomes a failed check here.
    const ChildOutcome outcome = runWithin(std::chrono::seconds(60), [&] {
        const long long before = residentBytes();
        if (HotKeyCombo::fromJson(deep)) return 1;
        // VmHWM is the peak resident size, so memory that was freed again before this line still
        // counts. The limit of 40 MiB allows five bytes for each byte of input.
        return residentBytes("VmHWM:") - before < (40ll << 20) ? 0 : 2;
    });
    EXPECT_TRUE(outcome.finished && outcome.status == 0)
        << outcome.describe() << " (1: read as a combo, 2: memory grew by 40 MiB or more)";
}
}  // namespace QuickSweepSettingsTest

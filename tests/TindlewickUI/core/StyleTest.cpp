#include "core/Ink.h"
#include "core/InkRef.h"
#include "core/Style.h"

#include "platform/PreferencesStore.h"
#include "sweep/QuickSweepSettings.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>

namespace StyleTest {

// Fresh shared and own suites for one test (new files in the private test home); restores the real names
// and forgets the switch afterwards.
class CalmSuites : public ::testing::Test {
protected:
    void SetUp() override {
        static std::atomic<int> counter{0};
        const std::string n = std::to_string(counter++);
        shared = std::make_unique<PreferencesStore>("test.shared." + n);
        own = std::make_unique<PreferencesStore>("test.own." + n);
        Style::setSuites(shared->suite(), own->suite());
        Style::resetForTesting();
    }
    void TearDown() override {
        Style::setSuites(QuickSweepSettings::suiteName, "");
        Style::resetForTesting();
    }
    std::unique_ptr<PreferencesStore> shared;
    std::unique_ptr<PreferencesStore> own;
};

TEST_F(CalmSuites, FreshAccountStartsCalmAndStoresNothing) {
    EXPECT_TRUE(Style::calm());
    EXPECT_FALSE(shared->contains("quickSweep.calm"));
}

TEST_F(CalmSuites, OldOwnKeyMovesIntoTheSharedSuiteOnce) {
    own->setBool("calm", false);
    EXPECT_FALSE(Style::calm());
    EXPECT_EQ(shared->boolValue("quickSweep.calm"), false);
    EXPECT_EQ(own->boolValue("calm"), false);  // left in place
    // The first value is taken once: a later change of either suite does not reach the switch.
    shared->setBool("quickSweep.calm", true);
    EXPECT_FALSE(Style::calm());
}

TEST_F(CalmSuites, SharedValueWinsOverTheOldKey) {
    shared->setBool("quickSweep.calm", true);
    own->setBool("calm", false);
    EXPECT_TRUE(Style::calm());
    EXPECT_EQ(shared->boolValue("quickSweep.calm"), true);
}

TEST_F(CalmSuites, NonBooleanOldKeyIsIgnored) {
    own->setString("calm", "no");
    EXPECT_TRUE(Style::calm());
    EXPECT_FALSE(shared->contains("quickSweep.calm"));
}

TEST_F(CalmSuites, FirstAccessAsAWriteStillMigratesFirst) {
    own->setBool("calm", true);
    Style::setCalm(false);
    EXPECT_EQ(shared->boolValue("quickSweep.calm"), true);  // the move ran before the write
    EXPECT_FALSE(Style::calm());
}

TEST_F(CalmSuites, StartingFromOpenSuitesFollowsTheSameRule) {
    struct Case {
        const char* name;
        std::optional<bool> shared;     // "quickSweep.calm" stored in the shared suite
        std::optional<bool> own;        // the older "calm" key in the own suite
        bool ownIsText;                 // the older key holds a string instead
        bool withOwn;                   // the program has an own suite
        bool calm;                      // the first value
        std::optional<bool> sharedAfter;
    };
    const Case cases[] = {
        {"fresh", std::nullopt, std::nullopt, false, true, true, std::nullopt},
        {"shared lively", false, std::nullopt, false, true, false, false},
        {"shared wins over the old key", true, false, false, true, true, true},
        {"old key moves", std::nullopt, false, false, true, false, false},
        {"old calm key moves", std::nullopt, true, false, true, true, true},
        {"old key not a Boolean", std::nullopt, std::nullopt, true, true, true, std::nullopt},
        {"no own suite", std::nullopt, std::nullopt, false, false, true, std::nullopt},
        {"no own suite, shared lively", false, std::nullopt, false, false, false, false},
    };
    // The suites named for initialCalm() would give another first value, and would be written to.
    own->setBool("calm", false);
    static std::atomic<int> counter{0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string n = std::to_string(counter++);
        auto sharedSuite = std::make_shared<PreferencesStore>("test.startShared." + n);
        PreferencesStore ownSuite("test.startOwn." + n);
        if (c.shared) sharedSuite->setBool("quickSweep.calm", *c.shared);
        if (c.own) ownSuite.setBool("calm", *c.own);
        if (c.ownIsText) ownSuite.setString("calm", "no");
        Style::resetForTesting();
        Style::startFrom(sharedSuite, c.withOwn ? &ownSuite : nullptr);
        EXPECT_EQ(Style::calm(), c.calm);
        EXPECT_EQ(sharedSuite->boolValue("quickSweep.calm"), c.sharedAfter);
        // A value once given stays: neither a second start nor a later change of the suites reaches it.
        sharedSuite->setBool("quickSweep.calm", !c.calm);
        Style::startFrom(sharedSuite, &ownSuite);
        EXPECT_EQ(Style::calm(), c.calm);
    }
    // The named suites were never read.
    EXPECT_FALSE(shared->contains("quickSweep.calm"));
}

TEST_F(CalmSuites, MetricsFollowTheLook) {
    struct Case {
        bool calm;
        double in;
        double b;
        double s;
    };
    const Case cases[] = {
        {false, 3, 3, 3}, {true, 3, 1.98, 1.5}, {true, 2.5, 1.65, 1.25}, {true, 2, 1.32, 1},
        {true, 1, 1.25, 0.5}, {false, 1, 1, 1}, {true, 4, 2.64, 2},
    };
    for (const Case& c : cases) {
        Style::setCalm(c.calm);
        SCOPED_TRACE(testing::Message() << "calm " << c.calm << " in " << c.in);
        EXPECT_DOUBLE_EQ(Style::borderWidth(c.in), c.b);
        EXPECT_DOUBLE_EQ(Style::shadowOffset(c.in), c.s);
    }
    Style::setCalm(false);
    EXPECT_EQ(Style::tilt(-3), -3);
    EXPECT_EQ(Style::cardMetrics(0, 3, 7), (CardMetrics{0, 3, 7}));
    Style::setCalm(true);
    EXPECT_EQ(Style::tilt(-3), 0);
    EXPECT_EQ(Style::cardMetrics(0, 3, 7), (CardMetrics{6, 3, 3.5}));
    EXPECT_EQ(Style::cardMetrics(8, 2.5, 3), (CardMetrics{8, 2.5, 1.5}));
}

TEST_F(CalmSuites, InksFollowTheLookAtEveryRead) {
    struct Case {
        Ink::Name name;
        Rgb lively;
        Rgb calm;
    };
    const Case cases[] = {
        {Ink::Name::mint, {92, 242, 160}, {155, 229, 190}},   {Ink::Name::orange, {255, 154, 60}, {255, 203, 148}},
        {Ink::Name::red, {255, 90, 90}, {247, 163, 163}},     {Ink::Name::grey, {228, 228, 228}, {227, 230, 238}},
        {Ink::Name::black, {0, 0, 0}, {43, 47, 58}},          {Ink::Name::canvas, {255, 216, 74}, {233, 238, 248}},
        {Ink::Name::pink, {255, 111, 181}, {245, 169, 203}},  {Ink::Name::blue, {110, 155, 255}, {169, 197, 255}},
        {Ink::Name::lilac, {183, 156, 255}, {205, 190, 255}}, {Ink::Name::cyan, {90, 219, 255}, {165, 227, 240}},
        {Ink::Name::hover, {255, 243, 176}, {243, 246, 253}}, {Ink::Name::paper, {255, 255, 255}, {255, 255, 255}},
    };
    ASSERT_EQ(std::size(cases), size_t(Ink::count));
    const InkRef named = Ink::Name::pink;
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.name));
        Style::setCalm(false);
        EXPECT_EQ(Ink::of(c.name), c.lively);
        Style::setCalm(true);
        EXPECT_EQ(Ink::of(c.name), c.calm);
    }
    // The accessors and a kept reference read the look when asked, not when made.
    EXPECT_EQ(Ink::pink(), (Rgb{245, 169, 203}));
    EXPECT_EQ(named.resolve(), (Rgb{245, 169, 203}));
    Style::setCalm(false);
    EXPECT_EQ(Ink::black(), (Rgb{0, 0, 0}));
    EXPECT_EQ(named.resolve(), (Rgb{255, 111, 181}));
    EXPECT_EQ(InkRef(Rgb{1, 2, 3}).resolve(), (Rgb{1, 2, 3}));
}

TEST(Rgb, FromHexIgnoresTheTopByte) {
    EXPECT_EQ(Rgb::fromHex(0xFF5A5A), Ink::in(Ink::Name::red, false));
    EXPECT_EQ(Rgb::fromHex(0xAAFF5A5A), Ink::in(Ink::Name::red, false));
    EXPECT_EQ(Rgb::fromHex(0x123456).hex(), 0x123456u);
}

}  // namespace StyleTest

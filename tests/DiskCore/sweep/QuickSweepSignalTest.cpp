/*
 * Pins down the small decisions around a sweep that need no bus: the exact signal names, which
 * incoming signals are dropped as echoes of a program's own post, when a snapshot may be published
 * or analysed again, and whether a sandbox shows the real home. Times, scan states and folder
 * listings are passed in as plain values, so these tests don't wait for anything. The monotonic
 * clock test and the last disk access check do ask the running machine.
 */
#include "platform/FullDiskAccess.h"
#include "sweep/QuickSweepSignal.h"
#include "sweep/SignalEchoGuard.h"
#include "sweep/SnapshotPolicy.h"

#include <gtest/gtest.h>

#include <map>
#include <unordered_set>

namespace QuickSweepSignalTest {

TEST(QuickSweepSignal, NamesAreExact) {
    EXPECT_EQ(QuickSweepSignal::settingsChanged.rawValue(), "com.tindlewick.sweep.settingsChanged");
    EXPECT_EQ(QuickSweepSignal::dataChanged.rawValue(), "com.tindlewick.sweep.dataChanged");
    EXPECT_EQ(QuickSweepSignal::fromRawValue("com.tindlewick.sweep.dataChanged"), QuickSweepSignal::dataChanged);
    EXPECT_EQ(QuickSweepSignal::fromRawValue("com.tindlewick.sweep.settingsChanged"),
              QuickSweepSignal::settingsChanged);
    // Near misses: another case, the bare member name, a trailing space and nothing at all. The
    // lookup must match the whole string exactly.
    for (const char* other : {"com.tindlewick.sweep.DataChanged", "COM.TINDLEWICK.SWEEP.DATACHANGED", "dataChanged",
                              "com.tindlewick.sweep.dataChanged ", ""})
        EXPECT_FALSE(QuickSweepSignal::fromRawValue(other).has_value()) << other;
    EXPECT_EQ(QuickSweepSignal::dataChanged.memberName(), "dataChanged");
    std::unordered_set<QuickSweepSignal> set{QuickSweepSignal::dataChanged, QuickSweepSignal::dataChanged,
                                             QuickSweepSignal::settingsChanged};
    EXPECT_EQ(set.size(), 2u);
}

TEST(SignalEchoGuard, DropsOnlyEchoesWithinTheWindow) {
    SignalEchoGuard fresh(1.0);
    // Before any post is noted there is no window, so even time 0 and negative times count as
    // handled.
    EXPECT_TRUE(fresh.shouldHandle(0));
    EXPECT_TRUE(fresh.shouldHandle(-5));

    const double t = 1000.0;
    SignalEchoGuard guard(1.0);
    guard.notePosted(t);
    // With a post at 1000 and a window of 1.0, time 1001.0 is still dropped and 1001.01 is
    // handled. A time just before the post is dropped too.
    const std::map<double, bool> cases = {
        {t - 0.01, false}, {t, false}, {t + 0.5, false}, {t + 1.0, false}, {t + 1.01, true}, {t + 60, true},
    };
    for (const auto& [at, handled] : cases) EXPECT_EQ(guard.shouldHandle(at), handled) << at - t;

    guard.notePosted(t + 10);  // a later own post moves the window
    EXPECT_FALSE(guard.shouldHandle(t + 10.5));
    EXPECT_TRUE(guard.shouldHandle(t + 11.01));
}

TEST(SignalEchoGuard, ProductionClockIsMonotonic) {
    SignalEchoGuard guard(1.0);
    guard.notePosted();
    // Relies on both calls falling within one second of the real clock.
    EXPECT_FALSE(guard.shouldHandle());
    double a = SignalEchoGuard::monotonicNow();
    EXPECT_LE(a, SignalEchoGuard::monotonicNow());
}

TEST(SnapshotPolicy, TruthTables) {
    for (bool scanning : {false, true})
        for (bool has : {false, true}) {
            EXPECT_EQ(SnapshotPolicy::shouldPublish(scanning, has), !scanning && has) << scanning << has;
            EXPECT_EQ(SnapshotPolicy::shouldReanalyze(scanning, has), !scanning && has) << scanning << has;
        }
}

TEST(FullDiskAccess, SandboxesMustShowTheRealHome) {
    using Listing = std::optional<std::vector<std::string>>;
    struct Case {
        bool flatpak, snap;
        Listing home;
        bool expected;
    };
    // An empty listing is not the same as nullopt: the folder opened but showed nothing. Inside a
    // sandbox both give false.
    const std::vector<Case> cases = {
        {false, false, std::nullopt, true},                  // no sandbox: always true
        {true, false, std::nullopt, false},                  // home cannot be opened
        {true, false, Listing{{".var"}}, false},             // only the sandbox's own folder
        {true, false, Listing{{".var", "Documents"}}, true},  // the real home
        {false, true, Listing{{"snap"}}, false},
        {false, true, Listing{{"snap", ".bashrc"}}, true},
        {false, true, Listing{std::vector<std::string>{}}, false},
    };
    for (const auto& c : cases) {
        FullDiskAccess::Environment env;
        env.inFlatpak = c.flatpak;
        env.inSnap = c.snap;
        env.realHome = "/home/someone";
        env.listFolder = [&](const std::string& path) -> Listing {
            EXPECT_EQ(path, "/home/someone");
            return c.home;
        };
        EXPECT_EQ(FullDiskAccess::check(env), c.expected) << c.flatpak << c.snap;
    }
    EXPECT_TRUE(FullDiskAccess::check());  // the test machine is no sandbox
}

}  // namespace QuickSweepSignalTest

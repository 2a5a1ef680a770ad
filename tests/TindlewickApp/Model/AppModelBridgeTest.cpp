// The bridge to the helper: its snapshot, the data-changed signal both ways, turning Quick Sweep on, and
// program URLs.
#include "LifecycleFixture.h"
#include "PreferencesLock.h"

#include "Model/ProgramUrl.h"

#include "sweep/QuickSweepSettings.h"

#include <chrono>
#include <filesystem>
#include <fstream>

namespace AppModelBridgeTest {

using Field = AppState::Field;

class AppModelBridge : public LifecycleFixture {
protected:
    void installSmallTree() {
        writeIndexFile(smallTree());
        loadAndSettle();
        ASSERT_TRUE(model->state().report);
    }
};

TEST_F(AppModelBridge, TheSnapshotIsHeldBackWhileScanningAndWrittenQuietlyWithoutPost) {
    installSmallTree();
    nextScan = [] { return ScanResult{}; };
    model->startScan();
    const int posts = dataChangedPosts();
    model->publishSnapshot(true);
    EXPECT_EQ(snapshotState(), SweepSnapshot::State::scanning);
    EXPECT_EQ(dataChangedPosts(), posts);
    runner->runAll(); // the scan ends without a root

    model = std::make_unique<AppModel>(lifecycleServices(), runner);
    installSmallTree();
    std::remove(SweepSnapshot::standardURL().c_str());
    clock += 5; // long after the installation's own post
    const int before = dataChangedPosts();
    model->publishSnapshot(false);
    EXPECT_EQ(snapshotState(), SweepSnapshot::State::ready);
    const auto snapshot = SweepSnapshot::read(SweepSnapshot::standardURL());
    EXPECT_EQ(snapshot->scanID, 1'600'000'000.0);
    EXPECT_EQ(dataChangedPosts(), before);
    const int reads = volumeReads;
    helperPosts(); // nothing was noted: handled at once
    EXPECT_EQ(volumeReads, reads + 1);
}

// Held for the window's first frame: the start analyses' snapshot is written once, on the release, with the
// post any of the requests asked for; a scan started meanwhile supersedes it with its placeholder.
TEST_F(AppModelBridge, AHeldSnapshotIsWrittenOnceOnTheReleaseUnlessAScanCameFirst) {
    model->holdPublishing();
    const int posts = dataChangedPosts();
    installSmallTree();
    EXPECT_FALSE(snapshotExists());
    EXPECT_EQ(dataChangedPosts(), posts);
    model->publishSnapshot(false);
    EXPECT_FALSE(snapshotExists());
    model->releasePublishing();
    EXPECT_EQ(snapshotState(), SweepSnapshot::State::ready);
    EXPECT_EQ(dataChangedPosts(), posts + 1) << "the installation's request asked for the post";
    model->releasePublishing(); // a second release writes nothing
    EXPECT_EQ(dataChangedPosts(), posts + 1);

    model = std::make_unique<AppModel>(lifecycleServices(), runner);
    std::remove(SweepSnapshot::standardURL().c_str());
    model->holdPublishing();
    installSmallTree();
    nextScan = [] { return ScanResult{}; };
    model->startScan();
    EXPECT_EQ(snapshotState(), SweepSnapshot::State::scanning);
    const int placeholderPosts = dataChangedPosts();
    model->releasePublishing();
    EXPECT_EQ(snapshotState(), SweepSnapshot::State::scanning);
    EXPECT_EQ(dataChangedPosts(), placeholderPosts);
    runner->runAll();
}

TEST_F(AppModelBridge, TheEchoOfTheModelsOwnPostIsIgnoredForOneSecond) {
    int reads = volumeReads;
    helperPosts(); // nothing posted yet: the first is always handled
    EXPECT_EQ(volumeReads, reads + 1);

    model->publishScanning();
    const double posted = clock;
    struct Case {
        double after;
        bool handled;
    };
    for (const Case c : {Case{0.5, false}, Case{1.0, false}, Case{1.5, true}}) {
        SCOPED_TRACE(c.after);
        clock = posted + c.after;
        reads = volumeReads;
        helperPosts();
        EXPECT_EQ(volumeReads, reads + (c.handled ? 1 : 0));
    }
}

TEST_F(AppModelBridge, TheHelpersRescanFlagIsTakenOverOnce) {
    QuickSweepSettings shared(QuickSweepSettings::openSharedSuite());
    shared.setNeedsRescan(true);
    helperPosts();
    runner->runAll(); // taken over on the runner
    EXPECT_TRUE(model->state().needsRescan);
    EXPECT_FALSE(shared.needsRescan());

    installSmallTree(); // clears the model's flag
    clock += 5;
    helperPosts(); // the shared flag was cleared: nothing to take over again
    runner->runAll();
    EXPECT_FALSE(model->state().needsRescan);
}

// The helper holds the shared suite's write lock (the store waits up to 5 s for it): its notification is
// served on the GUI thread without waiting, and the flag is taken over once the lock goes.
TEST_F(AppModelBridge, ALockedSharedSuiteNeverHoldsTheGuiThread) {
    QuickSweepSettings shared(QuickSweepSettings::openSharedSuite());
    shared.setNeedsRescan(true);
    PreferencesLock helper(QuickSweepSettings::suiteName);
    const auto start = std::chrono::steady_clock::now();
    helperPosts();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));

    helper.release();
    runner->runAll();
    EXPECT_TRUE(model->state().needsRescan);
    EXPECT_FALSE(shared.needsRescan());
}

TEST_F(AppModelBridge, TheHelpersRescanFlagDuringAScanOutlivesThatScansIndex) {
    installSmallTree();
    auto fresh = memoryIndex(smallTree(), 1'700'000'100);
    nextScan = [fresh] { return ScanResult{*fresh->summary(), fresh, false}; };
    model->startScan();
    QuickSweepSettings(QuickSweepSettings::openSharedSuite()).setNeedsRescan(true);
    clock += 5;
    helperPosts();  // a sweep ended while the scan ran
    runner->runAll();
    EXPECT_EQ(model->state().index, fresh);
    EXPECT_TRUE(model->state().needsRescan);
}

TEST_F(AppModelBridge, AHelperNotificationReanalysesOnlyOutsideAScan) {
    installSmallTree();
    clock += 5;
    helperPosts();
    // The take-over of the rescan flag, the audit log's read, the history's reload, the reconciliation of
    // what the sweep left, the analysis and the biggest files (an undo of the helper's may have put some back).
    EXPECT_EQ(runner->pendingJobs(), 6u);
    EXPECT_TRUE(model->state().analyzing);
    const int posts = dataChangedPosts();
    runner->runAll();
    EXPECT_EQ(dataChangedPosts(), posts); // its snapshot is not announced back to the helper

    model->startScan();
    clock += 5;
    const int reads = volumeReads;
    helperPosts();
    EXPECT_EQ(volumeReads, reads + 1);
    // The scan, the take-over of the rescan flag, the audit log's read and the history's reload; no analysis.
    EXPECT_EQ(runner->pendingJobs(), 4u);
    EXPECT_EQ(runner->priorities().back(), TaskPriority::utility);
    EXPECT_FALSE(model->state().analyzing);
}

TEST_F(AppModelBridge, AcceptingTheOfferTurnsQuickSweepOnOrReportsWhyNot) {
    QuickSweepSettings shared(QuickSweepSettings::openSharedSuite());
    shared.setEnabled(false);
    std::ofstream(autostart()) << "a file where the folder belongs";
    model->acceptQuickSweepOffer();
    ASSERT_TRUE(model->state().quickSweepOfferError);
    EXPECT_EQ(model->state().quickSweepOfferError->rfind("Couldn't turn on: ", 0), 0u);
    EXPECT_GT(model->state().quickSweepOfferError->size(), std::string("Couldn't turn on: ").size());
    EXPECT_FALSE(model->state().quickSweepOffered);
    EXPECT_FALSE(shared.enabled());
    EXPECT_TRUE(posts.empty());

    ::unlink(autostart().c_str());
    model->acceptQuickSweepOffer();
    EXPECT_FALSE(model->state().quickSweepOfferError);
    EXPECT_TRUE(model->state().quickSweepOffered);
    EXPECT_TRUE(ownPreferences()->boolean("quickSweepOffered"));
    EXPECT_TRUE(shared.enabled());
    EXPECT_EQ(posts, std::vector<QuickSweepSignal>{QuickSweepSignal::settingsChanged});
}

// "Maybe Later", the sheet's close button and "No thanks" turn Quick Sweep off and stop the helper that
// the program started (Escape only puts the sheet away: the window's presenter withdraws the request).
TEST_F(AppModelBridge, DecliningTheOfferTurnsQuickSweepOffAndStopsTheHelper) {
    const auto suite = QuickSweepSettings::openSharedSuite();
    QuickSweepSettings shared(suite);
    suite->remove("quickSweep.enabled");
    EXPECT_TRUE(shared.enabled()) << "on until the offer is answered";

    model->acceptQuickSweepOffer();
    ASSERT_TRUE(shared.enabled());
    posts.clear();
    model->declineQuickSweepOffer();
    EXPECT_FALSE(shared.enabled());
    EXPECT_NE(LoginItem::status(loginEnvironment()), LoginItem::Status::enabled);
    EXPECT_GE(quitRequests, 1);
    EXPECT_EQ(posts, std::vector<QuickSweepSignal>{QuickSweepSignal::settingsChanged});
    EXPECT_TRUE(ownPreferences()->boolean("quickSweepOffered"));

    // Without a login item (the helper only started with the program) it is still asked to quit.
    const int before = quitRequests;
    shared.setEnabled(true);
    model->declineQuickSweepOffer();
    EXPECT_FALSE(shared.enabled());
    EXPECT_EQ(quitRequests, before + 1);
}

TEST(QuickSweepStatusTest, TheShortcutWorksOnlyWhileTheHelperRunsAndHoldsIt) {
    using State = QuickSweepStatus::State;
    struct Case {
        const char* name;
        bool enabled, entry;
        std::optional<bool> running;
        bool unavailable, awaited;
        State expected;
    } cases[] = {
        {"off", false, true, true, false, false, State::off},
        {"off, a helper still leaving", false, false, true, false, false, State::off},
        {"on and held", true, true, true, false, false, State::working},
        {"held without a login item (started with the program)", true, false, true, false, false, State::working},
        {"another program has the key", true, true, true, true, false, State::unavailable},
        {"just asked to start", true, true, std::nullopt, false, true, State::starting},
        {"just asked to start, the bus said no before", true, true, false, false, true, State::starting},
        {"on with a login item, nothing runs", true, true, false, false, false, State::stopped},
        {"a stale flag of a helper that ended", true, true, false, true, false, State::stopped},
        {"on, no login item, nothing runs", true, false, false, false, false, State::off},
        {"the bus has not answered", true, false, std::nullopt, false, false, State::off},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const State state = QuickSweepStatus::of({c.enabled, c.entry, c.running, c.unavailable, c.awaited});
        EXPECT_EQ(state, c.expected);
        EXPECT_EQ(QuickSweepStatus::switchOn(state), c.expected == State::working || c.expected == State::starting);
    }
}

// The three answers (accept, decline, the settings' switch) and what the helper reports on the bus.
TEST_F(AppModelBridge, TheQuickSweepStatusFollowsTheAnswersAndTheHelper) {
    using State = QuickSweepStatus::State;
    std::filesystem::create_directories(appDir());
    std::ofstream(appDir() + "/tindlewick-sweep") << "#!/bin/sh\n";
    const auto suite = QuickSweepSettings::openSharedSuite();
    QuickSweepSettings shared(suite);
    ASSERT_FALSE(presenceWatchers.empty());
    ASSERT_FALSE(settingsObservers.empty());

    // A fresh account: on until answered, and the helper the program started holds the key.
    suite->remove("quickSweep.enabled");
    helperPresence(true);
    EXPECT_EQ(model->state().quickSweep, State::working);

    // Accepted: on; the helper reports that another program has the key, then that it got it.
    model->acceptQuickSweepOffer();
    EXPECT_EQ(model->state().quickSweep, State::working);
    shared.setShortcutUnavailable(true);
    settingsSignal();
    EXPECT_EQ(model->state().quickSweep, State::unavailable);
    shared.setShortcutUnavailable(false);
    settingsSignal();
    EXPECT_EQ(model->state().quickSweep, State::working);

    // Declined: off, and the helper leaves.
    model->declineQuickSweepOffer();
    EXPECT_EQ(model->state().quickSweep, State::off);
    helperPresence(false);
    EXPECT_EQ(model->state().quickSweep, State::off);

    // Switched on: starting until the helper is on the bus; a helper that never comes counts as stopped.
    model->switchQuickSweep(true);
    EXPECT_EQ(model->state().quickSweep, State::starting);
    helperPresence(true);
    EXPECT_EQ(model->state().quickSweep, State::working);
    helperPresence(false);
    EXPECT_EQ(model->state().quickSweep, State::stopped) << "it ended";
    model->switchQuickSweep(true);
    EXPECT_EQ(model->state().quickSweep, State::starting);
    clock += AppModel::helperStartSeconds + 1;
    runner->advance(std::chrono::seconds(int(AppModel::helperStartSeconds) + 1));
    runner->runAll();
    EXPECT_EQ(model->state().quickSweep, State::stopped) << "it never came";

    // Switched off while it runs: off at once.
    helperPresence(true);
    model->switchQuickSweep(false);
    EXPECT_EQ(model->state().quickSweep, State::off);
}

TEST(ProgramUrlTest, OnlyOurSchemesAreReadAndTheHostIsTakenAsWritten) {
    struct Case {
        std::string text;
        std::optional<ProgramUrl> url;
    };
    using U = ProgramUrl;
    const std::vector<Case> cases = {
        {"tindlewick://needs-your-call", U{"tindlewick", "needs-your-call"}},
        {"quillfen://needs-your-call", U{"quillfen", "needs-your-call"}},
        {"tindlewick://open", U{"tindlewick", "open"}},
        {"tindlewick:needs-your-call", U{"tindlewick", std::nullopt}},
        {"tindlewick://needs-your-call/list?x=1#top", U{"tindlewick", "needs-your-call"}},
        {"tindlewick://me:secret@needs-your-call:8080/", U{"tindlewick", "needs-your-call"}},
        {"tindlewick://[::1]:80/", U{"tindlewick", "[::1]"}},
        {"tindlewick://Needs-Your-Call", U{"tindlewick", "Needs-Your-Call"}},
        {"tindlewick://needs%2Dyour-call", U{"tindlewick", "needs%2Dyour-call"}},
        {"tindlewick://", U{"tindlewick", ""}},
        {"TINDLEWICK://needs-your-call", std::nullopt},
        {"Quillfen://needs-your-call", std::nullopt},
        {"http://needs-your-call", std::nullopt},
        {"tindlewick2://needs-your-call", std::nullopt},
        {"tindlewick://needs-your-call\n", std::nullopt},
        {"tindlewick://needs your call", std::nullopt},
        {"tindlewick://needs-your-call/\x7f", std::nullopt},
        {"://needs-your-call", std::nullopt},
        {"needs-your-call", std::nullopt},
        {"tindlewick://needs-your-call/" + std::string(ProgramUrl::maxBytes, 'a'), std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseProgramUrl(c.text), c.url);
    }
    const std::string longest = "tindlewick://open/" + std::string(ProgramUrl::maxBytes - 18, 'a');
    EXPECT_EQ(parseProgramUrl(longest), (U{"tindlewick", "open"}));
}

TEST_F(AppModelBridge, ProgramUrlsActivateAndMayAskForTheItemsNeedingACall) {
    int activations = 0;
    AppServices s = lifecycleServices();
    s.hook.activate = [&] { ++activations; };
    model = std::make_unique<AppModel>(std::move(s), runner);
    struct Case {
        const char* url;
        bool activates;
        bool scrolls;
    };
    const std::vector<Case> cases = {
        {"tindlewick://needs-your-call", true, true},   {"quillfen://needs-your-call", true, true},
        {"tindlewick://open", true, false},             {"tindlewick:needs-your-call", true, false},
        {"TINDLEWICK://needs-your-call", false, false}, {"http://needs-your-call", false, false},
        {"tindlewick://needs-your-call\nx", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        model->setMode(SideMode::history);
        model->setScrollToNeedsCall(false);
        activations = 0;
        model->handleUrl(c.url);
        EXPECT_EQ(activations, c.activates ? 1 : 0);
        EXPECT_EQ(model->state().scrollToNeedsCall, c.scrolls);
        EXPECT_EQ(model->state().mode, c.scrolls ? SideMode::home : SideMode::history);
    }
}

// "Where did the space go?" shows the disk as it is when it opens, not as it was at the last scan: the
// volume is read again and the breakdown gathered again, once per opening.
TEST_F(AppModelBridge, OpeningTheSpaceSheetReadsTheVolumeAndGathersTheBreakdownAgain) {
    int probes = 0;
    AppServices s = lifecycleServices();
    s.probeRun = [&probes](const std::vector<std::string>&) {
        ++probes;
        return std::optional<std::string>();
    };
    model = std::make_unique<AppModel>(s, runner);
    writeIndexFile(smallTree());
    loadAndSettle();
    runner->runAll();
    const int probesBefore = probes;
    volume.free = volume.important = 39'840'000'000;
    const int reads = volumeReads;
    model->setShowReconciliation(true);
    runner->runAll();
    EXPECT_EQ(volumeReads, reads + 1);
    EXPECT_EQ(model->state().volumeFree, 39'840'000'000u);
    EXPECT_GT(probes, probesBefore) << "the breakdown is gathered again";
    // Open already: no second reading.
    model->setShowReconciliation(true);
    runner->runAll();
    EXPECT_EQ(volumeReads, reads + 1);
    model->setShowReconciliation(false);
    EXPECT_EQ(volumeReads, reads + 1);
}

}  // namespace AppModelBridgeTest

/*
 * Exercises SweepDelegate through launch, shortcut handling, opening, closing and quitting, with
 * its services replaced by fakes that record into one Desk. makeDelegate wires those fakes up, and
 * the tests then play the outside world by calling the handlers the delegate left in the Desk. Two
 * task runners keep the timing apart: helperTasks serves the delegate and runs work at once unless
 * held, while tasks serves the models and keeps a sweep pending until the test runs it. Handlers
 * for the key, clicks and settings act from Qt's event loop, so drain() must follow them; direct
 * calls such as press() need no drain.
 */
#include "QuitSignals.h"
#include "SweepDelegate.h"
#include "core/ManualTaskRunner.h"

#include "TempDir.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <csignal>
#include <fstream>
#include <gtest/gtest.h>

namespace SweepDelegateTest {

// What the fakes saw, shared by all of them.
struct Desk {
    // Failed attempts are recorded too, so the size counts tries, not successes.
    std::vector<HotKeyCombo> registrations;
    bool registerSucceeds = true;
    int unregisters = 0;
    // A copy of the delegate's own callback; calling it stands for the user hitting the shortcut.
    std::function<void()> pressHandler;
    int hotKeysMade = 0;

    struct Panel;
    // Shared ownership keeps a closed panel alive, so a test can still read its flags after the
    // delegate has dropped it.
    std::vector<std::shared_ptr<Panel>> panels;
    // These references also keep closed models alive; a test that checks a model's release must
    // clear them first.
    std::vector<std::shared_ptr<PieModel>> models;
    struct Inputs {
        uint64_t freeBytes, totalBytes;
        std::chrono::milliseconds finishDelay;
        std::string snapshotURL;
        std::shared_ptr<PreferencesStore> suite;
        size_t slices;
    };
    std::vector<Inputs> inputs;
    std::vector<double> progresses;
    int dataChanges = 0;

    QPoint pointer{700, 450};
    std::vector<ScreenInfo> screens{{QRect(0, 0, 1440, 900), QRect(0, 0, 1440, 900), true}};
    // Total, plainly free, and free for important use, in that order; a 0 in the last place means
    // no figure is reported.
    DiskScanner::VolumeStats stats{1000, 100, 0};
    bool fadeAllowed = true;
    std::vector<bool> calmApplied;
    int fdaChecks = 0;

    // Empty while the monitor is stopped, so it also tells whether clicks are being watched.
    std::function<void(QPoint)> clickHandler;
    int clickStops = 0;
    std::vector<QString> urls;
    std::function<void()> settingsHandler;
    int quits = 0;
    int snapshotReads = 0;
    bool retryable = true;
    int settingsPosts = 0;
    // Not owned: the delegate holds the hot key, and this pointer is valid only as long as that
    // delegate lives.
    HotKey* hotKey = nullptr;
    bool scanExists = true;
};

// Jobs and posts run at once, unless held; timers wait for the test's clock.
struct InlineTasks : ManualTaskRunner {
    // Run at once, a job is finished when the call that started it returns, so a launch has
    // already read the snapshot. While held, work queues in the base class until runAll() or its
    // kin, which lets a test look at the state in between.
    void background(TaskPriority priority, Job job) override {
        if (hold) ManualTaskRunner::background(priority, std::move(job));
        else job();
    }
    void toMain(Job fn) override {
        if (hold) ManualTaskRunner::toMain(std::move(fn));
        else fn();
    }
    bool hold = false;
};

struct FakeHotKey : HotKey {
    FakeHotKey(std::function<void()> onPress, Desk& desk) : HotKey(std::move(onPress)), desk(desk) {}
    bool registerCombo(const HotKeyCombo& combo) override {
        // Recorded before the answer is given, so a refused combination shows up in the Desk as
        // well.
        desk.registrations.push_back(combo);
        return desk.registerSucceeds;
    }
    void unregister() override { ++desk.unregisters; }
    bool canRetry() const override { return desk.retryable; }
    Desk& desk;
};

struct Desk::Panel : SweepPanel {
    explicit Panel(QRectF frame) : frame(frame) {}
    void present() override { presented = true; }
    QRegion inputRegion() const override { return QRegion(frame.toRect()); }
    void resignKey() override { resigned = true; }
    // Notes the duration without hiding anything: after a fade `hidden` stays false, which tells a
    // fade from an immediate hide.
    void fadeOut(int milliseconds) override { fadeMs = milliseconds; }
    void hideNow() override {
        // Set before onClose runs, because that call can lead back into the delegate, which has to
        // bear a second close request for a panel it is already closing.
        hidden = true;
        // A real window asks to be closed again when it is hidden.
        if (onClose) onClose();
    }
    QRectF frame;
    bool presented = false, resigned = false, hidden = false;
    int fadeMs = 0;
};

// Sweeps everything it is given.
struct FakeRunner : SweepRunnerProtocol {
    SweepResult sweep(const std::vector<SweepSlice>& slices, const SweepSnapshot&) override {
        SweepResult result;
        result.batch = Uuid::random();
        for (const SweepSlice& slice : slices)
            for (const SweepItem& item : slice.items) {
                // Reports success for each item handed in: the first slice of twoSlices gives ID
                // 10 and 600 freed bytes.
                result.sweptIDs.insert(item.id);
                result.freedBytes += item.bytes;
            }
        return result;
    }
    int64_t undo(const Uuid&) override { return 0; }
};

// A ready snapshot of two slices.
SweepSnapshot twoSlices(double now) {
    SweepSnapshot s;
    s.writtenAt = now;
    s.scanID = now - 100;
    // Slice order matters to the tests: they sweep the first one, "Caches" with 600 bytes, and
    // expect "Logs" with 300 to be left.
    s.slices = {{"Caches", "Rebuilt when needed", 600, {{10, "/home/u/.cache/a", 600}}},
                {"Logs", "Old logs", 300, {{11, "/home/u/.log/b", 300}}}};
    return s;
}

struct FakeScreens : ScreenSource {
    explicit FakeScreens(Desk& desk) : desk(desk) {}
    QPoint pointer() const override { return desk.pointer; }
    std::vector<ScreenInfo> screens() const override { return desk.screens; }
    Desk& desk;
};

struct FakeClicks : ClickMonitor {
    explicit FakeClicks(Desk& desk) : desk(desk) {}
    bool start(std::function<void(QPoint)> onPress) override {
        desk.clickHandler = std::move(onPress);
        return true;
    }
    void stop() override {
        // Dropping the handler makes a stopped monitor visible, and the counter shows that it was
        // stopped once and not again.
        desk.clickHandler = nullptr;
        ++desk.clickStops;
    }
    Desk& desk;
};

struct FakeUrls : UrlOpener {
    explicit FakeUrls(Desk& desk) : desk(desk) {}
    void open(const QString& url) override { desk.urls.push_back(url); }
    Desk& desk;
};

void drain() {
    // Several passes, since handling one queued call may queue another. processEvents does not
    // wait when nothing is pending, so this returns promptly.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

class SweepDelegateTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The file has to be there before a delegate launches, because launch reads it.
        twoSlices(now).write(SweepSnapshot::standardURL());
        store = std::make_shared<PreferencesStore>("com.tindlewick.shared", dir / "shared.sqlite");
        settings = std::make_shared<QuickSweepSettings>(store);
    }

    // The services capture this fixture and its Desk by reference, so the delegate must not
    // outlive the test body.
    std::unique_ptr<SweepDelegate> makeDelegate() {
        SweepDelegate::Services s;
        s.makeHotKey = [this](std::function<void()> onPress) -> std::unique_ptr<HotKey> {
            ++desk.hotKeysMade;
            // Copied before the move below empties onPress.
            desk.pressHandler = onPress;
            auto made = std::make_unique<FakeHotKey>(std::move(onPress), desk);
            desk.hotKey = made.get();
            return made;
        };
        s.makePanel = [this](const SweepPlacement& placement, double progress,
                             const std::shared_ptr<PieModel>&) -> std::shared_ptr<SweepPanel> {
            desk.progresses.push_back(progress);
            desk.panels.push_back(std::make_shared<Desk::Panel>(placement.frame));
            return desk.panels.back();
        };
        s.makeModel = [this](SweepDelegate::ModelInputs in) {
            // The inputs are noted before the model takes them over by move; afterwards the
            // snapshot and settings in `in` would no longer be usable. A missing snapshot is noted
            // as 0 slices.
            desk.inputs.push_back({in.freeBytes, in.totalBytes, in.finishDelay, in.snapshotURL,
                                   in.settings.defaults(), in.snapshot ? in.snapshot->slices.size() : 0});
            desk.models.push_back(std::make_shared<PieModel>(
                std::move(in.snapshot), in.freeBytes, in.totalBytes, std::make_shared<FakeRunner>(), in.now,
                std::move(in.settings), std::move(in.snapshotURL), in.finishDelay, [this] { ++desk.dataChanges; },
                tasks));
            return desk.models.back();
        };
        s.screens = std::make_shared<FakeScreens>(desk);
        s.clickMonitor = std::make_shared<FakeClicks>(desk);
        s.urlOpener = std::make_shared<FakeUrls>(desk);
        s.fullDiskAccess = [this] {
            ++desk.fdaChecks;
            return true;
        };
        s.volumeStats = [this] { return desk.stats; };
        s.readSnapshot = [this] {
            ++desk.snapshotReads;
            // Reads the real file on disk, so tests change what the delegate sees by writing to
            // standardURL().
            return SnapshotSource::readStandard();
        };
        s.tasks = helperTasks;
        s.scanExists = [this] { return desk.scanExists; };
        s.now = [] { return now; };
        s.fadeAllowed = [this] { return desk.fadeAllowed; };
        s.applyCalm = [this](bool calm) { desk.calmApplied.push_back(calm); };
        s.observeSettings = [this](std::function<void()> handler) -> QuickSweepSignal::Token {
            desk.settingsHandler = std::move(handler);
            // The token only has to be something to hold; no signal is connected, and the test
            // fires the saved handler itself.
            return std::make_shared<int>(0);
        };
        s.quit = [this] { ++desk.quits; };
        s.postSettingsChanged = [this] { ++desk.settingsPosts; };
        return std::make_unique<SweepDelegate>(settings, std::move(s));
    }

    // The clock stands still at the moment twoSlices(now) is stamped with, so results do not
    // depend on when the test runs.
    static constexpr double now = 1'800'000'000;
    // Declared before the store, so it is destroyed after it and the directory outlives the
    // database opened inside.
    TempDir dir;
    std::shared_ptr<ManualTaskRunner> tasks = std::make_shared<ManualTaskRunner>();
    std::shared_ptr<InlineTasks> helperTasks = std::make_shared<InlineTasks>();
    std::shared_ptr<PreferencesStore> store;
    std::shared_ptr<QuickSweepSettings> settings;
    Desk desk;
};

TEST_F(SweepDelegateTest, DisabledAtLaunchRecordsFileAccessAndQuitsWithoutAShortcut) {
    settings->setEnabled(false);
    auto delegate = makeDelegate();
    // False tells the caller not to go on running. File access is still recorded first, while
    // neither a hot key nor a settings observer is made.
    EXPECT_FALSE(delegate->launch());
    EXPECT_EQ(settings->helperHasFullDiskAccess(), std::optional<bool>(true));
    EXPECT_EQ(desk.hotKeysMade, 0);
    EXPECT_FALSE(desk.settingsHandler);
    EXPECT_EQ(desk.quits, 1);
}

TEST_F(SweepDelegateTest, LaunchRegistersTheStoredComboAndFollowsTheSignal) {
    const HotKeyCombo ctrlF{3, HotKeyCombo::controlMask};
    settings->setCombo(ctrlF);
    // A stale flag from an earlier run; the successful registration has to clear it.
    settings->setShortcutUnavailable(true);
    auto delegate = makeDelegate();
    EXPECT_TRUE(delegate->launch());
    EXPECT_EQ(desk.registrations, std::vector<HotKeyCombo>{ctrlF});
    EXPECT_EQ(delegate->registered(), ctrlF);
    EXPECT_FALSE(settings->shortcutUnavailable());

    // The signal reaches settingsChanged from the event loop.
    settings->setCombo(HotKeyCombo::defaultCombo);
    ASSERT_TRUE(desk.settingsHandler);
    desk.settingsHandler();
    // Still the one from launch: the handler has only queued the change, and drain() lets it
    // happen.
    EXPECT_EQ(desk.registrations.size(), 1u);
    drain();
    EXPECT_EQ(desk.registrations.back(), HotKeyCombo::defaultCombo);

    // A failed launch registration is only recorded; the helper keeps running.
    desk.registerSucceeds = false;
    // Both delegates share the Desk, so from here its hot key and handlers belong to the second
    // one.
    auto second = makeDelegate();
    EXPECT_TRUE(second->launch());
    EXPECT_FALSE(second->registered());
    EXPECT_TRUE(settings->shortcutUnavailable());
    EXPECT_EQ(desk.quits, 0);
}

TEST_F(SweepDelegateTest, SettingsChangeReRegistersOnlyWhenNeeded) {
    const HotKeyCombo other{3, HotKeyCombo::controlMask | HotKeyCombo::shiftMask};
    struct Case {
        const char* name;
        bool launchRegistered;  // whether the launch registration worked
        HotKeyCombo saved;
        bool unavailableFlag;
        bool expectCall;
    } cases[] = {
        {"none registered", false, HotKeyCombo::defaultCombo, false, true},
        {"same combo", true, HotKeyCombo::defaultCombo, false, false},
        {"changed key and modifiers", true, other, false, true},
        {"changed modifiers only", true, {2, HotKeyCombo::controlMask}, false, true},
        {"same combo, flagged unavailable", true, HotKeyCombo::defaultCombo, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Assigning resets the records and answers but keeps the object's address, so references
        // held by the fakes stay valid.
        desk = Desk();
        settings->setCombo(HotKeyCombo::defaultCombo);
        desk.registerSucceeds = c.launchRegistered;
        auto delegate = makeDelegate();
        delegate->launch();
        settings->setCombo(c.saved);
        // A failed launch leaves the flag set whatever the table says, so the "none registered"
        // row runs with the flag true although its column is false.
        settings->setShortcutUnavailable(c.unavailableFlag || !c.launchRegistered);
        desk.registerSucceeds = true;
        delegate->settingsChanged();
        // The launch accounts for one attempt. "same combo" stays at 1, while the same combination
        // with the flag set goes to 2, because the flag says the registration is not working.
        EXPECT_EQ(desk.registrations.size(), c.expectCall ? 2u : 1u);
        EXPECT_EQ(delegate->registered(), c.saved);
        EXPECT_FALSE(settings->shortcutUnavailable());
    }

    // A failure leaves nothing registered and the flag set; the old combination is gone too.
    desk = Desk();
    settings->setCombo(HotKeyCombo::defaultCombo);
    settings->setShortcutUnavailable(false);
    auto delegate = makeDelegate();
    delegate->launch();
    settings->setCombo(other);
    desk.registerSucceeds = false;
    delegate->settingsChanged();
    // The failed second attempt counts as well, and the combination that worked at launch is not
    // restored.
    EXPECT_EQ(desk.registrations.size(), 2u);
    EXPECT_FALSE(delegate->registered());
    EXPECT_TRUE(settings->shortcutUnavailable());
    // Calm follows the settings on every change.
    settings->setCalm(false);
    delegate->settingsChanged();
    EXPECT_EQ(desk.calmApplied.back(), false);
}

TEST_F(SweepDelegateTest, PressOpensAtThePointerAndPressesAgainToClose) {
    desk.stats = {1000, 50, 0};  // no figure for important use: the plain free space counts
    auto delegate = makeDelegate();
    delegate->launch();
    const int fdaAtLaunch = desk.fdaChecks;

    desk.pressHandler();
    EXPECT_FALSE(delegate->isOpen()) << "the press acts from the event loop";
    drain();
    ASSERT_TRUE(delegate->isOpen());
    ASSERT_EQ(desk.panels.size(), 1u);
    auto panel = desk.panels[0];
    EXPECT_TRUE(panel->presented);
    // The pointer at 700, 450 lies 280 from the panel's left edge, half its width of 560, and 210
    // below its top: 700 - 280 = 420 and 450 - 210 = 240.
    EXPECT_EQ(panel->frame, QRectF(420, 240, 560, 530));
    // 50 free of 1000 is 5 percent and gives 0.25; further down, 400 of 1000 is 40 percent and
    // gives the full 1.0.
    EXPECT_DOUBLE_EQ(desk.progresses[0], 0.25);
    // File access is looked at again for the opening, so a grant changed since launch is noticed.
    EXPECT_EQ(desk.fdaChecks, fdaAtLaunch + 1);
    EXPECT_EQ(desk.calmApplied, std::vector<bool>{true});
    const Desk::Inputs& in = desk.inputs[0];
    EXPECT_EQ(in.freeBytes, 50u);
    EXPECT_EQ(in.totalBytes, 1000u);
    EXPECT_EQ(in.finishDelay, std::chrono::milliseconds(3000));
    EXPECT_EQ(in.snapshotURL, SweepSnapshot::standardURL());
    EXPECT_EQ(in.suite, store) << "the model's settings use the suite the program opened";
    EXPECT_EQ(in.slices, 2u);
    EXPECT_EQ(desk.models[0]->slices().size(), 2u);
    EXPECT_TRUE(desk.clickHandler);

    // The same handler closes an open panel, at once and without a fade, and the click monitor
    // stops with it.
    desk.pressHandler();
    drain();
    EXPECT_FALSE(delegate->isOpen());
    EXPECT_TRUE(panel->hidden);
    EXPECT_EQ(panel->fadeMs, 0);
    EXPECT_FALSE(desk.clickHandler);
    EXPECT_EQ(desk.clickStops, 1);
    // The closed model's callbacks are cut: a late finish does nothing to the next panel.
    EXPECT_FALSE(desk.models[0]->onFinished);

    // The next opening is a fresh panel and model; important-use space wins when reported.
    desk.stats = {1000, 50, 400};
    // Called directly, so the panel is there on return without a drain().
    delegate->press();
    EXPECT_EQ(desk.panels.size(), 2u);
    EXPECT_EQ(desk.inputs[1].freeBytes, 400u);
    EXPECT_DOUBLE_EQ(desk.progresses[1], 1.0);
}

TEST_F(SweepDelegateTest, ClosingWaysAndTheirFade) {
    auto delegate = makeDelegate();
    delegate->launch();

    // A click inside the panel keeps it; one outside lets go of the keyboard and closes it.
    delegate->press();
    auto panel = desk.panels.back();
    // The frame spans 420 to 980 across and 240 to 770 down, so 500, 300 is inside and 10, 10 is
    // outside.
    desk.clickHandler(QPoint(500, 300));
    drain();
    EXPECT_TRUE(delegate->isOpen());
    desk.clickHandler(QPoint(10, 10));
    drain();
    EXPECT_FALSE(delegate->isOpen());
    EXPECT_TRUE(panel->resigned);

    // The panel's own request (Escape) closes without fade.
    delegate->press();
    panel = desk.panels.back();
    // The fake's hideNow() calls onClose a second time from within this call, so this also covers
    // the nested request.
    panel->onClose();
    EXPECT_TRUE(panel->hidden);

    // The model's finish fades out; without the fade allowed it hides at once.
    delegate->press();
    panel = desk.panels.back();
    desk.models.back()->onFinished();
    EXPECT_EQ(panel->fadeMs, 250);
    EXPECT_FALSE(panel->hidden);
    // The delegate lets go of the panel when the fade starts, not when it ends, so the next press
    // opens a new one.
    EXPECT_FALSE(delegate->isOpen());
    desk.fadeAllowed = false;
    delegate->press();
    panel = desk.panels.back();
    desk.models.back()->onFinished();
    EXPECT_TRUE(panel->hidden);
    EXPECT_EQ(panel->fadeMs, 0);

    // Handing over to the main program opens its URL and closes the panel.
    delegate->press();
    desk.models.back()->onOpenApp();
    EXPECT_FALSE(delegate->isOpen());
    delegate->press();
    desk.models.back()->onOpenNeedsCall();
    EXPECT_FALSE(delegate->isOpen());
    EXPECT_EQ(desk.urls, (std::vector<QString>{"tindlewick://open", "tindlewick://needs-your-call"}));
}

// sweep.json is read on a pool thread at launch and again only when the file changed, so a press
// never parses it; the panel of a press that finds a changed file shows once it is read.
TEST_F(SweepDelegateTest, TheSnapshotIsReadOncePerChangeOffThePress) {
    auto delegate = makeDelegate();
    delegate->launch();
    EXPECT_EQ(desk.snapshotReads, 1) << "read at launch";
    // Each round opens and closes once, giving five panels from the single read at launch.
    for (int i = 0; i < 5; ++i) {
        delegate->press();
        ASSERT_TRUE(delegate->isOpen());
        delegate->press();
    }
    EXPECT_EQ(desk.snapshotReads, 1);

    SweepSnapshot one = twoSlices(now);
    one.slices.pop_back();
    one.write(SweepSnapshot::standardURL());
    // Held from here to the end of the test, so a read started by a press waits for runAll().
    helperTasks->hold = true;
    delegate->press();
    EXPECT_TRUE(delegate->isOpening());
    EXPECT_FALSE(delegate->isOpen()) << "not before the file is read";
    helperTasks->runAll();
    EXPECT_TRUE(delegate->isOpen());
    EXPECT_EQ(desk.inputs.back().slices, 1u);
    EXPECT_EQ(desk.snapshotReads, 2);
    delegate->press();

    // A press while it opens takes the opening back.
    twoSlices(now).write(SweepSnapshot::standardURL());
    delegate->press();
    // The opening is cancelled, but its queued read still runs below: the count of reads rises to
    // 3 while the panels stay at 5 + 1 = 6.
    delegate->press();
    EXPECT_FALSE(delegate->isOpening());
    helperTasks->runAll();
    EXPECT_FALSE(delegate->isOpen());
    EXPECT_EQ(desk.panels.size(), 6u);
    EXPECT_EQ(desk.snapshotReads, 3);
}

// ShowPie opens the panel and does nothing while it is open or opening: a flood of calls makes one panel.
TEST_F(SweepDelegateTest, AFloodOfShowPieOpensOnePanel) {
    auto delegate = makeDelegate();
    delegate->launch();
    // Unlike press(), showPie() does not toggle; an even number of presses would have ended
    // closed.
    for (int i = 0; i < 9000; ++i) delegate->showPie();
    EXPECT_TRUE(delegate->isOpen());
    EXPECT_EQ(desk.panels.size(), 1u);
    EXPECT_EQ(desk.models.size(), 1u);
    delegate->press();
    EXPECT_FALSE(delegate->isOpen());

    // The later stamp makes the file differ from the one read at launch, so the next opening has
    // to read it first.
    twoSlices(now + 1).write(SweepSnapshot::standardURL());
    helperTasks->hold = true;
    for (int i = 0; i < 9000; ++i) delegate->showPie();
    EXPECT_TRUE(delegate->isOpening());
    helperTasks->runAll();
    // Calls after the opening is complete must be ignored like those made during it, so the total
    // is one panel per flood period: 2.
    for (int i = 0; i < 9000; ++i) delegate->showPie();
    EXPECT_EQ(desk.panels.size(), 2u);
    EXPECT_TRUE(delegate->isOpen());
}

// A damaged file says what is wrong in the pie once a scan exists; before any scan the pie asks for one.
TEST_F(SweepDelegateTest, ADamagedSnapshotSaysWhatIsWrongWhenAScanExists) {
    {
        std::ofstream file(SweepSnapshot::standardURL(), std::ios::trunc);
        // About a million opening brackets, never closed: invalid JSON that is also nested deeply
        // enough to strain a parser that recurses.
        file << std::string(1 << 20, '[');
    }
    auto delegate = makeDelegate();
    delegate->launch();
    delegate->press();
    ASSERT_TRUE(delegate->isOpen());
    // The centre is a value: keep it while its message is read.
    PieCenter center = desk.models.back()->center();
    ASSERT_NE(center.message(), nullptr);
    EXPECT_EQ(center.message()->text.toStdString(), "Can't read sweep.json: it is not valid JSON. Open Tindlewick to scan.");
    delegate->press();
    // The file stays as damaged as before; only this answer changes, and it alone decides which
    // message the next pie shows.
    desk.scanExists = false;
    delegate->press();
    center = desk.models.back()->center();
    ASSERT_NE(center.message(), nullptr);
    EXPECT_EQ(center.message()->text.toStdString(), "Open Tindlewick to scan");
}

// A combination another program holds is tried again every 30 seconds until it is free, and the
// shared flag says so; while it is held, nothing is scheduled.
TEST_F(SweepDelegateTest, ATakenShortcutIsTriedAgainUntilItWorks) {
    desk.registerSucceeds = false;
    auto delegate = makeDelegate();
    delegate->launch();
    EXPECT_TRUE(settings->shortcutUnavailable());
    EXPECT_EQ(desk.settingsPosts, 1) << "the main program hears at launch that it does not work";
    // The failed launch leaves one retry waiting. The two steps below, 29 and 1 seconds, pin the
    // delay to 30.
    EXPECT_EQ(helperTasks->pendingTimers(), 1u);
    helperTasks->advance(std::chrono::seconds(29));
    EXPECT_EQ(desk.registrations.size(), 1u);
    helperTasks->advance(std::chrono::seconds(1));
    helperTasks->runPosts();
    // This retry failed too and set up the next one. It told nobody: the count of posts below is
    // 2, one for the failure at launch and one for the success.
    EXPECT_EQ(desk.registrations.size(), 2u);
    desk.registerSucceeds = true;
    helperTasks->advance(std::chrono::seconds(30));
    helperTasks->runPosts();
    EXPECT_EQ(desk.registrations.size(), 3u);
    EXPECT_EQ(delegate->registered(), HotKeyCombo::defaultCombo);
    EXPECT_FALSE(settings->shortcutUnavailable());
    EXPECT_EQ(helperTasks->pendingTimers(), 0u) << "no wake-ups once held";
    EXPECT_EQ(desk.settingsPosts, 2) << "the main program hears that it works now";
    // Ten retry periods go by without another attempt.
    helperTasks->advance(std::chrono::seconds(300));
    EXPECT_EQ(desk.registrations.size(), 3u);

    // Lost or regained by a keymap change, as the hot key reports it.
    desk.hotKey->onHeldChanged(false);
    EXPECT_TRUE(settings->shortcutUnavailable());
    EXPECT_FALSE(delegate->registered());
    EXPECT_EQ(helperTasks->pendingTimers(), 1u);
    desk.hotKey->onHeldChanged(true);
    EXPECT_FALSE(settings->shortcutUnavailable());
    EXPECT_EQ(helperTasks->pendingTimers(), 0u);

    // Where trying again cannot help, nothing is scheduled.
    desk = Desk();
    desk.registerSucceeds = false;
    // The hot key now says a retry is pointless, so the flag is set as before but no timer starts.
    // The first delegate left none pending, so the count of 0 speaks for the second.
    desk.retryable = false;
    auto second = makeDelegate();
    second->launch();
    EXPECT_TRUE(settings->shortcutUnavailable());
    EXPECT_EQ(helperTasks->pendingTimers(), 0u);
}

TEST_F(SweepDelegateTest, WhileASweepRunsOnlyAForcedCloseGoesThrough) {
    auto delegate = makeDelegate();
    delegate->launch();
    delegate->press();
    ASSERT_EQ(desk.models.size(), 1u) << delegate->isOpening() << " reads " << desk.snapshotReads;
    auto model = desk.models.back();
    // Starts a sweep whose job stays queued in `tasks`, which keeps the model busy for the checks
    // that follow.
    model->activate(model->slices()[0].id);
    ASSERT_TRUE(model->busy());

    // Four ways to close are tried in turn: the shortcut, a direct close, the panel's own request
    // and a click outside. The same panel must survive them, and no second one may open.
    desk.pressHandler();
    drain();
    delegate->close(true, false);
    desk.panels.back()->onClose();
    desk.clickHandler(QPoint(10, 10));
    drain();
    EXPECT_TRUE(delegate->isOpen());
    EXPECT_EQ(desk.panels.size(), 1u);
    EXPECT_FALSE(desk.panels.back()->hidden);

    // Runs the sweep and applies its outcome; with the model idle again, an ordinary press closes
    // the panel.
    tasks->runAll();
    EXPECT_FALSE(model->busy());
    delegate->press();
    EXPECT_FALSE(delegate->isOpen());
}

// Switching Quick Sweep off, Quit over the bus and SIGTERM all end the helper one way: the panel goes and
// the shortcut is let go at once; the program ends only once the running sweep's outcome is applied (its
// removals audited, the snapshot file reduced, the main program told).
TEST_F(SweepDelegateTest, QuitMidSweepWaitsForTheSweepToBeApplied) {
    for (const char* way : {"disabled", "Quit", "SIGTERM"}) {
        SCOPED_TRACE(way);
        desk = Desk();
        // The "disabled" round switched this off, and the sweep of the round before took "Caches"
        // out of the file, so both are put back for the next way.
        settings->setEnabled(true);
        twoSlices(now).write(SweepSnapshot::standardURL());
        auto delegate = makeDelegate();
        delegate->launch();
        delegate->press();
        auto panel = desk.panels.back();
        std::weak_ptr<PieModel> model = desk.models.back();
        desk.models.back()->activate(desk.models.back()->slices()[0].id);
        // Drops the test's own references, so the weak pointer shows whether the delegate, or the
        // sweep still waiting, keeps the model alive.
        desk.models.clear();

        std::unique_ptr<QuitSignals> onSignal;
        if (std::string(way) == "disabled") {
            settings->setEnabled(false);
            delegate->settingsChanged();
        } else if (std::string(way) == "Quit") {
            delegate->requestQuit();
        } else {
            SweepDelegate* target = delegate.get();
            // Declared after the delegate, so it is destroyed first and its raw pointer never
            // dangles.
            onSignal = std::make_unique<QuitSignals>([target] { target->requestQuit(); });
            // Must hold before the raise: without a handler, SIGTERM would end the test process.
            ASSERT_TRUE(onSignal->installed());
            std::raise(SIGTERM);
            // The signal reaches requestQuit() through the event loop, so the loop is given up to
            // 50 turns and stops as soon as quitting begins.
            for (int i = 0; i < 50 && !delegate->quitting(); ++i) drain();
        }
        EXPECT_TRUE(delegate->quitting());
        EXPECT_FALSE(delegate->isOpen());
        EXPECT_TRUE(panel->hidden);
        EXPECT_TRUE(model.expired()) << "the closed panel's model is released";
        EXPECT_EQ(desk.unregisters, 1);
        EXPECT_FALSE(delegate->registered());
        // Gives a queued quit the chance to show itself; none may come while the sweep is pending.
        drain();
        EXPECT_EQ(desk.quits, 0);

        // Nothing opens any more on the way out.
        delegate->press();
        EXPECT_EQ(desk.panels.size(), 1u);

        // Jobs and posts are run apart to separate the sweep's work from its outcome reaching the
        // main thread; quitting belongs to the second step.
        tasks->runJobs();  // the sweep and its file work
        EXPECT_EQ(desk.quits, 0) << "not before the outcome is applied";
        tasks->runPosts();
        EXPECT_EQ(desk.quits, 1);
        EXPECT_EQ(desk.dataChanges, 1);
        // Read back from disk, so this checks the stored file and not the model's memory: "Caches"
        // was swept and "Logs" is left.
        const std::optional<SweepSnapshot> left = SweepSnapshot::read(SweepSnapshot::standardURL());
        ASSERT_TRUE(left);
        ASSERT_EQ(left->slices.size(), 1u);
        EXPECT_EQ(left->slices[0].name, "Logs");
        // A repeated request after the end must not quit twice.
        delegate->requestQuit();
        EXPECT_EQ(desk.quits, 1);
    }
}

TEST_F(SweepDelegateTest, QuitWithoutASweepEndsAtOnce) {
    auto delegate = makeDelegate();
    delegate->launch();
    delegate->press();
    // With no sweep to wait for, the panel is hidden and quit is called before this returns, so no
    // drain() is needed. The second request changes nothing.
    delegate->requestQuit();
    EXPECT_TRUE(desk.panels.back()->hidden);
    EXPECT_EQ(desk.quits, 1);
    delegate->requestQuit();
    EXPECT_EQ(desk.quits, 1);
}

}  // namespace SweepDelegateTest

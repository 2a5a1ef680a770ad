/*
 * Drives PieModel without threads, a real Trash or a real delay. An action queues a job on
 * ManualTaskRunner; the job calls FakeRunner, which answers from a script, and a posted step hands
 * the result back to the model. Tests run jobs and posts by hand, so they can look at the state
 * between the two or release the model there. The fixture owns the runner, the task queue, the
 * countdown's state and the counters, and make() wires them into each model. Script the answer
 * before running the job.
 */
#include "core/PieModel.h"

#include "core/FormatBytes.h"
#include "core/ManualTaskRunner.h"
#include "core/PieLayout.h"
#include "platform/PreferencesStore.h"
#include "sweep/SweepError.h"
#include "QtWarnings.h"
#include "TempDir.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocale>
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <ostream>
#include <stdexcept>
#include <thread>

using namespace std::chrono_literals;

// GoogleTest finds PrintTo by the argument's namespace, so it has to stand beside the global
// PieToast and not inside PieModelTest. Without it a failed comparison would print raw bytes.
void PrintTo(const PieToast& toast, std::ostream* out) {
    *out << "{\"" << toast.text.toStdString() << "\", undo " << toast.canUndo << ", openApp "
         << toast.action.has_value() << "}";
}

// A center holds one of three forms. The last branch reads hovered() without a test, so a fourth
// form would need its own branch before it. A slice's name is read just for safe kinds, as the
// needs-call kind is told by its count.
void PrintTo(const PieCenter& center, std::ostream* out) {
    if (auto f = center.free())
        *out << "free{\"" << f->text.toStdString() << "\", \"" << f->word.toStdString() << "\", stale "
             << (f->staleDays ? std::to_string(*f->staleDays) : "none") << "}";
    else if (auto m = center.message())
        *out << "message{\"" << m->text.toStdString() << "\"}";
    else
        *out << "hovered{" << (center.hovered()->kind.isSafe() ? center.hovered()->kind.slice().name : "needs call")
             << "}";
}

namespace PieModelTest {

// Fixed times make ages exact, whatever the real clock says. The scan started 9999.5 seconds
// before now; the half second makes a scan id that was rounded on its way through the file compare
// unequal.
constexpr double now = 1'800'000'000;
constexpr double scanID = 1'799'990'000.5;
// Decimal, like the units of formatBytes().
constexpr uint64_t GB = 1'000'000'000;

// A runner that answers each sweep with the next scripted step (a step may throw) and records what it got.
class FakeRunner : public SweepRunnerProtocol {
public:
    // Holds copies, so a check made after the model has reduced its snapshot still sees what the
    // runner was given at the time.
    struct Call {
        std::vector<SweepSlice> slices;
        SweepSnapshot snapshot;
    };

    SweepResult sweep(const std::vector<SweepSlice>& slices, const SweepSnapshot& snapshot) override {
        // Recorded before the script is looked at, so a sweep that throws is counted too.
        calls.push_back({slices, snapshot});
        // Without a script the sweep succeeds and does nothing: no batch, no swept ids and no
        // bytes.
        if (script.empty()) return {};
        // The step leaves the queue before it runs. If it throws, it is used up all the same and
        // the next sweep gets the next step.
        auto step = std::move(script.front());
        script.pop_front();
        return step();
    }
    int64_t undo(const Uuid& batch) override {
        // Remembers which batch was asked for. The answer is the count of items put back and stays
        // the same until a test changes it.
        undone.push_back(batch);
        return undoAnswer;
    }

    void answer(SweepResult result) { script.push_back([result] { return result; }); }
    template <typename Error>
    void fail(Error error) {
        // The return type has to be written out: a lambda that just throws would be taken as
        // returning void and wouldn't fit the script. The error is thrown with its own type, so
        // fail(42) throws an int, which no handler for std::exception catches.
        script.push_back([error]() -> SweepResult { throw error; });
    }

    std::deque<std::function<SweepResult()>> script;
    std::vector<Call> calls;
    int64_t undoAnswer = 0;
    std::vector<Uuid> undone;
};

// A countdown the test drives: it counts starts and cancels and fires when told.
class FakeCountdown : public CountdownTimer {
public:
    // Lives outside the timer because the model owns the timer. The test keeps its own pointer and
    // can read the counts after the model is gone.
    struct State {
        int starts = 0;
        int cancels = 0;
        bool running = false;
        std::chrono::milliseconds delay{0};
        std::function<void()> fire;
        // Runs out, as the real one does: no longer running, then fires.
        void expire() {
            running = false;
            // The callback is moved out before it is called, so it may start the countdown again
            // without replacing the function that is still running.
            auto f = std::move(fire);
            if (f) f();
        }
    };
    explicit FakeCountdown(std::shared_ptr<State> state) : state_(std::move(state)) {}
    // Keeps the two counts and clears the rest. Dropping fire matters most: a callback left in the
    // shared state could reach into a model that no longer exists.
    ~FakeCountdown() override { *state_ = State{state_->starts, state_->cancels, false, {}, {}}; }

    void start(std::chrono::milliseconds delay, std::function<void()> fire) override {
        // Starting a running countdown replaces its delay and callback and adds no cancel, so a
        // restart shows up as one more start.
        ++state_->starts;
        state_->running = true;
        state_->delay = delay;
        state_->fire = std::move(fire);
    }
    void cancel() override {
        // Counts calls, whether or not the countdown was running.
        ++state_->cancels;
        state_->running = false;
        state_->fire = {};
    }
    bool isRunning() const override { return state_->running; }

private:
    std::shared_ptr<State> state_;
};

// The path follows from the id, so two items with the same id and size are equal wherever a test
// builds them.
SweepItem item(int64_t id, uint64_t bytes) { return SweepItem{id, "/home/me/junk/" + std::to_string(id), bytes}; }

// Three safe slices and two items that need a decision: ring ids 0 to 2 safe ("1" to "3"), 3 needs call ("4").
SweepSnapshot readySnapshot(double ageDays = 1) {
    SweepSnapshot s;
    // An age in days times 86400 seconds: the default is one day before now.
    s.writtenAt = now - ageDays * 86400;
    s.scanID = scanID;
    s.reviewCount = 2;
    // Each slice's bytes are the sum of its items, here 100 + 50 = 150. Keep that when changing an
    // item, since tests expect 50 to be left of Caches once item 1 is swept.
    s.slices = {
        SweepSlice{"Caches", "Apps rebuild them.", 150, {item(1, 100), item(2, 50)}},
        SweepSlice{"Logs", "Old logs.", 30, {item(3, 30)}},
        SweepSlice{"Trash bins", "Already thrown away.", 20, {item(4, 20)}},
    };
    return s;
}

SweepResult result(std::set<int64_t> swept, uint64_t freed, bool batch = true, std::set<int64_t> gone = {},
                   std::vector<std::string> skipped = {}) {
    SweepResult r;
    // Each batch gets a fresh id, so an undo check can tell which sweep it belongs to. Without a
    // batch there is nothing an undo could name.
    if (batch) r.batch = Uuid::random();
    r.freedBytes = freed;
    r.sweptIDs = std::move(swept);
    r.goneIDs = std::move(gone);
    r.skipped = std::move(skipped);
    return r;
}

class PieModelTest : public ::testing::Test {
protected:
    // Sizes in toasts follow the default locale, so a fixed one keeps "1.2 GB" from turning into
    // "1,2 GB" on another machine. TearDown() puts the system's back for the tests that follow.
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }

    // With `realCountdown`, the program's own countdown on the boot clock, over `finishDelay`.
    std::unique_ptr<PieModel> make(std::optional<SweepSnapshot> snapshot = readySnapshot(),
                                   uint64_t freeBytes = 100'000'000'000, uint64_t totalBytes = 500'000'000'000,
                                   bool realCountdown = false, std::chrono::milliseconds finishDelay = 3000ms) {
        // Each model shares the fixture's runner, queue and countdown state. The runner is read
        // when the model is made, so a test that wants another one has to set it before calling
        // this. A null countdown makes the model use its own.
        auto model = std::make_unique<PieModel>(
            std::move(snapshot), freeBytes, totalBytes, runner, now, settings, snapshotPath, finishDelay,
            [this] { ++didChange; }, tasks, [this] { return clock; },
            realCountdown ? nullptr : std::make_unique<FakeCountdown>(countdown));
        model->onFinished = [this] { ++finished; };
        model->onOpenNeedsCall = [this] { ++openedNeedsCall; };
        model->onOpenApp = [this] { ++openedApp; };
        // The connection ends with the model, its sender. The callbacks reach into the fixture, so
        // a model must not outlive it.
        QObject::connect(model.get(), &PieModel::changed, [this] { ++changes; });
        return model;
    }

    // Runs the sweep's job and its hand-back to the GUI thread.
    void finishSweep() { tasks->runAll(); }

    // A model whose first slice was just swept into `swept`, with the needs-rescan flag and the count of
    // didChange cleared first.
    std::unique_ptr<PieModel> afterSweep(const SweepResult& swept) {
        settings.setNeedsRescan(false);
        didChange = 0;
        auto model = make();
        // The answer must be in the script before the job runs, or the fake would give its empty
        // result.
        runner->answer(swept);
        model->activate(0);
        finishSweep();
        return model;
    }

    // Reads the file anew at each call, so it shows what was really written and not what the model
    // holds.
    std::optional<SweepSnapshot> file() const { return SweepSnapshot::read(snapshotPath); }
    const SweepSlice& sliceOf(const PieModel& model, int id) const { return model.slices().at(id).kind.slice(); }

    // Declared before snapshotPath and settings because both build their paths from it. Members
    // are destroyed in reverse order, so the folder also outlasts them.
    TempDir dir;
    std::string snapshotPath = dir / "sweep.json";
    QuickSweepSettings settings{std::make_shared<PreferencesStore>("pie-test", dir / "shared.sqlite")};
    std::shared_ptr<FakeRunner> runner = std::make_shared<FakeRunner>();
    std::shared_ptr<ManualTaskRunner> tasks = std::make_shared<ManualTaskRunner>();
    std::shared_ptr<FakeCountdown::State> countdown = std::make_shared<FakeCountdown::State>();
    // The model reads this through a callback, not as a copy taken when it was made.
    double clock = now;
    int didChange = 0;
    int finished = 0;
    int openedNeedsCall = 0;
    int openedApp = 0;
    int changes = 0;
};

// The text is made of up to three parts in a fixed order: what was freed, what was skipped and
// what is left to finish. The Trash remark comes just when the first part stands alone. Of several
// notes the first is shown beside the count of all: two notes give "Skipped 2: already gone."
TEST_F(PieModelTest, ToastOfAResult) {
    struct Case {
        const char* what;
        SweepResult result;
        // On a critically full disk a sweep that freed something adds the line about emptying the
        // Trash and offers the app. One that freed nothing reads as usual.
        bool critical;
        PieToast want;
    };
    // result() has no argument for failures, so the count is set on a copy.
    auto withFailures = [](SweepResult r, int64_t failed) {
        r.failedCount = failed;
        return r;
    };
    const auto openApp = PieToast::Action::openApp;
    // Undo is offered when there is a batch and at least one item was swept; the bytes don't
    // decide. An empty file moved to the Trash frees 0 bytes and can be undone, while a batch with
    // no swept item can't.
    const std::vector<Case> cases = {
        {"clean sweep", result({1}, 1'200'000'000), false, {"Freed 1.2 GB \u00B7 in the Trash", true, {}}},
        {"freed with notes", result({1}, 300'000'000, true, {}, {"already gone", "changed since the scan"}), false,
         {"Freed 300 MB. Skipped 2: already gone.", true, {}}},
        {"gone only", result({}, 0, false, {3}, {"already gone"}), false, {"Skipped 1: already gone.", false, {}}},
        {"failures only", withFailures(result({}, 0), 2), false, {"Open Tindlewick to finish the rest.", false, openApp}},
        {"freed with a failure", withFailures(result({1}, 5'000'000), 1), false,
         {"Freed 5 MB. Open Tindlewick to finish the rest.", true, openApp}},
        {"every part", withFailures(result({1}, 5'000'000, true, {}, {"quit Firefox first"}), 1), false,
         {"Freed 5 MB. Skipped 1: quit Firefox first. Open Tindlewick to finish the rest.", true, openApp}},
        {"nothing", result({}, 0, false), false, {"Nothing safe to sweep", false, {}}},
        {"a batch that moved nothing", result({}, 0, true), false, {"Nothing safe to sweep", false, {}}},
        {"gone without a note", result({}, 0, true, {3}), false, {"Already gone", false, {}}},
        {"an empty file moved", result({1}, 0, true), false, {"Nothing safe to sweep", true, {}}},
        {"critical, freed", result({1}, 2'000'000'000), true,
         {"Freed 2 GB \u00B7 in the Trash\nSpace comes back when the Trash is emptied", true, openApp}},
        {"critical, nothing freed", result({}, 0, false, {3}, {"already gone"}), true,
         {"Skipped 1: already gone.", false, {}}},
        // A note naming a file shows the name's direction marks and line breaks instead of obeying them.
        {"a hostile name in a note", result({}, 0, false, {3}, {"gnp\u202Eexe.png\nx now needs your call"}), false,
         {"Skipped 1: gnp<U+202E>exe.png\\nx now needs your call.", false, {}}},
    };
    for (const auto& c : cases) EXPECT_EQ(PieModel::toast(c.result, c.critical), c.want) << c.what;
}

TEST_F(PieModelTest, CenterOfEachOpening) {
    const QString scanning = "Tindlewick is scanning. Try again in a minute.";
    SweepSnapshot noSlices = readySnapshot();
    noSlices.slices.clear();
    noSlices.reviewCount = 0;
    // Builds the expected text with formatBytes() itself; the numbers' form is pinned in that
    // function's own tests.
    auto free = [](uint64_t bytes, const char* word, std::optional<int64_t> stale = {}) {
        return PieCenter(PieCenter::Free{formatBytes(bytes), word, stale});
    };
    struct Case {
        const char* what;
        std::optional<SweepSnapshot> snapshot;
        uint64_t freeBytes;
        uint64_t totalBytes;
        std::optional<int> hovered;
        PieCenter want;
    };
    // The word follows the free share: 49 of 500 GB is 9.8 percent and Tight, 50 is 10 percent and
    // Okay, 100 is 20 percent and Roomy. A total of 0 must not be divided by and reads Tight. Age
    // is cut to whole days, 12.5 to 12. A scanning placeholder is believed at 60 seconds but no
    // longer at 7201, one second over two hours.
    const std::vector<Case> cases = {
        {"no snapshot", std::nullopt, 50 * GB, 500 * GB, {}, PieCenter::Message{"Open Tindlewick to scan"}},
        {"placeholder", SweepSnapshot::scanning(now - 60), 50 * GB, 500 * GB, {}, PieCenter::Message{scanning}},
        {"placeholder of a scan that never ended", SweepSnapshot::scanning(now - 7201), 50 * GB, 500 * GB, {},
         PieCenter::Message{"Open Tindlewick to scan"}},
        {"50 of 500 GB", readySnapshot(), 50 * GB, 500 * GB, {}, free(50 * GB, "Okay")},
        {"100 of 500 GB", readySnapshot(), 100 * GB, 500 * GB, {}, free(100 * GB, "Roomy")},
        {"49 of 500 GB", readySnapshot(), 49 * GB, 500 * GB, {}, free(49 * GB, "Tight")},
        {"total 0", readySnapshot(), 50 * GB, 0, {}, free(50 * GB, "Tight")},
        {"12 days old", readySnapshot(12.5), 50 * GB, 500 * GB, {}, free(50 * GB, "Okay", 12)},
        {"hovering a safe slice", readySnapshot(), 50 * GB, 500 * GB, 1,
         PieCenter::Hovered{PieSliceKind::safe(readySnapshot().slices[1])}},
        {"hovering the needs-call slice", readySnapshot(), 50 * GB, 500 * GB, 3, PieCenter::Hovered{PieSliceKind::needsCall(2)}},
        {"hovering an id no slice has", readySnapshot(), 50 * GB, 500 * GB, 7, free(50 * GB, "Okay")},
        {"no slices", noSlices, 50 * GB, 500 * GB, {}, PieCenter::Message{"Nothing safe to sweep"}},
    };
    for (const auto& c : cases) {
        auto model = make(c.snapshot, c.freeBytes, c.totalBytes);
        // Called in each case, with no value where nothing is hovered. An id that no slice has
        // falls back to the free-space text.
        model->setHovered(c.hovered);
        EXPECT_EQ(model->center(), c.want) << c.what;
    }
    // Neither creating nor reading touches the file or the other program.
    EXPECT_FALSE(std::filesystem::exists(snapshotPath));
    // Reading the center must stay free of side effects, as it can be asked for at any time.
    EXPECT_EQ(didChange, 0);
    EXPECT_TRUE(runner->calls.empty());
}

TEST_F(PieModelTest, SweepingASliceWholeAndThenOneInParts) {
    auto model = make();
    const SweepSnapshot original = readySnapshot();

    // Caches, swept in two goes: the first takes item 1 only.
    runner->answer(result({1}, 100));
    model->activate(0);
    EXPECT_TRUE(model->busy());
    EXPECT_EQ(runner->calls.size(), 0u); // handed off, not yet run
    finishSweep();
    ASSERT_EQ(runner->calls.size(), 1u);
    EXPECT_EQ(runner->calls[0].slices, std::vector<SweepSlice>{original.slices[0]});
    // The runner gets the slices to sweep and, beside them, the whole snapshot.
    EXPECT_EQ(runner->calls[0].snapshot, original);
    EXPECT_FALSE(model->busy());
    // Item 2 is still there, so the slice counts as reduced and not as swept.
    EXPECT_TRUE(model->swept().empty());
    // The file didn't exist before this sweep. It is written with just the removed item missing.
    EXPECT_EQ(file(), original.removing({1}));
    EXPECT_EQ(didChange, 1);
    EXPECT_EQ(sliceOf(*model, 0), (SweepSlice{"Caches", "Apps rebuild them.", 50, {item(2, 50)}}));
    EXPECT_EQ(model->slices().at(0).key, '1');
    // Four slices of 90 degrees, as before: a slice that shrinks keeps its place, key and angle,
    // so the pie doesn't move under the pointer.
    EXPECT_EQ(model->slices().at(0).endAngle, 90);
    EXPECT_EQ(model->toast(), (PieToast{"Freed 100 bytes \u00B7 in the Trash", true, {}}));
    EXPECT_TRUE(countdown->running);

    // Sweeping it again sends only what is left, against the reduced snapshot.
    runner->answer(result({2}, 50));
    model->activate(0);
    finishSweep();
    ASSERT_EQ(runner->calls.size(), 2u);
    EXPECT_EQ(runner->calls[1].slices[0].items, std::vector<SweepItem>{item(2, 50)});
    EXPECT_EQ(runner->calls[1].snapshot, original.removing({1}));
    // With items 1 and 2 both gone the slice is empty, and now its ring id counts as swept.
    EXPECT_EQ(model->swept(), std::set<int>{0});
    EXPECT_EQ(model->toast()->text, "Freed 50 bytes \u00B7 in the Trash");
    EXPECT_EQ(file(), original.removing({1, 2}));
    EXPECT_EQ(didChange, 2);

    // A swept slice is not swept again; the rest go together, in ring order, without the needs-call one.
    model->activate(0);
    model->key('1');
    // Neither the click nor the key queued a job, as slice 0 is swept already.
    EXPECT_EQ(tasks->pendingJobs(), 0u);
    // Item 3 is swept and item 4 turns out to have gone before.
    runner->answer(result({3}, 0, false, {4}, {"already gone"}));
    model->sweepAll();
    finishSweep();
    ASSERT_EQ(runner->calls.size(), 3u);
    ASSERT_EQ(runner->calls[2].slices.size(), 2u);
    EXPECT_EQ(runner->calls[2].slices[0].name, "Logs");
    EXPECT_EQ(runner->calls[2].slices[1].name, "Trash bins");
    // Gone items leave their slice just as swept ones do, so both slices end up empty and both ids
    // are in the set.
    EXPECT_EQ(model->swept(), (std::set<int>{0, 1, 2}));
    EXPECT_EQ(model->alreadyGone(), std::set<int>{2}) << "Trash bins had gone before: not swept by us";
    EXPECT_EQ(model->toast(), (PieToast{"Skipped 1: already gone.", false, {}}));

    // With no safe slice left the model answers at once and queues nothing.
    model->sweepAll();
    EXPECT_EQ(model->toast(), (PieToast{"Nothing safe to sweep", false, {}}));
    EXPECT_EQ(tasks->pendingJobs(), 0u);
}

TEST_F(PieModelTest, AnItemInTwoSlicesLeavesBoth) {
    SweepSnapshot s = readySnapshot();
    // The slice's bytes stay at 30, since the test looks just at what Caches has left.
    s.slices[1].items.push_back(item(2, 50)); // Logs also lists Caches' item 2
    auto model = make(s);
    runner->answer(result({2, 3}, 80));
    model->activate(1);
    finishSweep();
    EXPECT_EQ(model->swept(), std::set<int>{1});
    // Slice 0 wasn't part of the sweep, yet it loses item 2 because removal goes by item id across
    // the whole snapshot. 150 - 50 leaves 100 bytes; otherwise the file would be offered for
    // sweeping again.
    EXPECT_EQ(sliceOf(*model, 0).items, std::vector<SweepItem>{item(1, 100)});
    EXPECT_EQ(sliceOf(*model, 0).bytes, 100u);
}

// Three outcomes that follow different rules. The file is written and didChange called when an
// item was swept or gone. The countdown starts when there is a batch or bytes were freed. The
// rescan flag is set when the index went stale. The second and fourth rows keep the first two
// apart: a batch that removed nothing starts the countdown and writes no file, gone items do the
// opposite.
TEST_F(PieModelTest, WhatAResultLeavesBehind) {
    struct Case {
        const char* what;
        SweepResult result;
        bool fileWritten;
        bool countdown;
        bool needsRescan;
    };
    SweepResult stale = result({1}, 100);
    stale.indexStale = true;
    const std::vector<Case> cases = {
        {"freed with a batch", result({1}, 100), true, true, false},
        {"a batch that freed nothing", result({}, 0, true, {}, {"it's protected"}), false, true, false},
        {"bytes without a batch", result({1}, 100, false), true, true, false},
        {"gone only", result({}, 0, false, {1}, {"already gone"}), true, false, false},
        {"nothing removed", result({}, 0, false, {}, {"changed since the scan"}), false, false, false},
        {"index went stale", stale, true, true, true},
    };
    for (const auto& c : cases) {
        // The path, the settings and the counters belong to the fixture and outlive each case, so
        // they are reset, or one case's file would pass for the next one's.
        std::filesystem::remove(snapshotPath);
        settings.setNeedsRescan(false);
        didChange = 0;
        *countdown = {};
        auto model = make();
        runner->answer(c.result);
        model->activate(0);
        finishSweep();
        EXPECT_EQ(std::filesystem::exists(snapshotPath), c.fileWritten) << c.what;
        EXPECT_EQ(didChange, c.fileWritten ? 1 : 0) << c.what;
        EXPECT_EQ(countdown->running, c.countdown) << c.what;
        EXPECT_EQ(settings.needsRescan(), c.needsRescan) << c.what;
        // Checked for each outcome: a model left busy would ignore further sweeps.
        EXPECT_FALSE(model->busy()) << c.what;
    }
}

TEST_F(PieModelTest, ErrorsBecomeToastsAndLeaveTheRestAlone) {
    struct Case {
        const char* what;
        std::function<void(FakeRunner&)> script;
        PieToast want;
    };
    const auto openApp = PieToast::Action::openApp;
    // Known sweep errors have their own texts. Others, down to a thrown int, share the one about
    // finishing in the app. Scanning is the one row without a button, since waiting is what helps.
    const std::vector<Case> cases = {
        {"scanning", [](FakeRunner& r) { r.fail(SweepError::scanning()); },
         {"Tindlewick is scanning. Try again in a minute.", false, {}}},
        {"no index", [](FakeRunner& r) { r.fail(SweepError::noIndex()); }, {"Open Tindlewick to scan", false, openApp}},
        {"unreadable rules", [](FakeRunner& r) { r.fail(SweepError::rulesUnreadable("rules.json isn't valid")); },
         {"Your rules file can't be read, so Quick Sweep won't remove anything. Open Tindlewick to see what is wrong.",
          false, openApp}},
        {"rules with problems", [](FakeRunner& r) { r.fail(SweepError::rulesIncomplete("wide: too wide")); },
         {"Some of your rules can't be read, so Quick Sweep won't remove anything. Open Tindlewick to see what is wrong.",
          false, openApp}},
        {"anything else", [](FakeRunner& r) { r.fail(std::runtime_error("disk on fire")); },
         {"Open Tindlewick to finish the rest.", false, openApp}},
        {"another exception type", [](FakeRunner& r) { r.fail(42); }, {"Open Tindlewick to finish the rest.", false, openApp}},
    };
    for (const auto& c : cases) {
        didChange = 0;
        auto model = make();
        // Gives the model something to lose: a swept slice, a toast and a started countdown. A
        // failure right after opening couldn't show that earlier results are kept.
        runner->answer(result({4}, 20)); // Trash bins swept first
        model->activate(2);
        finishSweep();
        const auto slices = model->slices();
        // Compared as a difference, because the first sweep started the countdown and the
        // fixture's count runs on over the cases.
        const int starts = countdown->starts;
        c.script(*runner);
        model->activate(0);
        finishSweep();
        EXPECT_EQ(model->toast(), c.want) << c.what;
        EXPECT_EQ(model->slices(), slices) << c.what;
        EXPECT_EQ(model->swept(), std::set<int>{2}) << c.what;
        EXPECT_EQ(countdown->starts, starts) << c.what;
        // The one call comes from the first sweep; the failed one changed no file and so tells
        // nobody.
        EXPECT_EQ(didChange, 1) << c.what;
        EXPECT_FALSE(model->busy()) << c.what;
    }
}

TEST_F(PieModelTest, RescannedReadsTheFileAgain) {
    SweepSnapshot newer = readySnapshot(10); // another scan's snapshot, 10 days old already
    // Another scan is told by its id. sameScan below has different content under the same id, so
    // it doesn't count as an update.
    newer.scanID = scanID + 3600;
    newer.slices = {SweepSlice{"Thumbnails", "Made again when needed.", 70, {item(9, 70)}}};
    newer.reviewCount = 0;
    SweepSnapshot sameScan = readySnapshot();
    sameScan.slices.pop_back();

    struct Case {
        const char* what;
        std::optional<SweepSnapshot> onDisk;
        bool updated;
    };
    const std::vector<Case> cases = {
        {"a new scan's snapshot", newer, true},
        {"the same scan's snapshot", sameScan, false},
        {"the scanning placeholder", SweepSnapshot::scanning(now), false},
        {"no file", std::nullopt, false},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(snapshotPath);
        auto model = make();
        runner->answer(result({4}, 20));
        model->activate(2);
        finishSweep();
        // The first sweep has just written a reduced snapshot to this path, so the case's file has
        // to be put there after it.
        if (c.onDisk) c.onDisk->write(snapshotPath);
        else std::filesystem::remove(snapshotPath);
        const auto slices = model->slices();

        runner->fail(SweepError::rescanned());
        model->activate(0);
        finishSweep();
        EXPECT_FALSE(model->busy()) << c.what;
        if (c.updated) {
            EXPECT_EQ(model->toast(), (PieToast{"Updated to latest scan.", false, {}})) << c.what;
            EXPECT_EQ(model->slices(), PieLayout::slices(newer)) << c.what;
            // Ring ids are positions in one snapshot. Kept over to a new one, the old id 2 would
            // mark a slice nobody swept.
            EXPECT_TRUE(model->swept().empty()) << c.what;
            // The age is taken from the new file, ten days, and not from the one-day-old snapshot
            // the model opened with.
            EXPECT_EQ(model->center(), PieCenter(PieCenter::Free{formatBytes(100'000'000'000), "Roomy", 10}));
            // The next sweep goes against the new snapshot.
            runner->answer(result({9}, 70));
            model->activate(0);
            finishSweep();
            EXPECT_EQ(runner->calls.back().snapshot, newer) << c.what;
        } else {
            EXPECT_EQ(model->toast(), (PieToast{"Tindlewick was rescanned.", false, PieToast::Action::openApp}))
                << c.what;
            // Without a newer snapshot to show, the pie stays as it was and the toast sends the
            // user to the app.
            EXPECT_EQ(model->slices(), slices) << c.what;
            EXPECT_EQ(model->swept(), std::set<int>{2}) << c.what;
        }
    }
}

TEST_F(PieModelTest, WhileASweepRunsOnlyHoverAndUndoAct) {
    auto model = make();
    runner->answer(result({4}, 20));
    model->activate(2);
    finishSweep();
    runner->undoAnswer = 1;

    runner->answer(result({3}, 30));
    model->activate(1);
    // The job is queued and not run, which holds the model in its busy state for the calls that
    // follow.
    ASSERT_TRUE(model->busy());
    model->activate(0);
    model->sweepAll();
    model->key('1');
    model->activate(3); // even the hand-off waits
    EXPECT_EQ(openedNeedsCall, 0);
    model->setHovered(0);
    EXPECT_EQ(model->hovered(), 0);
    EXPECT_EQ(model->center(), PieCenter(PieCenter::Hovered{model->slices()[0].kind}));

    model->undo(); // the first sweep's Undo is still on offer; it runs behind the sweep
    EXPECT_TRUE(model->busy());

    // Jobs run in the order they were queued, so the sweep comes before the undo. Running them one
    // by one shows that there are two and that the ignored calls added none.
    ASSERT_TRUE(tasks->runNextJob()); // the sweep's job
    ASSERT_TRUE(tasks->runNextJob()); // the undo's job
    EXPECT_EQ(runner->undone.size(), 1u);
    EXPECT_EQ(runner->calls.size(), 2u);
    // Hands back both results in turn. The undo's toast is the last and replaces the sweep's.
    tasks->runPosts();
    EXPECT_EQ(model->toast(), (PieToast{"Put back 1 item", false, {}}));
    EXPECT_FALSE(model->busy());
}

TEST_F(PieModelTest, TheNeedsCallSliceHandsOver) {
    auto model = make();
    // The click and the key '4' take the same path: the callback is called at once and no job is
    // queued.
    model->activate(3);
    model->key('4');
    EXPECT_EQ(openedNeedsCall, 2);
    EXPECT_FALSE(model->busy());
    EXPECT_FALSE(model->toast());
    EXPECT_EQ(tasks->pendingJobs(), 0u);
    model->key('7'); // no slice carries it
    model->activate(9);
    EXPECT_EQ(tasks->pendingJobs(), 0u);
    EXPECT_EQ(openedApp, 0);

    // The owner may clear its callbacks, and release the model, from inside the hand-off.
    PieModel* raw = model.get();
    // The callback clears the very function that is running and then destroys the model. That
    // works just as long as activate() calls a copy and touches no member afterwards.
    raw->onOpenNeedsCall = [&] {
        ++openedNeedsCall;
        raw->onOpenNeedsCall = nullptr;
        model.reset();
    };
    // raw dangles once this returns, so the checks below use the counter and the empty pointer.
    raw->activate(3);
    EXPECT_EQ(openedNeedsCall, 3);
    EXPECT_FALSE(model);
}

TEST_F(PieModelTest, FinishCountdown) {
    auto model = make();
    model->setHovered(1); // no countdown yet: nothing to restart
    EXPECT_EQ(countdown->starts, 0);

    runner->answer(result({4}, 20));
    model->activate(2);
    finishSweep();
    EXPECT_EQ(countdown->starts, 1);
    EXPECT_EQ(countdown->delay, 3000ms);

    // A real change of the hovered slice restarts it; the same value again does not.
    model->setHovered(1);
    EXPECT_EQ(countdown->starts, 1);
    model->setHovered(0);
    // Leaving the pie is a change as well: slice 1 to 0 and then 0 to none are two restarts, from
    // 1 start to 3.
    model->setHovered(std::nullopt);
    EXPECT_EQ(countdown->starts, 3);

    countdown->expire();
    EXPECT_EQ(finished, 1);
    model->setHovered(2); // ran out: nothing to restart
    EXPECT_EQ(countdown->starts, 3);

    // Every action stops it.
    const std::vector<std::pair<const char*, std::function<void()>>> actions = {
        {"activate", [&] { model->activate(3); }},
        {"sweepAll", [&] { model->sweepAll(); }},
        {"key", [&] { model->key('7'); }},
        {"undo", [&] { model->undo(); }},
    };
    for (const auto& [what, act] : actions) {
        // Set by hand, so that each action meets a running countdown without a sweep of its own
        // before it. key('7') finds no slice and still has to stop it.
        countdown->running = true;
        act();
        EXPECT_FALSE(countdown->running) << what;
        // Finishes whatever the action queued, or the model would still be busy for the next one.
        finishSweep();
    }
    // Being stopped is not the same as running out: none of the four actions may finish the pie.
    EXPECT_EQ(finished, 1);
}

TEST_F(PieModelTest, TheBootClockCountdownFinishesOnceAndNeverAfterRelease) {
    // The real timer fires through the event loop, so a plain sleep wouldn't let it run. 150 ms
    // leaves a wide margin over the 20 ms delay.
    auto spin = [](std::chrono::milliseconds forHowLong) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < forHowLong.count()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    };
    auto model = make(readySnapshot(), 1, 2, true, 20ms);
    runner->answer(result({4}, 20));
    model->activate(2);
    finishSweep();
    spin(150ms);
    EXPECT_EQ(finished, 1);

    model = make(readySnapshot(), 1, 2, true, 20ms);
    runner->answer(result({4}, 20));
    model->activate(2);
    finishSweep();
    // The countdown was started by the finished sweep and is still running here. Destroying the
    // model has to stop it, or the count would reach 2.
    model.reset(); // closed before the delay ran out
    spin(150ms);
    EXPECT_EQ(finished, 1);
}

TEST_F(PieModelTest, Undo) {
    struct Case {
        int64_t restored;
        const char* text;
    };
    for (const Case& c : {Case{1, "Put back 1 item"}, Case{3, "Put back 3 items"}, Case{0, "Nothing to put back"}}) {
        // Kept in a variable because the batch id is random and is compared with what the runner
        // was asked to put back.
        const SweepResult swept = result({1, 2}, 150);
        auto model = afterSweep(swept);
        runner->undoAnswer = c.restored;
        runner->undone.clear();
        model->undo();
        finishSweep();
        ASSERT_EQ(runner->undone, std::vector<Uuid>{*swept.batch}) << c.text;
        EXPECT_EQ(model->toast(), (PieToast{c.text, false, {}}));
        EXPECT_EQ(settings.needsRescan(), c.restored > 0) << c.text;
        // The sweep accounts for one call. The undo adds a second when something came back, and
        // with 0 restored neither the flag nor the count moves.
        EXPECT_EQ(didChange, c.restored > 0 ? 2 : 1) << c.text;
        // Undo changes nothing in the pie, and a second one does nothing at all.
        EXPECT_EQ(model->swept(), std::set<int>{0}) << c.text;
        // The offer ends with the first undo, so the runner must not be asked for the same batch
        // twice.
        model->undo();
        finishSweep();
        EXPECT_EQ(runner->undone.size(), 1u) << c.text;
    }

    // No Undo on offer: a sweep without a batch.
    auto model = make();
    // The item was gone already and no batch was made, so there is nothing to take back and the
    // undo must not reach the runner.
    runner->answer(result({}, 0, false, {3}, {"already gone"}));
    model->activate(1);
    finishSweep();
    runner->undone.clear();
    model->undo();
    finishSweep();
    EXPECT_TRUE(runner->undone.empty());
}

// The Trash and the audit log may be slow: Undo puts the batch back on the runner, as a sweep runs, and
// the toast, the needs-rescan flag and didChange follow once it ends. A second Undo meanwhile does nothing,
// and a model released meanwhile is left alone while the batch still comes back.
TEST_F(PieModelTest, UndoPutsBackOnTheRunnerAndReportsWhenItEnds) {
    class ThreadRecordingRunner : public FakeRunner {
    public:
        int64_t undo(const Uuid& batch) override {
            // Notes the thread on which the runner is called, then leaves the answer to the fake.
            undoThread = std::this_thread::get_id();
            return FakeRunner::undo(batch);
        }
        std::thread::id undoThread;
    };
    auto recording = std::make_shared<ThreadRecordingRunner>();
    // Set before afterSweep() makes the model, which gets the runner at that moment. The second
    // pointer keeps the derived type for reading undoThread.
    runner = recording;
    for (const bool released : {false, true}) {
        SCOPED_TRACE(released ? "released meanwhile" : "kept");
        const SweepResult swept = result({1, 2}, 150);
        auto model = afterSweep(swept);
        const PieToast offered = *model->toast();
        ASSERT_TRUE(offered.canUndo);
        runner->undoAnswer = 2;
        runner->undone.clear();
        // The count is shared by all models in the program, so the test compares with the value it
        // finds and doesn't expect zero.
        const int before = PieModel::runningSweeps();

        model->undo();
        model->undo(); // taken once
        EXPECT_TRUE(runner->undone.empty()); // nothing put back on the GUI thread
        EXPECT_EQ(model->toast(), offered);
        // An undo counts as a running sweep, so whoever waits for sweeps to end waits for it as
        // well.
        EXPECT_EQ(PieModel::runningSweeps(), before + 1);
        EXPECT_EQ(tasks->pendingJobs(), 1u);

        // Runs the jobs on another thread, as a pool would. The join ends that thread before the
        // results are read, so the checks need no lock.
        std::thread([this] { tasks->runJobs(); }).join();
        EXPECT_NE(recording->undoThread, std::this_thread::get_id());
        EXPECT_EQ(runner->undone, std::vector<Uuid>{*swept.batch});
        // The flag is already set by the job, while the toast and didChange wait for the
        // hand-back.
        EXPECT_TRUE(settings.needsRescan());
        EXPECT_EQ(model->toast(), offered); // not yet back on the GUI thread
        EXPECT_EQ(didChange, 1);

        // Released at the worst moment, between the job's end and the hand-back. The posted step
        // must leave the model alone and still call didChange and lower the count.
        if (released) model.reset();
        tasks->runPosts();
        EXPECT_EQ(didChange, 2);
        EXPECT_EQ(PieModel::runningSweeps(), before);
        if (!released) {
            EXPECT_EQ(model->toast(), (PieToast{"Put back 2 items", false, {}}));
        }
    }
}

TEST_F(PieModelTest, ReleasedMidSweep) {
    auto model = make();
    SweepResult stale = result({1, 2}, 150);
    stale.indexStale = true;
    runner->answer(stale);
    model->activate(0);
    // Takes away this model's own sweep; what is left belongs to others in the same program.
    const int othersRunning = PieModel::runningSweeps() - 1;
    int waited = 0;
    PieModel::whenNoSweepRuns([&] { ++waited; });
    EXPECT_EQ(waited, 0);

    model.reset(); // the panel closed by force
    // The job writes the file and the flag without the model, since the items are in the Trash
    // whether or not somebody is still looking.
    tasks->runJobs();
    EXPECT_EQ(file(), readySnapshot().removing({1, 2}));
    EXPECT_TRUE(settings.needsRescan());
    EXPECT_EQ(didChange, 0); // on the GUI thread, with the hand-back
    // The job has ended but its hand-back hasn't, and the sweep counts as running until then.
    EXPECT_EQ(waited, 0);
    tasks->runPosts();
    EXPECT_EQ(didChange, 1);
    EXPECT_EQ(waited, 1);
    EXPECT_EQ(PieModel::runningSweeps(), othersRunning);
    // The counters are never negative, so a sum of 0 means that none of the released model's three
    // callbacks ran.
    EXPECT_EQ(finished + openedApp + openedNeedsCall, 0);
    EXPECT_EQ(countdown->starts, 0);

    if (othersRunning == 0) {
        // With nothing running the callback is called at once, before whenNoSweepRuns() returns.
        // That can be checked just when no other sweep was running.
        PieModel::whenNoSweepRuns([&] { ++waited; });
        EXPECT_EQ(waited, 2);
    }
}

TEST_F(PieModelTest, OneChangeNoticePerChangedValue) {
    auto model = make();
    changes = 0;
    model->setHovered(1);
    model->setHovered(1);
    EXPECT_EQ(changes, 1);

    runner->answer(result({1}, 100));
    model->activate(0);
    EXPECT_EQ(changes, 2); // busy
    finishSweep();
    // Three notices for three changed values. Item 2 is left in the slice, so the swept set didn't
    // change and adds none.
    EXPECT_EQ(changes, 5); // slices, toast, busy
}

// What the pie recovers from without a word to the user still leaves a line: a snapshot it cannot write
// (its place is a folder: a mode would not stop root), an undo or a sweep that failed.
TEST_F(PieModelTest, FailuresTheToastDoesNotNameLeaveALine) {
    // Writing a file over a folder fails for any user, which makes this failure the same on every
    // machine.
    std::filesystem::create_directory(snapshotPath);
    {
        // The block ends this collector before the next one is made, so the lines of the two parts
        // don't mix.
        QtWarnings warnings;
        afterSweep(result({1}, 100));
        const auto lines = warnings.in("tindlewick.sweep");
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("cannot write the snapshot"), std::string::npos) << lines[0];
    }

    class FailingUndo : public FakeRunner {
    public:
        // Throws where a real runner would fail, so the model has to catch it in the job and still
        // end the undo.
        int64_t undo(const Uuid&) override { throw std::runtime_error("the Trash is gone"); }
    };
    runner = std::make_shared<FailingUndo>();
    auto model = afterSweep(result({1}, 100));
    // Made after the sweep on purpose: the folder is still in the snapshot's place, so that sweep
    // leaves a warning of its own, which would otherwise count below.
    QtWarnings warnings;
    model->undo();
    finishSweep();
    // To the user a failed undo looks like one that found nothing; the reason is just in the line.
    EXPECT_EQ(model->toast(), (PieToast{"Nothing to put back", false, {}}));
    const auto trash = warnings.in("tindlewick.trash");
    ASSERT_EQ(trash.size(), 1u);
    EXPECT_NE(trash[0].find("the Trash is gone"), std::string::npos) << trash[0];

    runner->fail(42);
    model->activate(1);
    finishSweep();
    // One line, for the int that was thrown. The failed sweep changed nothing, so no attempt to
    // write the snapshot adds a second.
    EXPECT_EQ(warnings.in("tindlewick.sweep").size(), 1u);
}

}  // namespace PieModelTest

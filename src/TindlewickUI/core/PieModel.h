#pragma once
#include "core/CountdownTimer.h"
#include "core/PieCenter.h"
#include "core/PieSliceLayout.h"
#include "core/PieToast.h"
#include "core/TaskRunner.h"

#include "sweep/QuickSweepSettings.h"
#include "sweep/SweepResult.h"
#include "sweep/SweepRunnerProtocol.h"
#include "sweep/SweepSnapshot.h"
#include "util/Uuid.h"

#include <QChar>
#include <QObject>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

// The state and behaviour of one opening of the Quick Sweep pie. The helper makes a fresh model from the
// snapshot file each time the pie opens and drops it when the pie closes; the pie view draws what it
// publishes and forwards hovers, clicks and keys to it.
//
// Published: slices, hovered, swept, toast and busy; changed() follows each change of one of them. The
// centre is worked out from them on every read.
//
// Threads. The model lives on the GUI thread. A sweep returns at once: busy is set first (so a second click
// is refused), then the runner, copies of the slices and of the held snapshot go to a background job that
// sweeps, rewrites the reduced snapshot file, raises the shared needs-rescan flag when the index went stale
// and re-reads the file after a rescan. The GUI thread applies the outcome and clears busy last. A model
// released mid-sweep is never touched again: the job still finishes its file work and didChange still runs
// on the GUI thread, but no callback runs. Undo runs the same way: the runner's undo (and the needs-rescan
// flag) in a background job, its toast and didChange back on the GUI thread; it counts as a sweep in flight.
class PieModel : public QObject {
    Q_OBJECT

public:
    using Toast = PieToast;
    using Center = PieCenter;
    // The current time in seconds since 1970.
    using Clock = std::function<double()>;

    // Keeps `snapshot` only when it is ready at `now` and lays out its slices; reads and writes no file and
    // posts nothing. Empty `tasks`, `clock` and `countdown` take the program's own: the Qt task runner, the
    // system clock and a countdown on the boot clock (which counts time asleep).
    PieModel(std::optional<SweepSnapshot> snapshot, uint64_t freeBytes, uint64_t totalBytes,
             std::shared_ptr<SweepRunnerProtocol> runner, double now, QuickSweepSettings settings,
             std::string snapshotURL, std::chrono::milliseconds finishDelay,
             std::function<void()> didChange = postDataChanged, std::shared_ptr<TaskRunner> tasks = {},
             Clock clock = {}, std::unique_ptr<CountdownTimer> countdown = {}, QObject* parent = nullptr);
    ~PieModel() override;

    const std::vector<PieSliceLayout>& slices() const { return slices_; }
    std::optional<int> hovered() const { return hovered_; }
    // The view's one write. A real change restarts a running finish countdown from its full delay.
    void setHovered(std::optional<int> sliceID);
    const std::set<int>& swept() const { return swept_; }
    // The slices among swept() whose items were all found already gone: none of them was moved.
    const std::set<int>& alreadyGone() const { return gone_; }
    const std::optional<Toast>& toast() const { return toast_; }
    bool busy() const { return busy_; }
    Center center() const;
    // Why the snapshot file gives nothing to offer, shown instead of the call to scan (a scan exists).
    void setSnapshotProblem(QString problem) { snapshotProblem_ = std::move(problem); }

    // Set by the owner. onOpenApp is for the view (the model never calls it); onOpenNeedsCall runs when the
    // needs-call slice is activated; onFinished when the finish countdown runs out.
    std::function<void()> onOpenApp;
    std::function<void()> onOpenNeedsCall;
    std::function<void()> onFinished;

    // Each stops the finish countdown first, then: sweeps the slice (or hands over for the needs-call one);
    // sweeps every safe slice not yet swept; activates the slice carrying that key; puts the last sweep's
    // batch back (on the runner) while the toast offers Undo, once. A sweep is ignored while one runs.
    void activate(int sliceID);
    void sweepAll();
    void key(QChar key);
    void undo();

    // The toast for a sweep's result on a disk that is (or is not) critically full.
    static Toast toast(const SweepResult& result, bool critical);

    // The default didChange: posts the data-changed signal.
    static void postDataChanged();

    // Sweeps and undos of this process not yet applied, those of released models included (GUI thread only).
    static int runningSweeps();
    // Runs `fn` on the GUI thread once no sweep (or undo) runs: at once when none does, else right after the
    // last one's outcome (snapshot file, didChange) is through. The helper quits through it.
    static void whenNoSweepRuns(std::function<void()> fn);

signals:
    void changed();

private:
    struct Outcome;
    static Outcome runSweep(SweepRunnerProtocol& runner, const std::vector<SweepSlice>& slices,
                            const SweepSnapshot& snapshot, QuickSweepSettings& settings, const std::string& url);
    void sweep(const std::vector<int>& sliceIDs);
    void apply(const Outcome& outcome);
    // The toast for an undo that put back `restored` items, on the GUI thread.
    void undone(int64_t restored);
    void dropFromSlices(const std::set<int64_t>& removed, const std::set<int64_t>& moved);
    void showToast(Toast toast);
    const PieSliceLayout* slice(int id) const;
    void stopCountdown();
    void startCountdown();

    std::vector<PieSliceLayout> slices_;
    std::optional<int> hovered_;
    std::set<int> swept_;
    std::set<int> gone_;
    std::set<int> movedFrom_;  // slices with at least one item moved by this opening
    std::optional<Toast> toast_;
    bool busy_ = false;

    std::optional<SweepSnapshot> snapshot_;
    SweepSnapshot::Usability usability_;
    uint64_t freeBytes_;
    uint64_t totalBytes_;
    std::shared_ptr<SweepRunnerProtocol> runner_;
    QuickSweepSettings settings_;
    std::string snapshotURL_;
    std::chrono::milliseconds finishDelay_;
    std::function<void()> didChange_;
    std::shared_ptr<TaskRunner> tasks_;
    Clock clock_;
    std::unique_ptr<CountdownTimer> countdown_;
    std::optional<Uuid> lastBatch_;
    QString snapshotProblem_;
    // Background jobs hold it weakly: expired means the model is gone (both sides checked on the GUI thread).
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
};

#include "core/PieModel.h"

#include "core/BootClockTimer.h"
#include "core/DisplayName.h"
#include "core/FormatBytes.h"
#include "core/LogCategories.h"
#include "core/PieLayout.h"
#include "core/QtTaskRunner.h"

#include "sweep/QuickSweepSignal.h"
#include "sweep/SweepError.h"

#include <QDateTime>
#include <QStringList>

#include <algorithm>
#include <exception>

namespace {

const QString scanningText = QStringLiteral("Tindlewick is scanning. Try again in a minute.");
const QString openToScanText = QStringLiteral("Open Tindlewick to scan");
const QString nothingToSweepText = QStringLiteral("Nothing safe to sweep");
const QString finishTheRestText = QStringLiteral("Open Tindlewick to finish the rest.");

std::shared_ptr<TaskRunner> programTasks() {
    // One for the process, never destroyed: a sweep's job may still post back while the program ends.
    static auto* tasks = new std::shared_ptr<TaskRunner>(std::make_shared<QtTaskRunner>());
    return *tasks;
}

double systemNow() { return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0; }

// The sweeps whose outcome the GUI thread has not yet taken, and who waits for none to run.
struct SweepsInFlight {
    int count = 0;
    std::vector<std::function<void()>> waiters;
};

SweepsInFlight& inFlight() {
    static SweepsInFlight state;
    return state;
}

void sweepEnded() {
    auto& state = inFlight();
    if (--state.count > 0) return;
    auto waiters = std::move(state.waiters);
    state.waiters.clear();
    for (auto& waiter : waiters) waiter();
}

PieToast plainToast(const QString& text) { return PieToast{text, false, std::nullopt}; }
PieToast openAppToast(const QString& text) { return PieToast{text, false, PieToast::Action::openApp}; }

} // namespace

// What a sweep's background job hands back to the GUI thread.
struct PieModel::Outcome {
    enum class Failure { none, scanning, rescanned, noIndex, rulesUnreadable, rulesIncomplete, other };

    std::vector<int> sliceIDs;              // the slices swept, by id
    bool critical = false;                  // of the snapshot the sweep started from
    std::optional<SweepResult> result;      // set exactly when failure is none
    Failure failure = Failure::none;
    std::set<int64_t> removed;              // swept and gone ids
    std::optional<SweepSnapshot> reduced;   // the held snapshot without them, when any
    std::optional<SweepSnapshot> reread;    // the file read again after a rescan, if there is one
};

PieModel::PieModel(std::optional<SweepSnapshot> snapshot, uint64_t freeBytes, uint64_t totalBytes,
                   std::shared_ptr<SweepRunnerProtocol> runner, double now, QuickSweepSettings settings,
                   std::string snapshotURL, std::chrono::milliseconds finishDelay, std::function<void()> didChange,
                   std::shared_ptr<TaskRunner> tasks, Clock clock, std::unique_ptr<CountdownTimer> countdown,
                   QObject* parent)
    : QObject(parent),
      usability_(snapshot ? snapshot->usable(now) : SweepSnapshot::Usability::none()),
      freeBytes_(freeBytes),
      totalBytes_(totalBytes),
      runner_(std::move(runner)),
      settings_(std::move(settings)),
      snapshotURL_(std::move(snapshotURL)),
      finishDelay_(finishDelay),
      didChange_(std::move(didChange)),
      tasks_(tasks ? std::move(tasks) : programTasks()),
      clock_(clock ? std::move(clock) : Clock(systemNow)),
      countdown_(countdown ? std::move(countdown) : std::make_unique<BootClockTimer>()) {
    if (usability_.kind == SweepSnapshot::Usability::Kind::ready) {
        snapshot_ = std::move(snapshot);
        slices_ = PieLayout::slices(*snapshot_);
    }
}

PieModel::~PieModel() = default;

void PieModel::postDataChanged() { QuickSweepSignal::dataChanged.post(); }

int PieModel::runningSweeps() { return inFlight().count; }

void PieModel::whenNoSweepRuns(std::function<void()> fn) {
    if (!fn) return;
    if (inFlight().count == 0) {
        fn();
        return;
    }
    inFlight().waiters.push_back(std::move(fn));
}

const PieSliceLayout* PieModel::slice(int id) const {
    for (const auto& s : slices_)
        if (s.id == id) return &s;
    return nullptr;
}

void PieModel::setHovered(std::optional<int> sliceID) {
    if (sliceID == hovered_) return;
    hovered_ = sliceID;
    emit changed();
    if (countdown_->isRunning()) startCountdown();
}

PieModel::Center PieModel::center() const {
    using Kind = SweepSnapshot::Usability::Kind;
    if (usability_.kind == Kind::scanning) return Center::Message{scanningText};
    if (usability_.kind == Kind::none && !snapshotProblem_.isEmpty())
        return Center::Message{QStringLiteral("Can't read sweep.json: ") + snapshotProblem_ +
                               QStringLiteral(". Open Tindlewick to scan.")};
    if (usability_.kind == Kind::none) return Center::Message{openToScanText};
    if (hovered_)
        if (const PieSliceLayout* s = slice(*hovered_)) return Center::Hovered{s->kind};
    if (slices_.empty()) return Center::Message{nothingToSweepText};
    QString word = QStringLiteral("Tight");
    if (totalBytes_ > 0) {
        const double ratio = static_cast<double>(freeBytes_) / (static_cast<double>(totalBytes_) * 0.2);
        if (ratio >= 1) word = QStringLiteral("Roomy");
        else if (ratio >= 0.5) word = QStringLiteral("Okay");
    }
    return Center::Free{formatBytes(freeBytes_), word, usability_.staleDays};
}

void PieModel::activate(int sliceID) {
    stopCountdown();
    if (busy_ || swept_.count(sliceID)) return;
    const PieSliceLayout* s = slice(sliceID);
    if (!s) return;
    if (s->kind.isNeedsCall()) {
        // A copy: the owner may clear its callbacks (and release the model) from inside.
        if (auto open = onOpenNeedsCall) open();
        return;
    }
    sweep({sliceID});
}

void PieModel::sweepAll() {
    stopCountdown();
    if (busy_) return;
    std::vector<int> targets;
    for (const auto& s : slices_)
        if (s.kind.isSafe() && !swept_.count(s.id)) targets.push_back(s.id);
    if (targets.empty()) {
        showToast(plainToast(nothingToSweepText));
        return;
    }
    sweep(targets);
}

void PieModel::key(QChar key) {
    stopCountdown();
    const auto s = std::find_if(slices_.begin(), slices_.end(),
                                [&](const PieSliceLayout& layout) { return QChar(layout.key) == key; });
    if (s == slices_.end() || swept_.count(s->id)) return;
    activate(s->id);
}

void PieModel::sweep(const std::vector<int>& sliceIDs) {
    if (!snapshot_) return;
    busy_ = true;
    emit changed();
    ++inFlight().count;

    std::vector<SweepSlice> given;
    std::vector<int> givenIDs;
    for (int id : sliceIDs) {
        const PieSliceLayout* s = slice(id);
        if (!s || !s->kind.isSafe()) continue;
        given.push_back(s->kind.slice());
        givenIDs.push_back(id);
    }

    auto job = [runner = runner_, given = std::move(given), givenIDs = std::move(givenIDs), snapshot = *snapshot_,
                settings = settings_, url = snapshotURL_, didChange = didChange_, tasks = tasks_,
                model = this, alive = std::weak_ptr<int>(lifetime_)]() mutable {
        auto outcome = std::make_shared<Outcome>(runSweep(*runner, given, snapshot, settings, url));
        outcome->sliceIDs = std::move(givenIDs);
        outcome->critical = snapshot.isCritical;
        tasks->toMain([outcome, didChange = std::move(didChange), model, alive = std::move(alive)] {
            if (!alive.expired()) {
                model->apply(*outcome);
            } else if (!outcome->removed.empty() && didChange) {
                didChange();
            }
            sweepEnded();
        });
    };
    tasks_->background(TaskPriority::userInitiated, std::move(job));
}

PieModel::Outcome PieModel::runSweep(SweepRunnerProtocol& runner, const std::vector<SweepSlice>& slices,
                                     const SweepSnapshot& snapshot, QuickSweepSettings& settings,
                                     const std::string& url) {
    Outcome outcome;
    try {
        outcome.result = runner.sweep(slices, snapshot);
    } catch (const SweepError& error) {
        switch (error.kind()) {
        case SweepError::Kind::scanning: outcome.failure = Outcome::Failure::scanning; break;
        case SweepError::Kind::rescanned: outcome.failure = Outcome::Failure::rescanned; break;
        case SweepError::Kind::noIndex: outcome.failure = Outcome::Failure::noIndex; break;
        case SweepError::Kind::rulesUnreadable: outcome.failure = Outcome::Failure::rulesUnreadable; break;
        case SweepError::Kind::rulesIncomplete: outcome.failure = Outcome::Failure::rulesIncomplete; break;
        }
    } catch (const std::exception& error) {
        qCWarning(lcSweep) << "the sweep failed:" << error.what();
        outcome.failure = Outcome::Failure::other;
    } catch (...) {
        qCWarning(lcSweep) << "the sweep failed with an unknown exception";
        outcome.failure = Outcome::Failure::other;
    }

    if (outcome.result) {
        const SweepResult& result = *outcome.result;
        if (result.indexStale) settings.setNeedsRescan(true);
        outcome.removed = result.sweptIDs;
        outcome.removed.insert(result.goneIDs.begin(), result.goneIDs.end());
        // What the sweep refused is offered no more either, until the next scan (the main program takes
        // the refusals from the file into its own figures).
        outcome.removed.insert(result.refusedIDs.begin(), result.refusedIDs.end());
        if (!outcome.removed.empty()) {
            std::set<int64_t> went = result.sweptIDs;
            went.insert(result.goneIDs.begin(), result.goneIDs.end());
            outcome.reduced = snapshot.removing(went).refusing(result.refusedIDs);
            try {
                outcome.reduced->write(url);
            } catch (const std::exception& error) {
                // The next opening reads the old file, whose swept items the runner then finds gone.
                qCWarning(lcSweep) << "cannot write the snapshot:" << error.what();
            }
        }
    } else if (outcome.failure == Outcome::Failure::rescanned) {
        outcome.reread = SweepSnapshot::read(url);
    }
    return outcome;
}

void PieModel::apply(const Outcome& outcome) {
    using Failure = Outcome::Failure;
    if (outcome.result) {
        const SweepResult& result = *outcome.result;
        if (!outcome.removed.empty()) {
            snapshot_ = outcome.reduced;
            if (didChange_) didChange_();
            dropFromSlices(outcome.removed, result.sweptIDs);
        }
        showToast(toast(result, outcome.critical));
        lastBatch_ = result.batch;
        if (result.freedBytes > 0 || result.batch) startCountdown();
    } else {
        switch (outcome.failure) {
        case Failure::none: break;
        case Failure::scanning: showToast(plainToast(scanningText)); break;
        case Failure::noIndex: showToast(openAppToast(openToScanText)); break;
        case Failure::other: showToast(openAppToast(finishTheRestText)); break;
        case Failure::rulesUnreadable:
            showToast(openAppToast(QString::fromUtf8(SweepError::rulesUnreadableMessage)));
            break;
        case Failure::rulesIncomplete:
            showToast(openAppToast(QString::fromUtf8(SweepError::rulesIncompleteMessage)));
            break;
        case Failure::rescanned: {
            // Until the main program has written the new scan's snapshot, the file still holds the one
            // the runner just refused: only another scan's snapshot is an update.
            const auto& fresh = outcome.reread;
            const auto usability = fresh ? fresh->usable(clock_()) : SweepSnapshot::Usability::none();
            if (usability.kind == SweepSnapshot::Usability::Kind::ready && snapshot_ &&
                fresh->scanID != snapshot_->scanID) {
                snapshot_ = fresh;
                usability_ = usability;
                slices_ = PieLayout::slices(*snapshot_);
                emit changed();
                if (!swept_.empty()) {
                    swept_.clear();
                    gone_.clear();
                    movedFrom_.clear();
                    emit changed();
                }
                showToast(plainToast(QStringLiteral("Updated to latest scan.")));
            } else {
                showToast(openAppToast(QStringLiteral("Tindlewick was rescanned.")));
            }
            break;
        }
        }
    }
    busy_ = false;
    emit changed();
}

void PieModel::dropFromSlices(const std::set<int64_t>& removed, const std::set<int64_t>& moved) {
    // The ring keeps its ids, keys, angles and colours; each safe slice loses the removed items and is
    // recounted as the snapshot is, so sweeping it again sends only what is left.
    bool slicesChanged = false;
    bool sweptChanged = false;
    for (auto& layout : slices_) {
        if (!layout.kind.isSafe()) continue;
        const SweepSlice& current = layout.kind.slice();
        if (std::none_of(current.items.begin(), current.items.end(),
                         [&](const SweepItem& item) { return removed.count(item.id) > 0; }))
            continue;
        SweepSlice kept{current.name, current.reason, 0, {}};
        for (const auto& item : current.items) {
            if (moved.count(item.id)) movedFrom_.insert(layout.id);
            if (removed.count(item.id)) continue;
            kept.bytes += item.bytes;
            kept.items.push_back(item);
        }
        if (kept.items.empty()) {
            sweptChanged |= swept_.insert(layout.id).second;
            // Nothing of it was moved: its items had gone before the sweep came.
            if (!movedFrom_.count(layout.id)) gone_.insert(layout.id);
        }
        layout.kind = PieSliceKind::safe(std::move(kept));
        slicesChanged = true;
    }
    if (slicesChanged) emit changed();
    if (sweptChanged) emit changed();
}

void PieModel::showToast(Toast toast) {
    if (toast_ == toast) return;
    toast_ = std::move(toast);
    emit changed();
}

PieModel::Toast PieModel::toast(const SweepResult& result, bool critical) {
    QStringList parts;
    if (result.freedBytes > 0) {
        const bool clean = result.skipped.empty() && result.failedCount == 0;
        parts << QStringLiteral("Freed ") + formatBytes(result.freedBytes) +
                     (clean ? QStringLiteral(" \u00B7 in the Trash") : QStringLiteral("."));
    }
    if (!result.skipped.empty())
        parts << QStringLiteral("Skipped ") + QString::number(result.skipped.size()) + QStringLiteral(": ") +
                     displayName(result.skipped.front()) + QStringLiteral(".");
    if (result.failedCount >= 1) parts << finishTheRestText;

    Toast toast;
    if (parts.isEmpty() && !result.goneIDs.empty()) parts << QStringLiteral("Already gone");
    toast.text = parts.isEmpty() ? nothingToSweepText : parts.join(QLatin1Char(' '));
    const bool trashNote = critical && result.freedBytes > 0;
    if (trashNote) toast.text += QStringLiteral("\nSpace comes back when the Trash is emptied");
    // Undo puts back what moved; a batch that moved nothing has nothing to put back.
    toast.canUndo = result.batch.has_value() && !result.sweptIDs.empty();
    if (result.failedCount >= 1 || trashNote) toast.action = Toast::Action::openApp;
    return toast;
}

void PieModel::undo() {
    stopCountdown();
    if (!lastBatch_ || !toast_ || !toast_->canUndo) return;
    const Uuid batch = *lastBatch_;
    // Taken at once: a second Undo while this one runs does nothing.
    lastBatch_.reset();
    ++inFlight().count;

    // Put back on the runner, as a sweep runs: the Trash and the audit log may be slow. The job raises the
    // shared needs-rescan flag itself when the index lacks what came back; didChange runs on the GUI thread with the hand-back, also when the
    // model was released meanwhile.
    auto job = [runner = runner_, batch, settings = settings_, didChange = didChange_, tasks = tasks_, model = this,
                alive = std::weak_ptr<int>(lifetime_)]() mutable {
        int64_t restored = 0;
        try {
            restored = runner->undo(batch);
        } catch (const std::exception& error) {
            // Nothing is known to be back: the toast says so, and History in the program tells the rest.
            qCWarning(lcTrash) << "the undo failed:" << error.what();
        }
        if (restored >= 1 && runner->lastUndoLeftIndexBehind()) settings.setNeedsRescan(true);
        tasks->toMain([restored, didChange = std::move(didChange), model, alive = std::move(alive)] {
            if (restored >= 1 && didChange) didChange();
            if (!alive.expired()) model->undone(restored);
            sweepEnded();
        });
    };
    tasks_->background(TaskPriority::userInitiated, std::move(job));
}

void PieModel::undone(int64_t restored) {
    if (restored < 1) {
        showToast(plainToast(QStringLiteral("Nothing to put back")));
        return;
    }
    showToast(plainToast(QStringLiteral("Put back ") + QString::number(restored) +
                         (restored == 1 ? QStringLiteral(" item") : QStringLiteral(" items"))));
}

void PieModel::stopCountdown() { countdown_->cancel(); }

void PieModel::startCountdown() {
    countdown_->start(finishDelay_, [this] {
        // A copy: closing the pie may release the model from inside.
        if (auto finished = onFinished) finished();
    });
}

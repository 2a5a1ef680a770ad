// The bridge to the Quick Sweep helper: its snapshot file, the two signals, turning it on, and the
// program URLs with which it brings this program forward.
#include "Model/AppModel.h"

#include "Model/ProgramUrl.h"

#include "core/LogCategories.h"

#include "sweep/QuickSweepSettings.h"
#include "sweep/SweepSnapshot.h"

#include <QPointer>

#include <cstdio>
#include <utility>

namespace {

// Snapshot writes never fail the caller: the helper keeps reading whatever is there.
void writeQuietly(const SweepSnapshot& snapshot) {
    try {
        snapshot.write(SweepSnapshot::standardURL());
    } catch (const std::exception& error) {
        qCWarning(lcSweep) << "cannot write the snapshot:" << error.what();
    }
}

} // namespace

void AppModel::noteAndPost() {
    echoGuard_.notePosted(services_.monotonicNow());
    services_.post(QuickSweepSignal::dataChanged);
}

void AppModel::publishSnapshot(bool post) {
    if (publishingHeld_) {
        heldPublish_ = heldPublish_.value_or(false) || post;
        return;
    }
    if (state_.scanning || !state_.report) return;
    const std::optional<double> scanID = installedScanID();
    SweepSnapshot snapshot = SweepSnapshot::build(*state_.report, scanID, isCritical(), now());
    // The refusals of this scan stay told, so the helper's are not lost when the program writes the file.
    snapshot.refused = refused_;
    writeQuietly(snapshot);
    if (post) noteAndPost();
}

std::set<int64_t> AppModel::takeHelperRefusals() {
    std::set<int64_t> taken;
    if (!state_.index) return taken;
    const std::optional<SweepSnapshot> snapshot = SweepSnapshot::read(SweepSnapshot::standardURL());
    if (!snapshot || !snapshot->scanID || snapshot->scanID != installedScanID()) return taken;
    for (int64_t id : snapshot->refused)
        if (refused_.insert(id).second) taken.insert(id);
    return taken;
}

std::optional<double> AppModel::installedScanID() const {
    // From the summary read when the index was installed, not from the index: on the GUI thread a read of
    // the shared index waits for whatever a worker is reading through it (an analysis's walk of a large index).
    if (!state_.index || !state_.summary) return std::nullopt;
    return state_.summary->started;
}

void AppModel::holdPublishing() { publishingHeld_ = true; }

void AppModel::releasePublishing() {
    if (!std::exchange(publishingHeld_, false)) return;
    if (const std::optional<bool> post = std::exchange(heldPublish_, std::nullopt)) publishSnapshot(*post);
}

void AppModel::publishScanning() {
    heldPublish_.reset();
    writeQuietly(SweepSnapshot::scanning(now()));
    noteAndPost();
}

void AppModel::restoreSnapshotAfterFailedScan(bool keepReport) {
    if (keepReport && state_.report) {
        publishSnapshot(true);
        return;
    }
    heldPublish_.reset();
    std::remove(SweepSnapshot::standardURL().c_str());
    noteAndPost();
}

void AppModel::acceptQuickSweepOffer() {
    try {
        LoginItem::setEnabled(true, services_.loginItem);
    } catch (const std::exception& error) {
        assign(&AppState::quickSweepOfferError, "Couldn't turn on: " + std::string(error.what()),
               Field::quickSweepOfferError);
        return;
    }
    QuickSweepSettings(services_.sharedSuite).setEnabled(true);
    services_.post(QuickSweepSignal::settingsChanged);
    assign(&AppState::quickSweepOfferError, std::nullopt, Field::quickSweepOfferError);
    setQuickSweepOffered(true);
    awaitHelper();
    refreshQuickSweep();
}

void AppModel::declineQuickSweepOffer() {
    QuickSweepSettings(services_.sharedSuite).setEnabled(false);
    try {
        LoginItem::setEnabled(false, services_.loginItem);
    } catch (const LoginItem::Error& error) {
        // The entry stays; the helper it starts reads the setting and leaves at once.
        qCWarning(lcDesktop) << "cannot turn the login item off:" << error.what();
    }
    // Also when no entry was enabled: the helper may have been started with this program.
    LoginItem::terminateHelper(services_.loginItem);
    services_.post(QuickSweepSignal::settingsChanged);
    assign(&AppState::quickSweepOfferError, std::nullopt, Field::quickSweepOfferError);
    setQuickSweepOffered(true);
    helperAwaitedUntil_ = 0;
    refreshQuickSweep();
}

LoginItem::Status AppModel::loginItemStatus() const { return LoginItem::status(services_.loginItem); }

void AppModel::setLoginItemEnabled(bool enabled) { LoginItem::setEnabled(enabled, services_.loginItem); }

void AppModel::switchQuickSweep(bool on) {
    LoginItem::setEnabled(on, services_.loginItem);
    QuickSweepSettings(services_.sharedSuite).setEnabled(on);
    services_.post(QuickSweepSignal::settingsChanged);
    if (on) awaitHelper();
    else helperAwaitedUntil_ = 0;
    refreshQuickSweep();
}

void AppModel::awaitHelper() {
    helperAwaitedUntil_ = services_.monotonicNow() + helperStartSeconds;
    // Looked at again once the wait is over, in case the helper never came.
    runner_->afterDelay(std::chrono::milliseconds(int64_t(helperStartSeconds * 1000) + 100),
                        [self = QPointer<AppModel>(this)] {
                            if (self) self->refreshQuickSweep();
                        });
}

void AppModel::refreshQuickSweep() {
    QuickSweepStatus::Facts facts;
    try {
        const QuickSweepSettings shared(services_.sharedSuite);
        facts.enabled = shared.enabled();
        facts.shortcutUnavailable = shared.shortcutUnavailable();
    } catch (const std::exception& error) {
        // An unreadable suite leaves Quick Sweep off as far as the screens can tell; the settings say why.
        qCWarning(lcSweep) << "cannot read the shared settings:" << error.what();
    }
    facts.loginItemEnabled = LoginItem::status(services_.loginItem) == LoginItem::Status::enabled;
    facts.helperRunning = helperRunning_;
    if (!services_.watchHelper && services_.loginItem.helperRunning)
        facts.helperRunning = services_.loginItem.helperRunning();
    facts.startAwaited = services_.monotonicNow() < helperAwaitedUntil_;
    assign(&AppState::quickSweep, QuickSweepStatus::of(facts), Field::quickSweep);
}

void AppModel::post(QuickSweepSignal signal) {
    if (services_.post) services_.post(signal);
}

void AppModel::afterDelay(std::chrono::milliseconds delay, std::function<void()> job) {
    runner_->afterDelay(delay, std::move(job));
}

void AppModel::observeHelper() {
    // The handler may run on the signal layer's own thread: it only hands the reaction to the GUI thread.
    std::weak_ptr<TaskRunner> weakRunner = runner_;
    dataChangedToken_ = services_.observe(QuickSweepSignal::dataChanged, [weakRunner, self = QPointer<AppModel>(this)] {
        if (const auto runner = weakRunner.lock())
            runner->toMain([self] {
                if (self) self->helperChangedData();
            });
    });
    // The helper posts settings-changed when it wins or loses the shortcut; the settings' own posts come
    // back here too.
    settingsChangedToken_ =
        services_.observe(QuickSweepSignal::settingsChanged, [weakRunner, self = QPointer<AppModel>(this)] {
            if (const auto runner = weakRunner.lock())
                runner->toMain([self] {
                    if (self) self->refreshQuickSweep();
                });
        });
    if (services_.watchHelper)
        helperPresenceToken_ = services_.watchHelper([self = QPointer<AppModel>(this)](bool running) {
            if (!self) return;
            // One that ran and left is not starting any more, whatever it was asked.
            if (!running && self->helperRunning_.value_or(false)) self->helperAwaitedUntil_ = 0;
            self->helperRunning_ = running;
            self->refreshQuickSweep();
        });
    // The program has just started the helper when Quick Sweep is on (see ProgramSetup).
    try {
        if (QuickSweepSettings(services_.sharedSuite).enabled() && LoginItem::helperPath(services_.loginItem))
            awaitHelper();
    } catch (const std::exception& error) {
        qCWarning(lcSweep) << "cannot read the shared settings:" << error.what();
    }
    refreshQuickSweep();
}

void AppModel::helperChangedData() {
    if (!echoGuard_.shouldHandle(services_.monotonicNow())) return;
    takeOverRescanFlag();
    loadHistory();
    refreshVolume();
    if (state_.index && !state_.scanning) {
        // What the helper swept left the index it shares, and what its undo put back came into it: the
        // lists and the shown folder follow.
        // What its sweep refused on disk leaves every figure here too, as the program's own refusals do.
        dropFromLists(takeHelperRefusals());
        refreshAfterRemoval();
        analyze(false);
        loadBiggestMine();
        if (state_.oldFiles) {
            assign(&AppState::oldFiles, std::optional<std::vector<Suggestion>>(), Field::oldFiles);
            findOldFiles();
        }
    }
}

// The shared suite may wait seconds for the helper's lock (or a loaded disk): the flag is read and cleared
// on the runner, and only the advice comes back to the GUI thread.
void AppModel::takeOverRescanFlag() {
    if (!services_.sharedSuite) return;
    std::weak_ptr<TaskRunner> weakRunner = runner_;
    runner_->background(TaskPriority::utility, [weakRunner, self = QPointer<AppModel>(this),
                                                shared = services_.sharedSuite] {
        QuickSweepSettings settings(shared);
        if (!settings.needsRescan()) return;
        settings.setNeedsRescan(false);
        const std::shared_ptr<TaskRunner> runner = weakRunner.lock();
        if (!runner) return;
        runner->toMain([self] {
            if (self) self->adviseRescan();
        });
    });
}

void AppModel::handleUrl(const std::string& text) {
    const std::optional<ProgramUrl> url = parseProgramUrl(text);
    if (!url) return;
    if (services_.hook.activate) services_.hook.activate();
    if (url->host == ProgramUrl::needsYourCall) {
        setMode(SideMode::home);
        setScrollToNeedsCall(true);
    }
}

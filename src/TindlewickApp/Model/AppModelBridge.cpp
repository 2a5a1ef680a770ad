// The bridge to the Quick Sweep helper: its snapshot file, the two signals, turning it on, and the
// program URLs with which it brings this program forward.
#include "Model/AppModel.h"

#include "Model/ProgramUrl.h"

#include "sweep/QuickSweepSettings.h"
#include "sweep/SweepSnapshot.h"

#include <QPointer>

#include <cstdio>

namespace {

// Snapshot writes never fail the caller: the helper keeps reading whatever is there.
void writeQuietly(const SweepSnapshot& snapshot) {
    try {
        snapshot.write(SweepSnapshot::standardURL());
    } catch (...) {
    }
}

} // namespace

void AppModel::noteAndPost() {
    echoGuard_.notePosted(services_.monotonicNow());
    services_.post(QuickSweepSignal::dataChanged);
}

void AppModel::publishSnapshot(bool post) {
    if (state_.scanning || !state_.report) return;
    const std::optional<double> scanID = state_.index ? state_.index->scanID() : std::nullopt;
    writeQuietly(SweepSnapshot::build(*state_.report, scanID, isCritical(), now()));
    if (post) noteAndPost();
}

void AppModel::publishScanning() {
    writeQuietly(SweepSnapshot::scanning(now()));
    noteAndPost();
}

void AppModel::restoreSnapshotAfterFailedScan(bool keepReport) {
    if (keepReport && state_.report) {
        publishSnapshot(true);
        return;
    }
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
}

void AppModel::declineQuickSweepOffer() {
    QuickSweepSettings(services_.sharedSuite).setEnabled(false);
    try {
        LoginItem::setEnabled(false, services_.loginItem);
    } catch (const LoginItem::Error&) {
        // The entry stays; the helper it starts reads the setting and leaves at once.
    }
    // Also when no entry was enabled: the helper may have been started with this program.
    LoginItem::terminateHelper(services_.loginItem);
    services_.post(QuickSweepSignal::settingsChanged);
    assign(&AppState::quickSweepOfferError, std::nullopt, Field::quickSweepOfferError);
    setQuickSweepOffered(true);
}

LoginItem::Status AppModel::loginItemStatus() const { return LoginItem::status(services_.loginItem); }

void AppModel::setLoginItemEnabled(bool enabled) { LoginItem::setEnabled(enabled, services_.loginItem); }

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
}

void AppModel::helperChangedData() {
    if (!echoGuard_.shouldHandle(services_.monotonicNow())) return;
    QuickSweepSettings shared(services_.sharedSuite);
    if (shared.needsRescan()) {
        adviseRescan();
        shared.setNeedsRescan(false);
    }
    loadHistory();
    refreshVolume();
    if (state_.index && !state_.scanning) analyze(false);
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

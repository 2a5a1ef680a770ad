// The scan lifecycle: the index left by an earlier scan, a new scan, installing an index, the welcome.
#include "Model/AppModel.h"

#include "index/IndexError.h"
#include "sweep/SweepSnapshot.h"

#include <QPointer>

#include <cstdio>
#include <exception>
#include <sys/stat.h>

namespace {

bool fileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

} // namespace

void AppModel::loadExisting() {
    if (!state_.index && fileExists(dbPath())) {
        std::shared_ptr<Index> index;
        try {
            index = services_.openIndex(dbPath());
        } catch (...) {
            // An unusable file is ignored: the welcome or first-scan screen offers a scan.
        }
        if (index) {
            if (const std::optional<int64_t> root = index->rootID()) install(std::move(index), *root);
        }
    }
    scheduleOfferCheck(offerDelayAtLaunch);
}

void AppModel::scheduleOfferCheck(std::chrono::milliseconds delay) {
    if (state_.quickSweepOffered) return;
    runner_->afterDelay(delay, [self = QPointer<AppModel>(this)] {
        // Both checks may come due (launch and welcome): the offer is raised once.
        if (self && !self->state_.quickSweepOffered && !self->state_.showQuickSweepPrompt)
            self->setShowQuickSweepPrompt(true);
    });
}

void AppModel::finishOnboarding() {
    services_.preferences->setBool("onboarded", true);
    assign(&AppState::onboarded, true, Field::onboarded);
    scheduleOfferCheck(offerDelayAfterWelcome);
}

void AppModel::startScan() {
    if (state_.scanning) return;
    assign(&AppState::scanning, true, Field::scanning);
    assign(&AppState::progress, std::nullopt, Field::progress);
    assign(&AppState::scanError, std::nullopt, Field::scanError);
    assign(&AppState::generation, state_.generation + 1, Field::generation);
    assign(&AppState::analyzing, false, Field::analyzing);
    changedDuringScan_ = false;
    // A duplicate search of the old index can no longer publish; its line must not outlive it, whether
    // this scan succeeds or fails.
    dupRequest_.invalidate();
    assign(&AppState::dupStatus, std::nullopt, Field::dupStatus);
    publishScanning();
    assign(&AppState::hasFullDiskAccess, services_.fullDiskAccess(), Field::hasFullDiskAccess);

    ScanOptions options;
    options.root = "/";
    options.excluded = ScanOptions::defaultExcluded();
    options.parallelDepth = 3;
    std::weak_ptr<TaskRunner> weakRunner = runner_;
    runner_->longRunning([weakRunner, self = QPointer<AppModel>(this), scan = services_.scan,
                          options = std::move(options), path = dbPath()] {
        auto onProgress = [weakRunner, self](const ScanProgress& progress) {
            if (const auto runner = weakRunner.lock())
                runner->toMain([self, progress] {
                    if (self) self->assign(&AppState::progress, progress, Field::progress);
                });
        };
        std::optional<ScanResult> result;
        std::string failure;
        try {
            result = scan(options, path, onProgress);
        } catch (const IndexError& error) {
            failure = error.description();
        } catch (const std::exception& error) {
            failure = error.what();
        } catch (...) {
            failure = "The scan failed.";
        }
        const auto runner = weakRunner.lock();
        if (!runner) return;
        runner->toMain([self, result = std::move(result), failure = std::move(failure)]() mutable {
            if (!self) return;
            if (result) self->scanSucceeded(std::move(*result));
            else self->scanFailed(std::move(failure));
        });
    });
}

void AppModel::scanSucceeded(ScanResult result) {
    assign(&AppState::scanning, false, Field::scanning);
    assign(&AppState::scanNotSaved, !result.savedToDisk, Field::scanNotSaved);
    const std::optional<int64_t> root = result.index ? result.index->rootID() : std::nullopt;
    if (!root) {
        assign(&AppState::index, nullptr, Field::index);
        std::remove(SweepSnapshot::standardURL().c_str());
        noteAndPost();
        return;
    }
    install(std::move(result.index), *root);
}

void AppModel::scanFailed(std::string text) {
    assign(&AppState::scanning, false, Field::scanning);
    assign(&AppState::scanError, std::move(text), Field::scanError);
    restoreSnapshotAfterFailedScan(true);
}

void AppModel::install(std::shared_ptr<Index> index, int64_t root) {
    assign(&AppState::index, std::move(index), Field::index);
    if (!state_.onboarded) finishOnboarding();
    const std::shared_ptr<Index>& installed = state_.index;
    assign(&AppState::summary, installed->summary(), Field::summary);
    assign(&AppState::generation, state_.generation + 1, Field::generation);

    assign(&AppState::report, std::nullopt, Field::report);
    assign(&AppState::oldFiles, std::nullopt, Field::oldFiles);
    assign(&AppState::dupGroups, std::nullopt, Field::dupGroups);
    dupRequest_.invalidate();
    assign(&AppState::dupStatus, std::nullopt, Field::dupStatus);
    assign(&AppState::checked, std::set<int64_t>{}, Field::checked);
    // The new index shows every removal that ended before its scan began, not those that ended during it.
    assign(&AppState::needsRescan, changedDuringScan_, Field::needsRescan);
    changedDuringScan_ = false;
    assign(&AppState::biggestMine, std::vector<BigFile>{}, Field::biggestMine);
    assign(&AppState::selected, std::nullopt, Field::selected);
    assign(&AppState::reconciliation, std::nullopt, Field::reconciliation);
    assign(&AppState::unreadable, installed->errors(unreadableLimit), Field::unreadable);
    // Search hits name ids of the old index: they go, and a running search is asked again of the new one.
    assign(&AppState::searchHits, std::vector<SearchHit>{}, Field::searchHits);

    loadReconciliation();
    navigateTo(root);
    analyze(true);
    loadBiggestMine();
    if (isSearching()) scheduleSearch();
}

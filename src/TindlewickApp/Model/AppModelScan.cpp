// The scan lifecycle: the index left by an earlier scan, a new scan, installing an index, the welcome.
#include "Model/AppModel.h"

#include "core/LogCategories.h"
#include "index/IndexError.h"
#include "sweep/SweepSnapshot.h"

#include <QPointer>

#include <cstdio>
#include <exception>
#include <functional>
#include <sys/stat.h>
#include <thread>

namespace {

bool fileExists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// The files of an index: the database and SQLite's companions beside it.
constexpr const char* indexCompanions[] = {"", "-journal", "-wal", "-shm"};

// Where an index file that can't be read is kept until a new scan replaces it.
std::string asideOf(const std::string& indexPath) { return indexPath + ".unreadable"; }

// Moves the index file and its companions aside, so nothing opens them again; a new scan removes them.
void setAside(const std::string& indexPath) {
    for (const char* suffix : indexCompanions)
        std::rename((indexPath + suffix).c_str(), (asideOf(indexPath) + suffix).c_str());
}

void removeAside(const std::string& indexPath) {
    for (const char* suffix : indexCompanions) std::remove((asideOf(indexPath) + suffix).c_str());
}

// Why an index file can't be used, in words that follow "The last scan can't be read: ".
std::string unreadableReason(const std::string& path, const std::string& message) {
    // The index's own messages name the file first: "cannot open <path>: <reason>" or
    // "cannot open <path> <is what it is>".
    const std::string prefix = "cannot open " + path;
    if (message.starts_with(prefix + ": ")) return message.substr(prefix.size() + 2);
    if (message.starts_with(prefix + " ")) return "it" + message.substr(prefix.size());
    return message.empty() ? "it could not be opened" : message;
}

// Opens the index file at `path`: the index and its root, or why it can't be used.
struct Opened {
    std::shared_ptr<Index> index;
    int64_t root = 0;
    std::string problem;
};

Opened openIndexFile(const std::function<std::shared_ptr<Index>(const std::string&)>& open, const std::string& path) {
    Opened out;
    try {
        out.index = open(path);
    } catch (const IndexError& error) {
        out.problem = unreadableReason(path, error.message());
    } catch (const std::exception& error) {
        out.problem = unreadableReason(path, error.what());
    }
    if (!out.index) {
        if (out.problem.empty()) out.problem = "it could not be opened";
        qCWarning(lcIndex) << "cannot open the index" << path.c_str() << ":" << out.problem.c_str();
        return out;
    }
    if (const std::optional<int64_t> root = out.index->rootID()) {
        out.root = *root;
    } else {
        out.index.reset();
        out.problem = "it holds no finished scan";
    }
    return out;
}

// The model's hold on an index. Whoever lets go of it last, on the GUI thread the closing is handed to a
// worker: closing an index whose file a new scan has replaced frees that file's blocks, which takes tens of
// milliseconds for a large index.
std::shared_ptr<Index> closedOffGuiThread(std::shared_ptr<Index> index, const std::shared_ptr<TaskRunner>& runner) {
    if (!index) return index;
    Index* const shared = index.get();
    return std::shared_ptr<Index>(
        shared, [held = std::move(index), weakRunner = std::weak_ptr<TaskRunner>(runner),
                 guiThread = std::this_thread::get_id()](Index*) mutable {
            if (std::this_thread::get_id() == guiThread) {
                if (const auto worker = weakRunner.lock()) {
                    worker->background(TaskPriority::utility, [last = std::move(held)]() mutable { last.reset(); });
                    return;
                }
            }
            held.reset();
        });
}

} // namespace

std::string AppModel::unreadableIndexText(const std::string& reason) {
    return "The last scan can't be read: " + reason + ". Scan again to replace it.";
}

void AppModel::loadExisting() {
    if (!state_.index) {
        const std::string& path = dbPath();
        std::string problem;
        if (fileExists(path)) {
            Opened opened = openIndexFile(services_.openIndex, path);
            if (opened.index) {
                install(std::move(opened.index), opened.root);
            } else {
                // Kept aside, not deleted: the new scan's file takes its place, and only then does it go.
                problem = std::move(opened.problem);
                setAside(path);
            }
        } else if (fileExists(asideOf(path))) {
            // Set aside at an earlier start, and no scan has replaced it since: still say why.
            problem = openIndexFile([](const std::string& p) { return Index::open(p, /*readOnly=*/true); }, asideOf(path))
                          .problem;
        }
        if (!problem.empty()) {
            // Someone who scanned before is past the welcome: the first-scan screen says what happened.
            if (!state_.onboarded) finishOnboarding();
            assign(&AppState::scanError, unreadableIndexText(problem), Field::scanError);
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
        if (!result) qCWarning(lcScan) << "the scan failed:" << failure.c_str();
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
    // The new file replaced an unreadable one kept aside: that one can go now.
    if (result.savedToDisk) removeAside(dbPath());
    const std::optional<int64_t> root = result.index ? result.index->rootID() : std::nullopt;
    if (!root) {
        assign(&AppState::index, nullptr, Field::index);
        heldPublish_.reset();
        std::remove(SweepSnapshot::standardURL().c_str());
        noteAndPost();
        return;
    }
    // The explorer stays where it was when that folder (and the selected entry) are in the new index too;
    // ids differ between scans, so they are looked up by path.
    std::optional<std::string> shownPath;
    std::optional<std::string> selectedPath;
    if (state_.index) {
        if (state_.current) shownPath = state_.index->path(state_.current->id);
        if (state_.selected) selectedPath = state_.index->path(state_.selected->id);
    }
    install(std::move(result.index), *root);
    const auto found = [this](const std::optional<std::string>& path) -> std::optional<int64_t> {
        if (!path || path->empty()) return std::nullopt;
        return state_.index->resolve(*path);
    };
    if (const auto shown = found(shownPath); shown && *shown != *root) navigateTo(*shown);
    if (const auto selected = found(selectedPath)) select(*selected);
}

void AppModel::scanFailed(std::string text) {
    assign(&AppState::scanning, false, Field::scanning);
    assign(&AppState::scanError, std::move(text), Field::scanError);
    restoreSnapshotAfterFailedScan(true);
}

void AppModel::install(std::shared_ptr<Index> index, int64_t root) {
    assign(&AppState::index, closedOffGuiThread(std::move(index), runner_), Field::index);
    if (!state_.onboarded) finishOnboarding();
    const std::shared_ptr<Index>& installed = state_.index;
    assign(&AppState::summary, installed->summary(), Field::summary);
    assign(&AppState::generation, state_.generation + 1, Field::generation);
    // A new scan judges every entry afresh; what a sweep of this same scan refused stays refused.
    refused_.clear();
    takeHelperRefusals();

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

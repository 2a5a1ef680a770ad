#include "Model/AppModel.h"

#include "core/Ink.h"
#include "core/Style.h"
#include "platform/UserFolders.h"
#include "sweep/QuickSweepSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

AppModel::AppModel(AppServices services, std::shared_ptr<TaskRunner> runner, QObject* parent)
    : QObject(parent), services_(std::move(services)), runner_(std::move(runner)) {
    // A rules file that exists but can't be read keeps its mark in the classifier, so the cleaner refuses
    // every removal here exactly as in the helper; the window shows the loader's problems.
    rules_ = services_.rules ? services_.rules : std::make_shared<LiveRules>(UserFolders::canonicalHome());
    const std::shared_ptr<const LiveRules::Snapshot> rules = rules_->current();
    classifier_ = rules->classifier;
    if (rules->incomplete()) state_.rulesStatus = RulesStatus{rules->path, rules->loaded.problems, rules->loaded.unreadable};
    watchRules();
    state_.ranDuplicates = services_.preferences->boolean("ranDuplicates");
    state_.onboarded = services_.preferences->boolean("onboarded");
    state_.quickSweepOffered = services_.preferences->boolean("quickSweepOffered");
    state_.calm = Style::calm();
    state_.hasFullDiskAccess = services_.fullDiskAccess();

    LoginItem::cleanupLegacy(services_.loginItem);
    settleInterruptedRemovals();
    refreshVolume();
    volumeTimer_ = runner_->every(volumeInterval, [self = QPointer<AppModel>(this)] {
        if (self) self->refreshVolume();
    });
    observeHelper();
}

AppModel::~AppModel() = default;

void AppModel::settleInterruptedRemovals() {
    if (!services_.settleInterrupted) return;
    // A cleanup cut short last time (a kill, a crash, a logout) left items announced but unrecorded:
    // once they are recorded, History, Undo and the Trash figures include them.
    std::weak_ptr<TaskRunner> weakRunner = runner_;
    runner_->background(TaskPriority::utility, [weakRunner, self = QPointer<AppModel>(this), log = services_.auditLog(),
                                                settle = services_.settleInterrupted] {
        if (!settle(*log)) return;
        const std::shared_ptr<TaskRunner> runner = weakRunner.lock();
        if (!runner) return;
        runner->toMain([self] {
            if (!self) return;
            self->refreshVolume();
            self->loadHistory();
        });
    });
}

double AppModel::now() const { return services_.now(); }

// --- The user's rules ---

void AppModel::watchRules() {
    if (!rulesWatcher_) {
        rulesWatcher_ = new QFileSystemWatcher(this);
        // An editor writes a file in steps (or writes another and renames it over): the rules are read a
        // moment after the last change seen, and the file is looked at again in any case at that read.
        auto* settle = new QTimer(this);
        settle->setSingleShot(true);
        settle->setInterval(rulesSettleDelay);
        connect(settle, &QTimer::timeout, this, [this] { refreshRules(); });
        const auto changed = [settle] { settle->start(); };
        connect(rulesWatcher_, &QFileSystemWatcher::fileChanged, this, changed);
        connect(rulesWatcher_, &QFileSystemWatcher::directoryChanged, this, changed);
    }
    const std::shared_ptr<const LiveRules::Snapshot> last = rules_->last();
    if (!last) return;
    const QString file = QFile::decodeName(QByteArray::fromStdString(last->path));
    const QString folder = QFileInfo(file).absolutePath();
    // A watch ends when its file is replaced or its folder removed: each look adds what exists again.
    if (!rulesWatcher_->directories().contains(folder) && QFileInfo(folder).isDir()) rulesWatcher_->addPath(folder);
    if (!rulesWatcher_->files().contains(file) && QFileInfo::exists(file)) rulesWatcher_->addPath(file);
}

void AppModel::refreshRules() {
    const std::shared_ptr<const LiveRules::Snapshot> rules = rules_->current();
    watchRules();
    if (rules->classifier == classifier_) return;
    classifier_ = rules->classifier;
    // What the cleaner refused under the old rules may be offered under the new ones.
    refused_.clear();
    std::optional<RulesStatus> status;
    if (rules->incomplete()) status = RulesStatus{rules->path, rules->loaded.problems, rules->loaded.unreadable};
    assign(&AppState::rulesStatus, std::move(status), Field::rulesStatus);
    const std::shared_ptr<Index> index = state_.index;
    if (!index) return;
    // Every verdict on screen was the old rules': the shown folder's tiers, the selection, the suggestions
    // (and with them the helper's snapshot) and the large old files are worked out again.
    if (state_.current && index->entry(state_.current->id)) {
        const std::optional<int64_t> selected = state_.selected ? std::optional<int64_t>(state_.selected->id) : std::nullopt;
        navigateTo(state_.current->id);
        if (selected) select(selected);
    }
    if (state_.oldFiles) {
        assign(&AppState::oldFiles, std::nullopt, Field::oldFiles);
        findOldFiles();
    }
    analyze(true);
}

const std::string& AppModel::dbPath() const {
    if (!dbPath_) dbPath_ = UserFolders::dataFile("scan.sqlite");
    return *dbPath_;
}

// --- What the screens write ---

void AppModel::setMode(SideMode mode) { assign(&AppState::mode, mode, Field::mode); }

void AppModel::setChecked(std::set<int64_t> ids) { assign(&AppState::checked, std::move(ids), Field::checked); }

void AppModel::setSearchText(std::string text) {
    assign(&AppState::searchText, std::move(text), Field::searchText);
    scheduleSearch();
}

void AppModel::setSearchKind(SearchKind kind) {
    assign(&AppState::searchKind, kind, Field::searchKind);
    scheduleSearch();
}

void AppModel::setMinSizeMB(int64_t megabytes) {
    assign(&AppState::minSizeMB, megabytes, Field::minSizeMB);
    scheduleSearch();
}

void AppModel::setCalm(bool calm) {
    state_.calm = calm;
    // The look's effects come first, so views that rebuild on the announcement draw in the new look.
    Style::setCalm(calm);
    QuickSweepSettings(services_.sharedSuite).setCalm(calm);
    applyWindowColor();
    emit changed(Field::calm);
}

void AppModel::setQuickSweepOffered(bool offered) {
    services_.preferences->setBool("quickSweepOffered", offered);
    assign(&AppState::quickSweepOffered, offered, Field::quickSweepOffered);
}

void AppModel::setShowReconciliation(bool show) {
    const bool opens = show && !state_.showReconciliation;
    assign(&AppState::showReconciliation, show, Field::showReconciliation);
    if (!opens) return;
    // The sheet shows the disk as it is now, as the meter does: the volume is read again, and the
    // breakdown gathered again beside the last scan.
    refreshVolume();
    loadReconciliation();
}

void AppModel::setShowQuickSweepPrompt(bool show) {
    assign(&AppState::showQuickSweepPrompt, show, Field::showQuickSweepPrompt);
}

void AppModel::setConfirmPurge(bool confirm) { assign(&AppState::confirmPurge, confirm, Field::confirmPurge); }

void AppModel::setScrollToNeedsCall(bool scroll) {
    assign(&AppState::scrollToNeedsCall, scroll, Field::scrollToNeedsCall);
}

void AppModel::setSession(std::optional<CleanupSession> session) {
    assign(&AppState::session, std::move(session), Field::session);
}

void AppModel::setDupGroups(std::optional<std::vector<DuplicateGroup>> groups) {
    assign(&AppState::dupGroups, std::move(groups), Field::dupGroups);
}

void AppModel::setHistoryMessage(std::optional<std::string> message) {
    assign(&AppState::historyMessage, std::move(message), Field::historyMessage);
}

void AppModel::setPurgeMessage(std::optional<std::string> message) {
    assign(&AppState::purgeMessage, std::move(message), Field::purgeMessage);
}

void AppModel::setNewBadges(std::vector<BadgeID> badges) {
    assign(&AppState::newBadges, std::move(badges), Field::newBadges);
}

// --- Volume, look and access ---

void AppModel::refreshVolume() {
    refreshRules();
    assign(&AppState::hasFullDiskAccess, services_.fullDiskAccess(), Field::hasFullDiskAccess);
    const DiskScanner::VolumeStats stats = services_.volumeStats("/");
    assign(&AppState::volumeTotal, stats.total, Field::volumeTotal);
    assign(&AppState::volumeFree, stats.important != 0 ? stats.important : stats.free, Field::volumeFree);
    refreshProgress();
}

void AppModel::openFullDiskAccessSettings() {
    if (!services_.inSandbox || !services_.inSandbox()) return;
    if (services_.hook.openAccessSettings && services_.hook.openAccessSettings()) return;
    // No settings the sandbox can open: the window shows how to grant access instead.
    std::string command = services_.accessGrantCommand ? services_.accessGrantCommand() : std::string();
    if (!command.empty()) setAccessCommand(std::move(command));
}

void AppModel::setAccessCommand(std::optional<std::string> command) {
    assign(&AppState::accessCommand, std::move(command), Field::accessCommand);
}

void AppModel::applyWindowColor() {
    if (services_.hook.applyWindowColor) services_.hook.applyWindowColor(Ink::canvas());
}

#include "SweepDelegate.h"

#include "audit/AuditLog.h"
#include "core/DisplayName.h"
#include "core/LogCategories.h"
#include "core/QtTaskRunner.h"
#include "platform/FullDiskAccess.h"
#include "platform/UserFolders.h"
#include "sweep/SweepRunner.h"
#include "sweep/SweepSnapshot.h"

#include <QDateTime>
#include <sys/stat.h>
#include <QPointer>
#include <QTimer>

SweepDelegate::SweepDelegate(std::shared_ptr<QuickSweepSettings> settings, Services services, QObject* parent)
    : QObject(parent), settings_(std::move(settings)), services_(std::move(services)) {
    Services& s = services_;
    if (!s.fullDiskAccess) s.fullDiskAccess = [] { return FullDiskAccess::check(); };
    if (!s.volumeStats) s.volumeStats = [] { return DiskScanner::volumeStats("/"); };
    if (!s.readSnapshot) s.readSnapshot = [] { return SnapshotSource::readStandard(); };
    if (s.snapshotPaths.empty())
        s.snapshotPaths = {SweepSnapshot::standardURL(), UserFolders::dataFile("sweep.json")};
    if (!s.tasks) s.tasks = std::make_shared<QtTaskRunner>();
    if (!s.scanExists)
        s.scanExists = [] {
            struct stat st {};
            return ::lstat(indexPath().c_str(), &st) == 0;
        };
    if (!s.makeRunner)
        s.makeRunner = []() -> std::shared_ptr<SweepRunnerProtocol> {
            return std::make_shared<SweepRunner>(indexPath(), UserFolders::home(), AuditLog::standard());
        };
    if (!s.now) s.now = [] { return QDateTime::currentMSecsSinceEpoch() / 1000.0; };
    if (!s.observeSettings)
        s.observeSettings = [](std::function<void()> handler) {
            return QuickSweepSignal::settingsChanged.observe(std::move(handler));
        };
    if (!s.postSettingsChanged) s.postSettingsChanged = [] { QuickSweepSignal::settingsChanged.post(); };
    if (!s.urlOpener) s.urlOpener = std::make_shared<UrlOpener>();
    if (!s.makeModel)
        s.makeModel = [](ModelInputs in) {
            // A slice whose items another program took away since the scan is not shown.
            if (in.snapshot) in.snapshot = in.snapshot->withoutGone();
            return std::make_shared<PieModel>(std::move(in.snapshot), in.freeBytes, in.totalBytes,
                                              std::move(in.runner), in.now, std::move(in.settings),
                                              std::move(in.snapshotURL), in.finishDelay);
        };
    if (!s.whenNoSweepRuns)
        s.whenNoSweepRuns = [](std::function<void()> fn) { PieModel::whenNoSweepRuns(std::move(fn)); };
    snapshots_ = std::make_unique<SnapshotSource>(s.readSnapshot, s.snapshotPaths, s.tasks);
}

SweepDelegate::~SweepDelegate() {
    settingsObserver_.reset();
    if (clickMonitorOn_ && services_.clickMonitor) services_.clickMonitor->stop();
    if (panel_) panel_->onClose = nullptr;
}

const std::string& SweepDelegate::indexPath() {
    static const std::string path = UserFolders::dataFile("scan.sqlite");
    return path;
}

// Written only when it changed: a write of the suite waits for the disk, and opening must stay quick.
void SweepDelegate::recordFileAccess() {
    const bool access = services_.fullDiskAccess();
    if (settings_->helperHasFullDiskAccess() != std::optional<bool>(access))
        settings_->setHelperHasFullDiskAccess(access);
}

bool SweepDelegate::launch() {
    recordFileAccess();
    if (!settings_->enabled()) {
        requestQuit();
        return false;
    }
    QPointer<SweepDelegate> self(this);
    // The press arrives inside the window system's event handling; act on it from the event loop.
    hotKey_ = services_.makeHotKey([self] {
        QTimer::singleShot(0, self.data(), [self] {
            if (self) self->press();
        });
    });
    // A keymap change can free or take the combination (the hot key registers again by itself then).
    hotKey_->onHeldChanged = [self](bool held) {
        if (!self || self->quitting_) return;
        self->registered_ = held ? std::optional<HotKeyCombo>(self->settings_->combo()) : std::nullopt;
        self->setAvailable(held);
    };
    reRegister(settings_->combo());
    settingsObserver_ = services_.observeSettings([self] {
        QTimer::singleShot(0, self.data(), [self] {
            if (self) self->settingsChanged();
        });
    });
    // Read now, so the first press finds the snapshot ready.
    snapshots_->refresh();
    return true;
}

void SweepDelegate::reRegister(const HotKeyCombo& combo) {
    const bool ok = hotKey_ && hotKey_->registerCombo(combo);
    registered_ = ok ? std::optional<HotKeyCombo>(combo) : std::nullopt;
    setAvailable(ok);
}

// While another program holds the combination it is tried again now and then; nothing wakes the helper
// otherwise, nor where trying again cannot help (no X connection).
void SweepDelegate::setAvailable(bool available) {
    const bool changed = settings_->shortcutUnavailable() == available;
    settings_->setShortcutUnavailable(!available);
    if (changed && !available) qCWarning(lcHotkey) << "the shortcut cannot be registered (another program holds it, or no X)";
    if (available || quitting_ || !hotKey_ || !hotKey_->canRetry()) {
        retry_.reset();
    } else if (!retry_) {
        QPointer<SweepDelegate> self(this);
        retry_ = services_.tasks->every(shortcutRetry, [self] {
            if (self && !self->quitting_ && !self->registered_) self->reRegister(self->settings_->combo());
        });
    }
    // The main program shows whether the shortcut works; it hears of the change like any other, the
    // launch's included (the flag an earlier helper left may say otherwise).
    if (changed) services_.postSettingsChanged();
}

void SweepDelegate::press() {
    if (quitting_) return;
    if (panel_)
        close(false, false);
    else if (opening_)
        opening_ = false;
    else
        open();
}

void SweepDelegate::showPie() {
    if (quitting_ || panel_ || opening_) return;
    open();
}

void SweepDelegate::settingsChanged() {
    if (quitting_) return;
    if (settings_->enabled()) {
        services_.applyCalm(settings_->calm());
        const HotKeyCombo combo = settings_->combo();
        if (!registered_ || combo != *registered_ || settings_->shortcutUnavailable()) reRegister(combo);
        return;
    }
    requestQuit();
}

void SweepDelegate::open() {
    if (panel_ || opening_ || quitting_) return;
    opening_ = true;
    QPointer<SweepDelegate> self(this);
    // At once when the file is as it was last read; else once it has been read off this thread.
    snapshots_->get([self](const SnapshotSource::Reading& reading) {
        if (!self || !self->opening_) return;
        self->opening_ = false;
        self->show(reading);
    });
}

void SweepDelegate::show(const SnapshotSource::Reading& reading) {
    if (panel_ || quitting_) return;
    services_.applyCalm(settings_->calm());
    recordFileAccess();
    const DiskScanner::VolumeStats stats = services_.volumeStats();
    const uint64_t freeBytes = stats.important != 0 ? stats.important : stats.free;

    // The model gets its own settings object over the same open suite.
    ModelInputs inputs{reading.snapshot, freeBytes, stats.total, services_.makeRunner(), services_.now(),
                       QuickSweepSettings(settings_->defaults()), SweepSnapshot::standardURL(), finishDelay,
                       !reading.snapshot && !reading.problem.empty() && services_.scanExists() ? reading.problem
                                                                                         : std::string()};
    const QString problem = displayName(inputs.snapshotProblem);
    std::shared_ptr<PieModel> model = services_.makeModel(std::move(inputs));
    model->setSnapshotProblem(problem);

    QPointer<SweepDelegate> self(this);
    auto handOver = [self](const char* url) {
        if (!self) return;
        self->services_.urlOpener->open(QString::fromLatin1(url));
        self->close(false, false);
    };
    model->onOpenApp = [handOver] { handOver("tindlewick://open"); };
    model->onOpenNeedsCall = [handOver] { handOver("tindlewick://needs-your-call"); };
    model->onFinished = [self] {
        if (self) self->close(true, false);
    };

    const QPointF pointer = services_.screens->pointer();
    const QRectF visible = SweepPlacement::visibleArea(pointer, services_.screens->screens());
    const SweepPlacement placement = SweepPlacement::place(pointer, visible);
    const double progress = SweepPlacement::progress(freeBytes, stats.total);

    std::shared_ptr<SweepPanel> panel = services_.makePanel(placement, progress, model);
    panel->onClose = [self] {
        if (self) self->close(false, false);
    };
    model_ = std::move(model);
    panel_ = std::move(panel);
    panel_->present();

    if (services_.clickMonitor)
        clickMonitorOn_ = services_.clickMonitor->start([self](QPoint at) {
            // Where the click landed is decided now: handling it may change the panel's shape (an Undo
            // click shrinks the toast), and a click on the panel must not count as one outside.
            if (!self || !self->panel_ || self->panel_->inputRegion().contains(at)) return;
            QTimer::singleShot(0, self.data(), [self] {
                if (self) self->clickedOutside();
            });
        });
}

void SweepDelegate::clickedOutside() {
    if (!panel_) return;
    // The click stays with the program it went to; the panel only lets go of the keyboard and closes.
    panel_->resignKey();
    close(false, false);
}

void SweepDelegate::close(bool fade, bool force) {
    if (!panel_) return;
    if (!force && model_ && model_->busy()) return;
    std::shared_ptr<SweepPanel> panel = std::move(panel_);
    panel_.reset();
    if (model_) {
        // A sweep the model started goes on without it (see requestQuit).
        model_->onFinished = nullptr;
        model_->onOpenApp = nullptr;
        model_->onOpenNeedsCall = nullptr;
        model_.reset();
    }
    if (clickMonitorOn_) {
        services_.clickMonitor->stop();
        clickMonitorOn_ = false;
    }
    // Detached first: hiding the panel asks to close it again, which must find nothing to do.
    panel->onClose = nullptr;
    if (fade && services_.fadeAllowed())
        panel->fadeOut(fadeMilliseconds);
    else
        panel->hideNow();
}

void SweepDelegate::requestQuit() {
    if (quitting_) return;
    quitting_ = true;
    opening_ = false;
    retry_.reset();
    close(false, true);
    if (hotKey_) hotKey_->unregister();
    registered_.reset();
    // A running sweep ends first: its removals are audited, the snapshot rewritten and the main program
    // told only once its outcome is applied.
    QPointer<SweepDelegate> self(this);
    services_.whenNoSweepRuns([self] {
        if (self) self->services_.quit();
    });
}

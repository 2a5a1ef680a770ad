#pragma once
#include "ClickMonitor.h"
#include "HotKey.h"
#include "ScreenSource.h"
#include "SweepPanel.h"
#include "SnapshotSource.h"
#include "SweepPlacement.h"
#include "UrlOpener.h"
#include "core/PieModel.h"
#include "scan/DiskScanner.h"
#include "sweep/QuickSweepSettings.h"
#include "sweep/QuickSweepSignal.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <string>

// The helper's one long-lived object: decides at launch whether the helper runs, holds the shortcut,
// follows the shared settings, opens the pie panel at the pointer on a press and closes it again, and owns
// the one way out of the program, which never ends a sweep half-way.
//
// Everything runs on the GUI thread. What touches the desktop comes in through Services, so the whole
// behaviour is testable without a display.
class SweepDelegate : public QObject {
    Q_OBJECT
public:
    // Everything an opening's model is built from.
    struct ModelInputs {
        std::optional<SweepSnapshot> snapshot;
        uint64_t freeBytes = 0;
        uint64_t totalBytes = 0;
        std::shared_ptr<SweepRunnerProtocol> runner;
        double now = 0;
        QuickSweepSettings settings;  // a second object over the shared suite
        std::string snapshotURL;
        std::chrono::milliseconds finishDelay{0};
        // Why the file there gives no snapshot, when a scan exists (empty otherwise); the delegate hands it
        // to the model it gets.
        std::string snapshotProblem;
    };

    // What the delegate shows and reads. Every member has a working default except those marked.
    struct Services {
        // Makes the hot key with its press handler (required).
        std::function<std::unique_ptr<HotKey>(std::function<void()> onPress)> makeHotKey;
        // Makes the panel of an opening, showing the model (required).
        std::function<std::shared_ptr<SweepPanel>(const SweepPlacement& placement, double progress,
                                                  const std::shared_ptr<PieModel>& model)>
            makePanel;
        // Makes the model of an opening.
        std::function<std::shared_ptr<PieModel>(ModelInputs inputs)> makeModel;
        // Runs a function once no sweep of this process runs any more (its outcome applied).
        std::function<void(std::function<void()>)> whenNoSweepRuns;
        // The pointer and the screens (required).
        std::shared_ptr<ScreenSource> screens;
        std::shared_ptr<UrlOpener> urlOpener = std::make_shared<UrlOpener>();
        // May stay empty: the panel then closes only in its other ways.
        std::shared_ptr<ClickMonitor> clickMonitor;
        std::function<bool()> fullDiskAccess;
        std::function<DiskScanner::VolumeStats()> volumeStats;
        // Reads sweep.json; runs on a pool thread of `tasks`.
        std::function<SnapshotSource::Reading()> readSnapshot;
        // The files whose change means reading sweep.json again.
        std::vector<std::string> snapshotPaths;
        // Where the snapshot is read and the shortcut retried.
        std::shared_ptr<TaskRunner> tasks;
        // Whether the main program has scanned (its index exists).
        std::function<bool()> scanExists;
        std::function<std::shared_ptr<SweepRunnerProtocol>()> makeRunner;
        std::function<double()> now;
        // Whether closing may fade: false under Reduce Motion or without a compositor.
        std::function<bool()> fadeAllowed = [] { return true; };
        // Applies the calm look to what is drawn next.
        std::function<void(bool calm)> applyCalm = [](bool) {};
        // Observes the settings-changed signal.
        std::function<QuickSweepSignal::Token(std::function<void()>)> observeSettings;
        // Posts the settings-changed signal (the shortcut became available or unavailable).
        std::function<void()> postSettingsChanged;
        // Ends the event loop (required).
        std::function<void()> quit;
    };

    static constexpr int fadeMilliseconds = 250;
    static constexpr std::chrono::milliseconds finishDelay{3000};
    // How often a shortcut another program holds is tried again.
    static constexpr std::chrono::milliseconds shortcutRetry{30000};

    // `settings` wraps the shared suite the program opened.
    SweepDelegate(std::shared_ptr<QuickSweepSettings> settings, Services services, QObject* parent = nullptr);
    ~SweepDelegate() override;

    // The launch sequence; false when Quick Sweep is off and the program is on its way out.
    bool launch();
    // A press of the shortcut: opens the panel, or closes the open one (or the one about to open).
    void press();
    // A ShowPie request: opens the panel unless it is open or opening.
    void showPie();
    // Re-applies the shared settings.
    void settingsChanged();
    void open();
    void close(bool fade, bool force);
    // The one way out: closes the panel at once, lets go of the shortcut, and ends the program as soon as
    // no sweep is running any more (its result applied).
    void requestQuit();

    // The index the sweep runner opens, worked out once per process.
    static const std::string& indexPath();

    const std::optional<HotKeyCombo>& registered() const { return registered_; }
    bool isOpen() const { return panel_ != nullptr; }
    // Waiting for sweep.json to be read before showing the panel.
    bool isOpening() const { return opening_; }
    bool quitting() const { return quitting_; }
    const std::shared_ptr<QuickSweepSettings>& settings() const { return settings_; }

private:
    void recordFileAccess();
    void reRegister(const HotKeyCombo& combo);
    void setAvailable(bool available);
    void show(const SnapshotSource::Reading& reading);
    void clickedOutside();

    std::shared_ptr<QuickSweepSettings> settings_;
    Services services_;
    std::unique_ptr<HotKey> hotKey_;
    std::optional<HotKeyCombo> registered_;
    QuickSweepSignal::Token settingsObserver_;
    std::shared_ptr<SweepPanel> panel_;
    std::shared_ptr<PieModel> model_;
    std::unique_ptr<SnapshotSource> snapshots_;
    std::unique_ptr<RepeatingTask> retry_;
    bool clickMonitorOn_ = false;
    bool opening_ = false;
    bool quitting_ = false;
};

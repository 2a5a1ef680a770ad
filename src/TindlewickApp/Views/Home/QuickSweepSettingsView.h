#pragma once
#include "Model/LoginItem.h"
#include "Model/QuickSweepStatus.h"
#include "sweep/HotKeyCombo.h"

#include <QWidget>

#include <optional>

class AppModel;
class BrutalButton;
class QLabel;
class SwitchToggle;

// The settings window's content: turning Quick Sweep on and off (its login item), recording its shortcut,
// and what the helper last reported (a shortcut it could not grab, its file access). The switch shows
// whether the shortcut works (the model's quickSweep, which follows the helper on the bus); a shortcut the
// helper cannot hold and a helper that is not running each have their line. The rest comes from the
// shared settings as of the last reload(), which runs when the view is shown and whenever one of the
// program's windows takes the focus. Each change it saves is followed by the settings-changed signal.
class QuickSweepSettingsView : public QWidget {
    Q_OBJECT
public:
    explicit QuickSweepSettingsView(AppModel& model, QWidget* parent = nullptr);
    ~QuickSweepSettingsView() override;

    // What one key press does while recording.
    struct KeyOutcome {
        enum class Kind { ignore, stop, record } kind = Kind::ignore;
        HotKeyCombo combo;
    };
    static KeyOutcome keyOutcome(int key, Qt::KeyboardModifiers modifiers, uint32_t nativeScanCode);

    void reload();
    // Turns Quick Sweep on or off (named apart from QWidget::setEnabled, which it would otherwise hide).
    void switchQuickSweep(bool on);
    void startRecording();
    void stopRecording();

    bool on() const { return on_; }
    QuickSweepStatus::State quickSweep() const { return quickSweep_; }
    bool recording() const { return recording_; }
    const HotKeyCombo& combo() const { return combo_; }
    const std::optional<QString>& error() const { return error_; }
    LoginItem::Status status() const { return status_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void sync();

    AppModel& model_;
    bool on_ = false;
    HotKeyCombo combo_ = HotKeyCombo::defaultCombo;
    QuickSweepStatus::State quickSweep_ = QuickSweepStatus::State::off;
    std::optional<bool> helperFDA_;
    LoginItem::Status status_ = LoginItem::Status::notRegistered;
    std::optional<QString> error_;
    std::optional<QString> suiteError_;
    bool recording_ = false;
    bool filtering_ = false;

    SwitchToggle* switch_;
    QLabel* errorLine_;
    BrutalButton* shortcut_;
    QLabel* hint_;
    QWidget* unavailableRow_;
    QLabel* stoppedLine_;
    QLabel* access_;
    BrutalButton* openSettings_;
};

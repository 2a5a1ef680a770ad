/*
 * Shows and changes the Quick Sweep switch and its shortcut, whose state lives in the shared
 * settings and the model. reload() reads both into members and sync() puts the members on the
 * widgets, so a change of state ends in one of the two. Reading happens at construction, on
 * showing, when a window of the program gains focus while the view is visible, and after switching
 * or recording. Recording listens through an event filter on the whole application, which comes
 * off again when recording stops or the view is hidden or destroyed.
 */
#include "Home/QuickSweepSettingsView.h"

#include "Home/HomeParts.h"
#include "Home/SwitchToggle.h"
#include "Home/ShortcutTexts.h"
#include "Home/SymbolTile.h"

#include "Model/AppModel.h"
#include "Common/Words.h"
#include "core/HotKeyRecording.h"
#include "sweep/QuickSweepSettings.h"
#include "widgets/BrutalButton.h"
#include "widgets/Painting.h"
#include "widgets/Typeface.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>
#include <QWindow>

using namespace HomeParts;

namespace {

QColor red() { return Painting::color(Ink::red()); }

// Keys that only change others: Qt reports each as a key press of its own.
bool isModifierKey(int key) {
    // The lock keys count as well: pressing one while recording is swallowed, and the recording
    // goes on.
    switch (key) {
    case Qt::Key_Control: case Qt::Key_Alt: case Qt::Key_Shift: case Qt::Key_Meta: case Qt::Key_Super_L:
    case Qt::Key_Super_R: case Qt::Key_Hyper_L: case Qt::Key_Hyper_R: case Qt::Key_AltGr: case Qt::Key_CapsLock:
    case Qt::Key_Mode_switch: case Qt::Key_NumLock: case Qt::Key_ScrollLock:
        return true;
    default:
        return false;
    }
}

} // namespace

QuickSweepSettingsView::QuickSweepSettingsView(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("quickSweepSettings"));
    setFixedWidth(440);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(20, 20, 20, 20);
    l->setSpacing(14);
    l->addWidget(label(QStringLiteral("Quick Sweep"), Typeface::display(24)));

    switch_ = new SwitchToggle(QStringLiteral("Quick Sweep shortcut"));
    switch_->setFont(Typeface::heavy(13));
    // Asks for the opposite of on_, the last state read, and not for the toggle's own state. The
    // reload that follows sets the toggle to the real outcome, also after a failure.
    connect(switch_, &QAbstractButton::clicked, this, [this] { switchQuickSweep(!on_); });
    l->addWidget(switch_, 0, Qt::AlignLeft);

    errorLine_ = label(QString(), Typeface::body(11), true, red());
    errorLine_->setObjectName(QStringLiteral("errorLine"));
    l->addWidget(errorLine_);

    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    row->addWidget(label(QStringLiteral("Shortcut"), Typeface::heavy(13)));
    shortcut_ = new BrutalButton(QString(), Ink::Name::paper, std::nullopt, true);
    shortcut_->setObjectName(QStringLiteral("shortcutButton"));
    // One button both starts and cancels. It stays clickable while recording, because the event
    // filter holds back key events and lets the mouse through.
    connect(shortcut_, &QAbstractButton::clicked, this, [this] {
        if (recording_) stopRecording();
        else startRecording();
    });
    row->addWidget(shortcut_);
    hint_ = label(QStringLiteral("Hold Ctrl, Alt or Super with a key. Esc cancels."), Typeface::light(11));
    row->addWidget(hint_);
    row->addStretch(1);
    l->addLayout(row);

    // In the look's own text colour beside a warning sign: the look's red is too pale to read on its
    // canvas. "Stop trying" is the way out while the switch shows off but the helper still waits for the key.
    unavailableRow_ = new QWidget;
    unavailableRow_->setObjectName(QStringLiteral("unavailableRow"));
    auto* warning = new QHBoxLayout(unavailableRow_);
    warning->setContentsMargins(0, 0, 0, 0);
    warning->setSpacing(6);
    auto* sign = new SymbolTile(QStringLiteral("exclamationmark.triangle.fill"), 16, 14);
    sign->setSymbolInk(Ink::Name::black);
    warning->addWidget(sign, 0, Qt::AlignTop);
    auto* unavailable = label(ShortcutTexts::settingsLine(ShortcutTexts::waylandSession()), Typeface::heavy(11), true);
    unavailable->setObjectName(QStringLiteral("unavailableLine"));
    warning->addWidget(unavailable, 1);
    auto* stopTrying = new BrutalButton(QStringLiteral("Stop trying"), Ink::Name::paper, std::nullopt, true);
    stopTrying->setObjectName(QStringLiteral("stopTryingButton"));
    // Passes false outright: on_ is already false when the switch shows off, so toggling it would
    // ask for on.
    connect(stopTrying, &QAbstractButton::clicked, this, [this] { switchQuickSweep(false); });
    warning->addWidget(stopTrying, 0, Qt::AlignTop);
    l->addWidget(unavailableRow_);

    stoppedLine_ = label(QStringLiteral("Quick Sweep isn't running. Switch it on to start it again."),
                         Typeface::body(11), true);
    stoppedLine_->setObjectName(QStringLiteral("stoppedLine"));
    l->addWidget(stoppedLine_);

    auto* accessRow = new QHBoxLayout;
    accessRow->setSpacing(10);
    access_ = label(QString(), Typeface::body(11), true);
    access_->setObjectName(QStringLiteral("accessLine"));
    accessRow->addWidget(access_, 1);
    openSettings_ = new BrutalButton(QStringLiteral("Open Settings"), Ink::Name::paper, std::nullopt, true);
    connect(openSettings_, &QAbstractButton::clicked, &model_, &AppModel::openFullDiskAccessSettings);
    accessRow->addWidget(openSettings_);
    l->addLayout(accessRow);
    l->addStretch(1);

    // Any of the program's windows coming forward re-reads what the helper may have written meanwhile.
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* window) {
        // A null window means the focus has left the program. A hidden view skips the reading and
        // catches up in showEvent().
        if (window && isVisible()) reload();
    });
    // The helper winning or losing the shortcut, starting or ending, shows at once.
    connect(&model_, &AppModel::changed, this, [this](AppState::Field field) {
        // A notice that brings no new state is dropped. Only the state and the switch are taken
        // over here; the combination and the access line wait for the next reload().
        if (field != AppState::Field::quickSweep || model_.state().quickSweep == quickSweep_) return;
        quickSweep_ = model_.state().quickSweep;
        on_ = QuickSweepStatus::switchOn(quickSweep_);
        sync();
    });
    // Comes last, because it ends in sync(), which uses the widgets made above without checking
    // them.
    reload();
}

QuickSweepSettingsView::~QuickSweepSettingsView() {
    // filtering_ is still set only if the view is destroyed in the middle of a recording.
    if (filtering_) qApp->removeEventFilter(this);
}

// Judges one key press without touching the view. Escape stops, whatever modifiers are held; a
// combination that recorded() accepts is recorded; anything else gives the default outcome, on
// which the filter keeps waiting. Pressing Ctrl and then D makes two calls: the first ends at the
// modifier check, the second looks up D's code and hands it on with Ctrl.
QuickSweepSettingsView::KeyOutcome QuickSweepSettingsView::keyOutcome(int key, Qt::KeyboardModifiers modifiers,
                                                                      uint32_t nativeScanCode) {
    if (key == Qt::Key_Escape) return {KeyOutcome::Kind::stop, {}};
    if (isModifierKey(key)) return {};
    // A key the table cannot name is one the helper could not grab either.
    const std::optional<uint32_t> code = HotKeyRecording::carbonKeyCode(Qt::Key(key), nativeScanCode);
    if (!code) return {};
    const std::optional<HotKeyCombo> combo = HotKeyRecording::recorded(uint16_t(*code), modifiers);
    if (!combo) return {};
    return {KeyOutcome::Kind::record, *combo};
}

// suiteError_ is cleared only after every shared value has been read. A throw leaves the values
// not yet reached as they were and makes sync() disable the controls. The model's state is read in
// either case, so the switch's position stays current.
void QuickSweepSettingsView::reload() {
    try {
        // Thrown so that a missing suite takes the same way into suiteError_ as a failed read.
        if (!model_.sharedSuite()) throw std::runtime_error("The shared settings are not open.");
        const QuickSweepSettings shared(model_.sharedSuite());
        status_ = model_.loginItemStatus();
        combo_ = shared.combo();
        helperFDA_ = shared.helperHasFullDiskAccess();
        suiteError_.reset();
    } catch (const std::exception& e) {
        suiteError_ = QString::fromUtf8(e.what());
    }
    // Must come before the copy below, which would otherwise hold the state of the last refresh.
    model_.refreshQuickSweep();
    quickSweep_ = model_.state().quickSweep;
    on_ = QuickSweepStatus::switchOn(quickSweep_);
    sync();
}

void QuickSweepSettingsView::sync() {
    const bool usable = !suiteError_;
    switch_->setOn(on_);
    switch_->setEnabled(usable);
    shortcut_->setEnabled(usable);
    // An error of the shared settings outranks one from switching or recording. The latter stays
    // in error_ and shows once the settings can be read again.
    const std::optional<QString>& shown = suiteError_ ? suiteError_ : error_;
    errorLine_->setVisible(shown.has_value());
    errorLine_->setText(shown.value_or(QString()));
    shortcut_->setText(recording_ ? QStringLiteral("Press keys…") : QString::fromStdString(combo_.display()));
    shortcut_->setFill(recording_ ? Ink::Name::mint : Ink::Name::paper);
    // The prompt and a combination differ in width, so the layout is told to ask for the button's
    // size again.
    shortcut_->updateGeometry();
    hint_->setVisible(recording_);
    unavailableRow_->setVisible(usable && quickSweep_ == QuickSweepStatus::State::unavailable);
    stoppedLine_->setVisible(usable && quickSweep_ == QuickSweepStatus::State::stopped);
    if (!helperFDA_) access_->setText(words("Full Disk Access: the helper hasn't reported yet."));
    else if (*helperFDA_) access_->setText(QStringLiteral("The helper can see everything."));
    else access_->setText(QStringLiteral("The helper can't see protected folders yet."));
    // An empty optional is not equal to false, so the button appears only once the helper has
    // reported that it lacks access, not while there is no report.
    openSettings_->setVisible(helperFDA_ == false);
    openSettings_->setEnabled(usable);
}

// A failure's text goes into error_, which reload() leaves alone, so the message is still there
// when sync() shows it: a failure "x" on switching on reads "Couldn't turn on: x". A success
// clears the former message.
void QuickSweepSettingsView::switchQuickSweep(bool on) {
    if (suiteError_) return;
    try {
        model_.switchQuickSweep(on);
        error_.reset();
    } catch (const std::exception& e) {
        error_ = QStringLiteral("Couldn't turn ") + (on ? QStringLiteral("on") : QStringLiteral("off")) +
                 QStringLiteral(": ") + QString::fromUtf8(e.what());
    }
    reload();
}

void QuickSweepSettingsView::startRecording() {
    if (suiteError_) return;
    recording_ = true;
    // The filter sits on the application, so keys are caught whichever widget has the focus. The
    // flag keeps installing and removing in pairs.
    if (!filtering_) {
        qApp->installEventFilter(this);
        filtering_ = true;
    }
    sync();
}

// May be called with no recording under way, as hideEvent() does: the filter is then left alone
// and sync() shows the same state again.
void QuickSweepSettingsView::stopRecording() {
    recording_ = false;
    if (filtering_) {
        qApp->removeEventFilter(this);
        filtering_ = false;
    }
    sync();
}

// Returning true ends an event before its target sees it. While recording, that holds for each key
// press, also one that is ignored; key releases and other events pass on.
bool QuickSweepSettingsView::eventFilter(QObject* watched, QEvent* event) {
    if (!recording_) return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::ShortcutOverride) {
        // Taken here, so no shortcut of the program fires; the key press that follows is eaten below.
        event->accept();
        return true;
    }
    if (event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    const KeyOutcome outcome = keyOutcome(key->key(), key->modifiers(), key->nativeScanCode());
    if (outcome.kind == KeyOutcome::Kind::stop) {
        stopRecording();
    } else if (outcome.kind == KeyOutcome::Kind::record) {
        try {
            QuickSweepSettings shared(model_.sharedSuite());
            shared.setCombo(outcome.combo);
            // Both values are written before the signal is posted, so whoever answers it finds the
            // new combination. The unavailable mark is cleared because it spoke of the former one.
            shared.setShortcutUnavailable(false);
            model_.post(QuickSweepSignal::settingsChanged);
        } catch (const std::exception& e) {
            error_ = QString::fromUtf8(e.what());
        }
        // Recording ends after a failed write too. reload() then takes the combination from the
        // settings, not from the key press, so the button shows what is stored.
        stopRecording();
        reload();
    }
    return true;
}

void QuickSweepSettingsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    reload();
}

void QuickSweepSettingsView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Otherwise a hidden view would go on swallowing the program's key presses.
    stopRecording();
}

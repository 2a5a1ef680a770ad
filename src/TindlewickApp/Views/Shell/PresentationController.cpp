/*
 * Keeps the dialogs over the window in step with the model. A changed field leads to one sync
 * method, which compares the model's value with the pointer to its dialog and then opens, keeps or
 * closes that dialog. Closing runs both ways: when the user closes a dialog, its finished handler
 * empties the pointer and writes the flag back; when the model withdraws the flag,
 * dismissQuietly() cuts that handler first, so nothing is written. New dialogs go through
 * present(), which places them and moves the keyboard focus.
 */
#include "Shell/PresentationController.h"

#include "Common/ShellContext.h"
#include "Shell/LookDialog.h"
#include "Shell/SheetDialog.h"
#include "Shell/SheetOverlay.h"
#include "core/LogCategories.h"
#include "Shell/TrashDialog.h"

#include "Model/AppModel.h"
#include "sweep/QuickSweepSettings.h"

#include <QDialog>
#include <QAbstractButton>
#include <QVBoxLayout>

using Field = AppState::Field;
using Screen = ScreenFactory::Screen;

PresentationController::PresentationController(ShellContext& context, QWidget* window, std::function<int()> attachAt,
                                               std::function<QRect()> area)
    : QObject(window), context_(context), window_(window), attachAt_(std::move(attachAt)), area_(std::move(area)) {
    if (!attachAt_) attachAt_ = [] { return 0; };
    if (!area_) area_ = [window] { return window->rect(); };
    connect(&context_.model, &AppModel::changed, this, [this](Field f) {
        switch (f) {
        case Field::session: syncSession(); break;
        case Field::showReconciliation: case Field::showQuickSweepPrompt: syncSheets(); break;
        case Field::confirmPurge: case Field::trashBytes: syncTrash(); break;
        case Field::purgeMessage: syncAlert(); break;
        case Field::accessCommand: syncAccess(); break;
        default: break;
        }
    });
    // The signal reports only later changes, so whatever the model already holds at construction
    // is shown by these calls.
    syncSession();
    syncSheets();
    syncTrash();
    syncAlert();
    syncAccess();
}

// The handlers are cut here because the QObject base would drop them only after the members they
// use are destroyed.
PresentationController::~PresentationController() {
    // The window goes: nothing it showed writes back any more.
    for (QObject* shown : std::initializer_list<QObject*>{cleanup_, reconciliation_, prompt_, trash_, alert_, access_})
        if (shown) shown->disconnect(this);
}

// Makes the sheet for a screen and shows it. `onClose` runs on finished, however the user ends the
// dialog, unless dismissQuietly() or the destructor has cut the connection. The dialog deletes
// itself on closing, so callers should hold it in a QPointer.
QDialog* PresentationController::openSheet(int screen, std::function<void()> onClose) {
    ScreenFactory::Arguments arguments;
    if (Screen(screen) == Screen::quickSweepPromptSheet) {
        // The stored combination, read as the sheet is made; the default one when the suite cannot be opened.
        try {
            arguments.combo = QuickSweepSettings(QuickSweepSettings::openSharedSuite()).combo();
        } catch (const std::exception& error) {
            qCWarning(lcHotkey) << "cannot read the shortcut:" << error.what();
            arguments.combo = HotKeyCombo::defaultCombo;
        }
    }
    // A screen that is a dialog of its own (the cleanup sheet) is the sheet; any other goes into a plain one.
    QWidget* made = context_.screens.make(Screen(screen), context_, window_, arguments);
    auto* sheet = qobject_cast<QDialog*>(made);
    if (!sheet) sheet = new SheetDialog(made, window_);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(sheet, &QDialog::finished, this, [onClose = std::move(onClose)] { onClose(); });
    present(sheet);
    return sheet;
}

void PresentationController::present(QDialog* dialog) {
    dialog->setWindowModality(Qt::WindowModal);
    // The overlay takes the dialog in as a child widget, so it has to exist before open() shows
    // the dialog. No pointer to it is kept: the window is its parent, and it deletes itself when
    // the dialog finishes.
    new SheetOverlay(dialog, window_, attachAt_, area_);
    dialog->open();
    // The keyboard goes to the sheet: its default button, else its first control that takes Tab, else the
    // sheet itself.
    auto* look = qobject_cast<LookDialog*>(dialog);
    QWidget* first = look ? look->defaultButton() : nullptr;
    // The focus chain is a ring that can run through widgets outside the dialog, hence the
    // ancestor test. The walk ends when it comes back to the dialog.
    for (QWidget* w = dialog->nextInFocusChain(); !first && w && w != dialog; w = w->nextInFocusChain())
        if (dialog->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(dialog) && w->isEnabled()) {
            first = w;
            break;
        }
    (first ? first : static_cast<QWidget*>(dialog))->setFocus(Qt::PopupFocusReason);
}

void PresentationController::syncSession() {
    const auto& session = context_.model.state().session;
    if (!session) {
        dismissQuietly(cleanup_);
        cleanupId_.reset();
        return;
    }
    // A change within the same session keeps its sheet. When the id goes from A to B, sheet A is
    // dismissed quietly, since its handler would otherwise clear session B from the model.
    if (cleanup_ && cleanupId_ == session->id) return;
    dismissQuietly(cleanup_);
    cleanupId_ = session->id;
    cleanup_ = openSheet(int(Screen::cleanupSheet), [this] {
        cleanup_ = nullptr;
        cleanupId_.reset();
        context_.model.setSession(std::nullopt);
    });
}

void PresentationController::syncSheets() {
    const auto& s = context_.model.state();
    AppModel& model = context_.model;
    // Both flags are checked whichever one changed; a sheet that already matches its flag is left
    // as it is. The lambdas refer to the model itself, not to the local name, so they stay valid
    // after this method returns.
    syncSheet(s.showReconciliation, reconciliation_, int(Screen::reconciliationSheet),
              [&model] { model.setShowReconciliation(false); });
    syncSheet(s.showQuickSweepPrompt, prompt_, int(Screen::quickSweepPromptSheet),
              [&model] { model.setShowQuickSweepPrompt(false); });
}

void PresentationController::syncSheet(bool shown, QPointer<QDialog>& sheet, int screen,
                                       std::function<void()> clearFlag) {
    if (!shown) return dismissQuietly(sheet);
    if (sheet) return;
    // The member itself, not the reference to it, outlives this call.
    QPointer<QDialog>* slot = &sheet;
    sheet = openSheet(screen, [slot, clearFlag = std::move(clearFlag)] {
        *slot = nullptr;
        // The slot is emptied before the flag is cleared, so a sync set off by this write finds no
        // sheet to dismiss.
        clearFlag();
    });
}

void PresentationController::syncTrash() {
    const auto& s = context_.model.state();
    // Dismissing cuts the finished handler, so a confirmation the model withdraws runs no Trash
    // operation.
    if (!s.confirmPurge) return dismissQuietly(trash_);
    if (trash_) return;
    trash_ = new TrashDialog(s.trashBytes, window_);
    trash_->setAttribute(Qt::WA_DeleteOnClose);
    // The handler captures the plain pointer because trash_ is emptied inside it. The choice is
    // read first and the flag cleared before an operation starts; a choice other than these two
    // removes nothing.
    connect(trash_, &QDialog::finished, this, [this, dialog = trash_.data()] {
        const TrashDialog::Choice choice = dialog->choice();
        trash_ = nullptr;
        context_.model.setConfirmPurge(false);
        if (choice == TrashDialog::Choice::purgeOurs) ShellOperations::run(context_.operations.purgeOurTrash);
        if (choice == TrashDialog::Choice::emptyAll) ShellOperations::run(context_.operations.emptyEntireTrash);
    });
    present(trash_);
}

void PresentationController::syncAccess() {
    if (!context_.model.state().accessCommand) return dismissQuietly(access_);
    // The sheet was given the model itself, so a changed command does not call for a new one.
    if (access_) return;
    access_ = new AccessCommandSheet(context_.model, context_.desktop, window_);
    access_->setAttribute(Qt::WA_DeleteOnClose);
    connect(access_, &QDialog::finished, this, [this] {
        access_ = nullptr;
        context_.model.setAccessCommand(std::nullopt);
    });
    present(access_);
}

void PresentationController::syncAlert() {
    const auto& message = context_.model.state().purgeMessage;
    if (!message) return dismissQuietly(alert_);
    if (!alert_) {
        alert_ = new LookDialog(QString(), QString(), window_);
        alert_->setAttribute(Qt::WA_DeleteOnClose);
        QAbstractButton* ok = alert_->addButton("OK", Ink::Name::mint);
        alert_->setDefaultButton(ok);
        connect(alert_, &QDialog::finished, this, [this] {
            alert_ = nullptr;
            context_.model.setPurgeMessage(std::nullopt);
        });
        present(alert_);
    }
    // Reached for a new alert and an open one alike: a second message replaces the text instead of
    // stacking another dialog.
    alert_->setText(QString::fromStdString(*message));
}

#pragma once
#include "Shell/AccessCommandSheet.h"
#include "Shell/TrashDialog.h"
#include "util/Uuid.h"

#include <QObject>
#include <QPointer>
#include <QRect>

#include <functional>
#include <optional>

class QDialog;
class LookDialog;
class QWidget;

struct ShellContext;

// Shows the window's sheets, the Trash confirmation, the outcome alert and the command that grants file
// access (inside a sandbox) from the model's flags, and
// writes each flag back when the user closes what it showed. Lives beside the window's content, so a change
// of look leaves them open. The cleanup sheet follows the session's id: a new session gets a new sheet.
class PresentationController : public QObject {
    Q_OBJECT
public:
    // `attachAt` (the y in the window where a sheet's top edge goes) and `area` (the part of the window a
    // sheet dims) place the sheets; without them a sheet hangs from the window's top over all of it.
    PresentationController(ShellContext& context, QWidget* window, std::function<int()> attachAt = {},
                           std::function<QRect()> area = {});
    ~PresentationController() override;

    QDialog* cleanupSheet() const { return cleanup_; }
    QDialog* reconciliationSheet() const { return reconciliation_; }
    QDialog* quickSweepPromptSheet() const { return prompt_; }
    TrashDialog* trashDialog() const { return trash_; }
    AccessCommandSheet* accessSheet() const { return access_; }
    LookDialog* purgeAlert() const { return alert_; }
    // Shows `dialog` as a sheet over the window and gives it the keyboard.
    void present(QDialog* dialog);

private:
    void syncSession();
    void syncSheets();
    // A sheet shown while a flag of the model holds; closing it clears the flag.
    void syncSheet(bool shown, QPointer<QDialog>& sheet, int screen, std::function<void()> clearFlag);
    void syncTrash();
    void syncAccess();
    void syncAlert();
    QDialog* openSheet(int screen, std::function<void()> onClose);
    // Closes what was shown without writing its flag back (the model took the flag away itself).
    template <typename Shown>
    void dismissQuietly(QPointer<Shown>& shown) {
        if (!shown) return;
        Shown* closing = shown;
        shown = nullptr;
        closing->disconnect(this);
        closing->close();
    }

    ShellContext& context_;
    QWidget* window_;
    std::function<int()> attachAt_;
    std::function<QRect()> area_;
    QPointer<QDialog> cleanup_;
    std::optional<Uuid> cleanupId_;
    QPointer<QDialog> reconciliation_;
    QPointer<QDialog> prompt_;
    QPointer<TrashDialog> trash_;
    QPointer<AccessCommandSheet> access_;
    QPointer<LookDialog> alert_;
};

#pragma once
#include "Shell/TrashDialog.h"
#include "util/Uuid.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class QDialog;
class QMessageBox;
class QWidget;

struct ShellContext;

// Shows the window's sheets, the Trash confirmation and the outcome alert from the model's flags, and
// writes each flag back when the user closes what it showed. Lives beside the window's content, so a change
// of look leaves them open. The cleanup sheet follows the session's id: a new session gets a new sheet.
class PresentationController : public QObject {
    Q_OBJECT
public:
    PresentationController(ShellContext& context, QWidget* window);
    ~PresentationController() override;

    QDialog* cleanupSheet() const { return cleanup_; }
    QDialog* reconciliationSheet() const { return reconciliation_; }
    QDialog* quickSweepPromptSheet() const { return prompt_; }
    TrashDialog* trashDialog() const { return trash_; }
    QMessageBox* purgeAlert() const { return alert_; }

private:
    void syncSession();
    void syncSheets();
    // A sheet shown while a flag of the model holds; closing it clears the flag.
    void syncSheet(bool shown, QPointer<QDialog>& sheet, int screen, std::function<void()> clearFlag);
    void syncTrash();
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
    QPointer<QDialog> cleanup_;
    std::optional<Uuid> cleanupId_;
    QPointer<QDialog> reconciliation_;
    QPointer<QDialog> prompt_;
    QPointer<TrashDialog> trash_;
    QPointer<QMessageBox> alert_;
};

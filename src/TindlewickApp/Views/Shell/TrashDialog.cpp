#include "Shell/TrashDialog.h"

#include "Shell/ShellLogic.h"

#include <QPushButton>

TrashDialog::TrashDialog(uint64_t trashBytes, QWidget* parent) : QMessageBox(parent) {
    setWindowTitle("Empty the Trash?");
    setIcon(QMessageBox::Warning);
    setTextFormat(Qt::PlainText);
    setText("Empty the Trash?");
    setInformativeText(ShellLogic::purgeMessageText(trashBytes));
    purgeOurs_ = addButton(ShellLogic::purgeOursChoice(trashBytes), QMessageBox::DestructiveRole);
    emptyAll_ = addButton(ShellLogic::words("Empty entire macOS Trash"), QMessageBox::DestructiveRole);
    QPushButton* cancel = addButton(QMessageBox::Cancel);
    cancel->setText("Cancel");
    cancel_ = cancel;
    setDefaultButton(cancel);
    setEscapeButton(cancel);
    // A destructive button must never take Return through focus either.
    for (QAbstractButton* b : {purgeOurs_, emptyAll_})
        if (auto* push = qobject_cast<QPushButton*>(b)) push->setAutoDefault(false);
}

TrashDialog::Choice TrashDialog::choice() const {
    if (clickedButton() == purgeOurs_) return Choice::purgeOurs;
    if (clickedButton() == emptyAll_) return Choice::emptyAll;
    return Choice::cancel;
}

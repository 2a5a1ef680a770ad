/*
 * Builds the three buttons and translates the clicked one into a Choice by comparing pointers; the
 * emptying itself is left to the caller.
 */
#include "Shell/TrashDialog.h"

#include "Shell/ShellLogic.h"

#include "widgets/BrutalButton.h"

TrashDialog::TrashDialog(uint64_t trashBytes, QWidget* parent)
    : LookDialog("Empty the Trash?", ShellLogic::purgeMessageText(trashBytes), parent) {
    purgeOurs_ = addButton(ShellLogic::purgeOursChoice(trashBytes), Ink::Name::red);
    emptyAll_ = addButton(ShellLogic::words("Empty entire macOS Trash"), Ink::Name::red);
    cancel_ = addButton("Cancel", Ink::Name::paper);
    setDefaultButton(cancel_);
    setEscapeButton(cancel_);
}

TrashDialog::Choice TrashDialog::choice() const {
    if (clickedButton() == purgeOurs_) return Choice::purgeOurs;
    if (clickedButton() == emptyAll_) return Choice::emptyAll;
    // Anything but the two red buttons counts as cancel, so an unclear answer deletes nothing.
    return Choice::cancel;
}

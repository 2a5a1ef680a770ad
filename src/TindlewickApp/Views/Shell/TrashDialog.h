#pragma once
#include "Shell/LookDialog.h"

#include <cstdint>

// "Empty the Trash?": delete our own trashed items, empty every Trash for good, or cancel. Cancel is the
// default and the escape button, so neither Return nor Escape deletes anything.
class TrashDialog : public LookDialog {
    Q_OBJECT
public:
    enum class Choice { cancel, purgeOurs, emptyAll };

    TrashDialog(uint64_t trashBytes, QWidget* parent = nullptr);
    QAbstractButton* purgeOursButton() const { return purgeOurs_; }
    QAbstractButton* emptyAllButton() const { return emptyAll_; }
    QAbstractButton* cancelButton() const { return cancel_; }
    // What the closed dialog chose.
    Choice choice() const;

private:
    QAbstractButton* purgeOurs_;
    QAbstractButton* emptyAll_;
    QAbstractButton* cancel_;
};

#pragma once
#include <QDialog>

class AppModel;
class DesktopActions;
class QAbstractButton;
class QLabel;

// The small sheet that shows how to grant file access inside a sandbox whose desktop settings can't be
// opened from here: the exact command for the sandbox, with a Copy button. Closing it dismisses the
// model's request.
class AccessCommandSheet : public QDialog {
    Q_OBJECT
public:
    AccessCommandSheet(AppModel& model, DesktopActions& desktop, QWidget* parent = nullptr);

    QString command() const;
    QAbstractButton* copyButton() const { return copy_; }
    QAbstractButton* doneButton() const { return done_; }

private:
    AppModel& model_;
    DesktopActions& desktop_;
    QLabel* command_;
    QAbstractButton* copy_;
    QAbstractButton* done_;
};

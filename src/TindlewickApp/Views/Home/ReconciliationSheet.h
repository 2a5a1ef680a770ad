#pragma once
#include "index/ScanErrorInfo.h"
#include "volume/Reconciliation.h"

#include <QWidget>

#include <optional>
#include <vector>

class AppModel;
class QVBoxLayout;

// "Where did the space go?": the system's numbers for the disk beside what the scan counted, as one bar
// and a column of cards, or "Not available" while there are no numbers. 680 by 640; "Close" (also Return
// and Escape in its dialog) withdraws the model's request. Redrawn when the numbers, the unreadable
// folders or the access flag change.
class ReconciliationSheet : public QWidget {
    Q_OBJECT
public:
    explicit ReconciliationSheet(AppModel& model, QWidget* parent = nullptr);
    static constexpr int sheetWidth = 680;
    static constexpr int sheetHeight = 640;
    QSize sizeHint() const override { return QSize(sheetWidth, sheetHeight); }

private:
    void rebuild();
    QWidget* bar();
    QWidget* seen();
    QWidget* unseen();
    QWidget* hidden();
    QWidget* free();
    QWidget* snapshots();
    QWidget* card(int color, const QString& title, const QString& amount, QWidget* content);
    QWidget* note(const QString& text);

    AppModel& model_;
    QVBoxLayout* bodyHolder_;
    QWidget* body_ = nullptr;
    // What the body was built from: a rebuild resets the scroll, so it happens only when this changes.
    struct Shown {
        std::optional<Reconciliation> reconciliation;
        std::vector<ScanErrorInfo> unreadable;
        bool hasFullDiskAccess = false;
    } shown_;
};

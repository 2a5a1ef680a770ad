#pragma once
#include "Model/CleanupSession.h"
#include "Cleanup/ResultView.h"

#include <QWidget>

#include <memory>

class BrutalButton;
class CardListModel;
class Confetti;
class CountUp;
class QLabel;
class QListView;
class QVBoxLayout;
class StampView;

// The result page of the cleanup sheet: the stamp, the freed bytes counting up, the level-up line, the new
// badges, the Trash note, the restored line, the outcome rows, and Undo, Rescan and Done. The stamp, the
// count-up and the confetti are made once; refresh() redraws the rest from the session and the model.
class ResultPage : public QWidget {
    Q_OBJECT
public:
    ResultPage(const CleanupReport& report, const CleanupSession& session, const ResultView::ModelValues& model,
               bool stamped, QWidget* parent = nullptr);

    // `session` holds the report the page was made from.
    void refresh(const CleanupSession& session, const ResultView::ModelValues& model);
    // Drops the stamp into place (once per sheet).
    void stamp();

    const ResultView& view() const { return view_; }
    StampView* stampView() const { return stamp_; }
    CountUp* countUp() const { return countUp_; }
    Confetti* confetti() const { return confetti_; }
    QListView* list() const { return list_; }
    BrutalButton* undoButton() const { return undo_; }
    // The striped bar and its line, shown in Undo's place while the items are being put back.
    QWidget* undoRunning() const { return undoRunning_; }
    BrutalButton* rescanButton() const { return rescan_; }
    BrutalButton* doneButton() const { return done_; }

signals:
    void undoRequested();
    void rescanRequested();
    void doneRequested();

private:
    void rebuildExtras();

    std::shared_ptr<const std::vector<CleanupOutcome>> listed_; // the listed outcomes alone, in the order of the rows
    ResultView view_;
    QWidget* header_;
    Confetti* confetti_ = nullptr;
    StampView* stamp_;
    CountUp* countUp_;
    QWidget* extras_;
    QVBoxLayout* extrasLayout_;
    QListView* list_;
    CardListModel* rows_;
    BrutalButton* undo_;
    QWidget* undoRunning_;
    BrutalButton* rescan_;
    BrutalButton* done_;
};

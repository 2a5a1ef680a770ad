#pragma once
#include "util/Uuid.h"

#include <QWidget>

#include <cstdint>

#include <memory>

class AppModel;
class HistoryBanner;
class HistoryRowsSource;
class QLabel;
class SectionedList;

// The History tab: the title, the outcome of the last undo (and, while an undo runs, a striped bar saying so),
// how many lines of the audit log could not be
// read (while there are any), the empty-state text while there is no history, and one card per past
// cleanup, newest first, with Undo while its items can come back; all of it scrolls as one (the first four
// lead the list of cards). Each time it is
// shown it drops the earlier outcome and asks for the history again.
class HistoryView : public QWidget {
    Q_OBJECT
public:
    explicit HistoryView(AppModel& model, QWidget* parent = nullptr);
    ~HistoryView() override;

    QLabel* title() const { return title_; }
    HistoryBanner* banner() const { return banner_; }
    QLabel* emptyText() const { return empty_; }
    QLabel* damagedText() const { return damaged_; }
    // The striped bar and its line, shown while items of the history are being put back.
    QWidget* running() const { return running_; }
    SectionedList* list() const { return list_; }

signals:
    // Undo was pressed on a card; the model puts the batch back through this.
    void undoRequested(const Uuid& batch);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void sync();

    AppModel& model_;
    std::unique_ptr<HistoryRowsSource> source_;
    QLabel* title_;
    HistoryBanner* banner_;
    QWidget* running_;
    QLabel* damaged_;
    QLabel* empty_;
    SectionedList* list_;
    // The Trash figure the history was last read again for.
    uint64_t shownTrash_ = 0;
};

#pragma once
#include "Explorer/SortState.h"

#include <QWidget>

class AppModel;
class EntryRowsModel;
class QHBoxLayout;
class QLabel;
class QListView;
class SortHeader;

// The Explore tab's listing of the current folder: a black header of four sortable columns over a list of
// rows. The rows are the model's children, resorted only when the children, the column or the direction
// change. A click (or the arrow keys) selects an entry as the index holds it now; a double click, or Return,
// on a folder opens it.
class ChildrenList : public QWidget {
    Q_OBJECT
public:
    explicit ChildrenList(AppModel& model, QWidget* parent = nullptr);

    const SortState& sort() const { return sort_; }
    // The rows as shown, for tests.
    const EntryRowsModel& rows() const { return *rows_; }
    QListView* listView() const { return list_; }
    SortHeader* header(SortKey key) const;
    // The line under a full listing, naming the smaller children left out ("and 97,000 smaller items", as
    // the treemap names its remainder); empty when none were.
    static QString notShownText(int64_t notShown);
    const QLabel* notShownLabel() const { return notShown_; }

private:
    void resort();
    void showNotShown();
    void open(const QModelIndex& index);
    // Keeps the header's right edge where the rows' is: the list's scroll bar takes room from the rows only.
    void alignHeader();
    bool eventFilter(QObject* watched, QEvent* event) override;

    AppModel& model_;
    SortState sort_;
    EntryRowsModel* rows_;
    QListView* list_;
    QLabel* notShown_;
    std::vector<SortHeader*> headers_;
    QHBoxLayout* headerRow_ = nullptr;
};

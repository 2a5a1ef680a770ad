#pragma once
#include <QListView>

// The list view of the explorer's lists: rows of one height painted whole by their delegate, hover
// tracked, a visible vertical scroll bar, no frame and no editing.
class EntryListView : public QListView {
    Q_OBJECT
public:
    explicit EntryListView(QWidget* parent = nullptr);
};

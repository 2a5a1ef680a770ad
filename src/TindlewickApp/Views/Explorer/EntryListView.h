#pragma once
#include <QListView>

// The list view of the explorer's lists: rows of one height painted whole by their delegate, hover
// tracked, a visible vertical scroll bar, no frame and no editing. With the keyboard focus the current row
// (or, without rows, the list) shows the focus mark.
class EntryListView : public QListView {
    Q_OBJECT
public:
    explicit EntryListView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};

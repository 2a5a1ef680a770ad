#pragma once
#include <QRectF>
#include <QStyledItemDelegate>

class AppModel;
class EntryRowsModel;

// Paints one row of the folder listing over the whole row: tier dot, kind tile, name with the unreadable
// and not-scanned marks, size, items and modified date; the rows' tooltips come from the same geometry.
// Names are shortened in their middle.
class ChildRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int rowHeight = 34;
    // Fixed columns, shared with the header.
    static constexpr int sizeWidth = 74;
    static constexpr int itemsWidth = 58;
    static constexpr int modifiedWidth = 80;
    static constexpr int spacing = 8;
    // The name keeps at least this much: in a narrow row the fixed columns give way first, the date, then
    // the items, then the size (a column given up is empty and drawn nowhere).
    static constexpr int nameLeast = 120;

    struct Geometry {
        QRectF dot, icon, name, size, items, modified;
    };
    static Geometry geometry(const QRectF& row);

    ChildRowDelegate(const AppModel& model, const EntryRowsModel& rows, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

private:
    // Where the lock and the eye marks sit after the name, when shown.
    struct Marks {
        QRectF lock, eye;
    };
    Marks marks(const QRectF& nameRect, const QModelIndex& index) const;

    const AppModel& model_;
    const EntryRowsModel& rows_;
};

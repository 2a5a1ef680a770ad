#pragma once
#include <QStyledItemDelegate>

class AppModel;
class EntryRowsModel;

// Paints one search hit over the whole row: kind tile, name and size on the first line, the folder that
// holds the hit below, shortened at its head when it does not fit.
class HitRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int rowHeight = 50;

    HitRowDelegate(const AppModel& model, const EntryRowsModel& rows, QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    const AppModel& model_;
    const EntryRowsModel& rows_;
};

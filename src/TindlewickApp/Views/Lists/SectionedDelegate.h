#pragma once
#include <QStyledItemDelegate>

class SectionedRowsModel;
class SectionedSource;

// Paints a SectionedList's rows through its source (hover from the view's mouse tracking) and asks it
// for their heights and tooltips.
class SectionedDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    SectionedDelegate(const SectionedRowsModel& rows, QObject* parent = nullptr);

    void setSource(const SectionedSource* source) { source_ = source; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

private:
    const SectionedRowsModel& rows_;
    const SectionedSource* source_ = nullptr;
};

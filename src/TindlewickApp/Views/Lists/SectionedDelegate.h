#pragma once
#include <QPointer>
#include <QStyledItemDelegate>

class SectionedRowsModel;
class SectionedSource;

// Paints a SectionedList's rows through its source (hover from the view's mouse tracking) and asks it
// for their heights, at the list's width, and tooltips. The leading row is the leading widget's place: its
// height is the widget's height at that width, and nothing is painted there.
class SectionedDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    SectionedDelegate(const SectionedRowsModel& rows, QObject* parent = nullptr);

    void setSource(const SectionedSource* source) { source_ = source; }
    void setLeading(QWidget* leading) { leading_ = leading; }
    // The width rows are measured at (the list's viewport width).
    void setWidth(int width) { width_ = width; }
    int width() const { return width_; }
    // The leading widget's height at `width`: its height for that width where it has one, else its hint.
    static int leadingHeight(const QWidget& leading, int width);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

private:
    const SectionedRowsModel& rows_;
    const SectionedSource* source_ = nullptr;
    QPointer<QWidget> leading_;
    int width_ = 0;
};

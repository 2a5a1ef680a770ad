#pragma once
#include <QLayout>
#include <QList>

// Crumbs in wrapping rows: children at their size hints left to right, `horizontalSpacing` apart, a new row
// `verticalSpacing` below the tallest of the row before when the next would cross the right edge (never for
// the first of a row). Its height follows its width, so the bar holding it grows with the path.
class BreadcrumbFlowLayout : public QLayout {
    Q_OBJECT
public:
    BreadcrumbFlowLayout(double horizontalSpacing, double verticalSpacing, QWidget* parent = nullptr);
    ~BreadcrumbFlowLayout() override;

    double horizontalSpacing() const { return hSpacing_; }
    double verticalSpacing() const { return vSpacing_; }

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(items_.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;

    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    std::vector<QSizeF> sizes() const;

    double hSpacing_;
    double vSpacing_;
    QList<QLayoutItem*> items_;
};

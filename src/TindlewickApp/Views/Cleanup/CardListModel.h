#pragma once
#include <QAbstractListModel>

#include <functional>

// The rows of a painted card list: only a count and each row's main text (for tests and accessibility);
// the delegate draws each row from its own data.
class CardListModel : public QAbstractListModel {
    Q_OBJECT
public:
    CardListModel(int count, std::function<QString(int row)> text, QObject* parent = nullptr)
        : QAbstractListModel(parent), count_(count), text_(std::move(text)) {}

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : count_; }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= count_) return {};
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return text_(index.row());
        return {};
    }

private:
    int count_;
    std::function<QString(int)> text_;
};

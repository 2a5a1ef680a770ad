#pragma once
#include "index/EntryInfo.h"

#include <QAbstractListModel>

#include <string>
#include <vector>

// The rows of an explorer list: entries, each with an optional full path (search hits carry theirs). The
// delegates paint from at(); the view only needs the row count and a name for accessibility.
class EntryRowsModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    void setRows(std::vector<EntryInfo> entries, std::vector<std::string> paths = {});
    const EntryInfo& at(int row) const { return entries_[static_cast<size_t>(row)]; }
    // The row's path, empty when none was given.
    const std::string& pathAt(int row) const;
    // The row showing entry `id`, or -1.
    int rowOf(int64_t id) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<EntryInfo> entries_;
    std::vector<std::string> paths_;
};

/*
 * Keeps entries and paths in two vectors matched by row number, and replaces both inside one model
 * reset so that views never read a mix of old and new rows.
 */
#include "Explorer/EntryRowsModel.h"

#include "Common/RowLook.h"

void EntryRowsModel::setRows(std::vector<EntryInfo> entries, std::vector<std::string> paths) {
    beginResetModel();
    entries_ = std::move(entries);
    paths_ = std::move(paths);
    endResetModel();
}

const std::string& EntryRowsModel::pathAt(int row) const {
    static const std::string none;
    // A negative row becomes a huge size_t, so this one comparison rejects it as well as rows past
    // the end.
    return static_cast<size_t>(row) < paths_.size() ? paths_[static_cast<size_t>(row)] : none;
}

int EntryRowsModel::rowOf(int64_t id) const {
    for (size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].id == id) return static_cast<int>(i);
    return -1;
}

int EntryRowsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(entries_.size());
}

QVariant EntryRowsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return RowLook::decoded(at(index.row()).name);
    return {};
}

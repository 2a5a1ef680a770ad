/*
 * Flattens a source's sections into one list of rows, so that any row can be reached by a single
 * index. A rebuild copies the shape and the keys, and later lookups read only that copy, so it
 * must run again whenever sections or items change.
 */
#include "Lists/SectionedRowsModel.h"

#include "Lists/SectionedSource.h"

SectionedRowsModel::SectionedRowsModel(QObject* parent) : QAbstractListModel(parent) {}

void SectionedRowsModel::rebuild(const SectionedSource* source, bool leading) {
    beginResetModel();
    rows_.clear();
    headerRows_.clear();
    if (leading) rows_.push_back({-1, -1, "lead"});
    if (source) {
        const int sections = source->sectionCount();
        headerRows_.assign(static_cast<size_t>(sections), -1);
        for (int s = 0; s < sections; ++s) {
            if (source->headerHeight(s) > 0) {
                // Taken before the push, so the size is the index this header is about to get:
                // with a leading row, then a header and two items, the second section's header
                // lands at 4.
                headerRows_[static_cast<size_t>(s)] = static_cast<int>(rows_.size());
                rows_.push_back({s, -1, "s:" + source->sectionKey(s)});
            }
            const int items = source->itemCount(s);
            for (int i = 0; i < items; ++i) rows_.push_back({s, i, itemRowKey(source->itemKey(s, i))});
        }
    }
    endResetModel();
}

int SectionedRowsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : size(); }

QVariant SectionedRowsModel::data(const QModelIndex&, int) const { return {}; }

int SectionedRowsModel::headerRow(int section) const {
    if (section < 0 || section >= static_cast<int>(headerRows_.size())) return -1;
    return headerRows_[static_cast<size_t>(section)];
}

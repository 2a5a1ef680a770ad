#pragma once
#include <QAbstractListModel>

#include <string>
#include <vector>

class SectionedSource;

// The flat row table of a SectionedList: an optional leading row (the place of a widget that scrolls with
// the rows), then a header row for each section that has one, then its items. It
// holds positions and keys only; texts and looks come from the source when a row is painted.
class SectionedRowsModel : public QAbstractListModel {
    Q_OBJECT
public:
    struct Row {
        int section = 0;  // -1: the leading row
        int item = -1;  // -1: the section's header
        // "s:" + the section's key for a header, "i:" + the item's key for an item, "lead" for the leading row
        std::string key;
        bool isLeading() const { return section < 0; }
        bool isHeader() const { return item < 0 && section >= 0; }
        bool isItem() const { return item >= 0; }
    };

    explicit SectionedRowsModel(QObject* parent = nullptr);

    // Reads the source's shape again (a model reset): the leading row first when `leading`, then the
    // source's sections (none without a source).
    void rebuild(const SectionedSource* source, bool leading = false);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    const Row& at(int row) const { return rows_[static_cast<size_t>(row)]; }
    int size() const { return static_cast<int>(rows_.size()); }
    // The row of a section's header, or -1.
    int headerRow(int section) const;
    // The row key of an item whose source key is `itemKey`.
    static std::string itemRowKey(const std::string& itemKey) { return "i:" + itemKey; }
    // A row's key as read at the last rebuild.
    const std::string& key(int row) const { return at(row).key; }

private:
    std::vector<Row> rows_;
    std::vector<int> headerRows_;
};

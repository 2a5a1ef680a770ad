#pragma once
#include "Lists/SectionedSource.h"
#include "analysis/DuplicateFile.h"

class AppModel;

// The rows of the Twins tab: one section per duplicate group ("<size> x <count>", "wastes <wasted>"), one
// row per file with its name over its folder.
class TwinRowsSource : public SectionedSource {
public:
    static constexpr int rowHeight = 44;

    explicit TwinRowsSource(AppModel& model);

    int sectionCount() const override;
    int itemCount(int section) const override;
    std::string sectionKey(int section) const override;
    std::string itemKey(int section, int item) const override;
    int headerHeight(int section) const override;
    int itemHeight(int section, int item, int width) const override;
    void paintHeader(QPainter& p, const QRectF& rect, int section) const override;
    void paintItem(QPainter& p, const QRectF& row, int section, int item, bool hover) const override;
    void clicked(int section, int item, QPointF pos, const QRectF& row) override;

    const DuplicateFile& at(int section, int item) const;

private:
    AppModel& model_;
};

/*
 * Presents the model's history as a single section without a header. Counts, keys, heights and
 * painting are read from the model's current state at each call, so no copy has to be kept in
 * step.
 */
#pragma once
#include "Lists/SectionedSource.h"
#include "util/Uuid.h"

#include <functional>

class AppModel;

// The History tab's cards, one row per batch of the model's history, newest first.
class HistoryRowsSource : public SectionedSource {
public:
    HistoryRowsSource(AppModel& model, std::function<void(const Uuid&)> undo);

    int sectionCount() const override;
    int itemCount(int section) const override;
    std::string sectionKey(int section) const override;
    std::string itemKey(int section, int item) const override;
    int headerHeight(int section) const override;
    int itemHeight(int section, int item, int width) const override;
    void paintItem(QPainter& p, const QRectF& row, int section, int item, bool hover) const override;
    void clicked(int section, int item, QPointF pos, const QRectF& row) override;

private:
    AppModel& model_;
    // May be empty, and a click then does nothing.
    std::function<void(const Uuid&)> undo_;
};

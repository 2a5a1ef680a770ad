#pragma once
#include "Lists/SectionedSource.h"
#include "analysis/Suggestion.h"

class AppModel;

// The rows of the Clean tab (the report's groups under their headers, with check boxes) or of the Old tab
// (the large old files, no header, no boxes), read from the model each time.
class SuggestionRowsSource : public SectionedSource {
public:
    enum class Kind { clean, old };
    SuggestionRowsSource(AppModel& model, Kind kind);

    int sectionCount() const override;
    int itemCount(int section) const override;
    std::string sectionKey(int section) const override;
    std::string itemKey(int section, int item) const override;
    int headerHeight(int section) const override;
    int itemHeight(int section, int item, int width) const override;
    void paintHeader(QPainter& p, const QRectF& rect, int section) const override;
    void paintItem(QPainter& p, const QRectF& row, int section, int item, bool hover) const override;
    void clicked(int section, int item, QPointF pos, const QRectF& row) override;
    QString toolTip(int section, int item, QPointF pos, const QRectF& row) const override;

    const Suggestion& at(int section, int item) const;

private:
    bool selectable() const { return kind_ == Kind::clean; }

    AppModel& model_;
    Kind kind_;
};

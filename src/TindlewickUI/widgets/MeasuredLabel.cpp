/*
 * Caches the label's heights by width and drops them all when a property that feeds the text
 * layout has changed.
 */
#include "widgets/MeasuredLabel.h"

#include <algorithm>

namespace {
// A label asked at more widths than this (being dragged wider and narrower) forgets the oldest.
constexpr size_t widthsKept = 8;
} // namespace

MeasuredLabel::MeasuredLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {}

MeasuredLabel::Terms MeasuredLabel::terms() const {
    return Terms{text(), textFormat(), font(), alignment(), wordWrap(), indent(), margin(), frameWidth(), contentsMargins(),
                 minimumSize()};
}

int MeasuredLabel::heightForWidth(int width) const {
    Terms now = terms();
    // Compared on each call because QLabel's setters are not virtual, so a change made through
    // them cannot be caught here.
    if (!(now == known_)) {
        known_ = std::move(now);
        heights_.clear();
    }
    const auto known = std::find_if(heights_.begin(), heights_.end(), [width](const auto& h) { return h.first == width; });
    if (known != heights_.end()) return known->second;
    const int height = QLabel::heightForWidth(width);
    // Eviction goes by age, not by last use: a ninth width drops the first one stored.
    if (heights_.size() == widthsKept) heights_.erase(heights_.begin());
    heights_.emplace_back(width, height);
    return height;
}

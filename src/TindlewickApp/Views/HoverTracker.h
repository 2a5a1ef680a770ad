#pragma once
#include <optional>

// Which of a row of items the pointer is over. Leaving an item forgets it only while it is still the one
// remembered, so a late leave of the previous item never clears the item now under the pointer.
class HoverTracker {
public:
    void enter(int item) { hovered_ = item; }
    void leave(int item) {
        if (hovered_ == item) hovered_.reset();
    }
    void clear() { hovered_.reset(); }
    std::optional<int> hovered() const { return hovered_; }

private:
    std::optional<int> hovered_;
};

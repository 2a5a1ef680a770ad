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
    // The pointer is now over `at` (nothing: over no item): leaves the item it was over, then enters the
    // new one, telling the owner through leave(item) and enter(item), which call leave() and enter() back.
    template <typename Leave, typename Enter>
    void follow(std::optional<int> at, Leave&& leave, Enter&& enter) {
        if (hovered_ && hovered_ != at) leave(*hovered_);
        if (at && hovered_ != at) enter(*at);
    }
    std::optional<int> hovered() const { return hovered_; }

private:
    std::optional<int> hovered_;
};

#pragma once
#include <QPoint>
#include <QRect>

#include <vector>

// One screen as the desktop reports it, in screen coordinates (y grows downward).
struct ScreenInfo {
    QRect geometry;   // the whole screen
    QRect available;  // without panels and docks
    bool primary = false;
};

// Where the pointer is and which screens there are. QtScreenSource is the real one.
class ScreenSource {
public:
    virtual ~ScreenSource() = default;
    // The pointer in screen coordinates.
    virtual QPoint pointer() const = 0;
    // The screens in the desktop's order.
    virtual std::vector<ScreenInfo> screens() const = 0;
};

#pragma once
#include <QPoint>

#include <functional>

// Watches mouse-button presses anywhere on the desktop without taking them from the program they go to.
// Started while a panel is open, stopped when it closes.
class ClickMonitor {
public:
    virtual ~ClickMonitor() = default;
    // Calls `onPress` with the pointer's screen position for every press until stop(); false when the
    // desktop cannot report presses.
    virtual bool start(std::function<void(QPoint)> onPress) = 0;
    virtual void stop() = 0;
};

#pragma once
#include "ClickMonitor.h"

#include <QAbstractNativeEventFilter>

#include <cstdint>

struct xcb_connection_t;

// Mouse presses anywhere, as XInput 2 raw button events selected on the root window over Qt's X connection.
// Raw events only report: the press still goes to the window under the pointer, and nothing is grabbed.
// Wheel steps (buttons 4 to 7) are not presses.
class X11ClickMonitor : public ClickMonitor, public QAbstractNativeEventFilter {
public:
    X11ClickMonitor();
    ~X11ClickMonitor() override;

    bool start(std::function<void(QPoint)> onPress) override;
    void stop() override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    void select(bool on);

    xcb_connection_t* connection_ = nullptr;
    uint32_t root_ = 0;
    uint8_t opcode_ = 0;  // the XInput extension's major opcode; 0 when the server lacks it
    bool filterInstalled_ = false;
    bool running_ = false;
    std::function<void(QPoint)> onPress_;
};

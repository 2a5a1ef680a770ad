#pragma once
#include <QAbstractNativeEventFilter>
#include <QEvent>
#include <QPoint>
#include <QRegion>

#include <cstdint>
#include <functional>

struct xcb_connection_t;

// An invisible window of this program (X InputOnly, bypassing the window manager) kept directly beneath a
// shaped window, over Qt's X connection. A shaped window takes the pointer only where it paints; the catcher
// takes it in the holes of a region around it (between the wedges, the ring around the dial), so a click or
// the pointer there reaches this program and never the window behind, while the holes still show what lies
// behind them. Pointer steps on it are reported in screen coordinates: presses and releases of the first
// button, movement, and leaving it (at the point the pointer went to). Without X it does nothing.
class X11InputCatcher : public QAbstractNativeEventFilter {
public:
    X11InputCatcher();
    ~X11InputCatcher() override;
    X11InputCatcher(const X11InputCatcher&) = delete;
    X11InputCatcher& operator=(const X11InputCatcher&) = delete;

    // Takes the pointer in `region` (screen coordinates), stacked directly below the X window `above`.
    void show(uint32_t above, const QRegion& region);
    void hide();
    bool shown() const { return shown_; }

    // QEvent::MouseButtonPress, MouseButtonRelease or MouseMove, with the pointer's screen position.
    std::function<void(QEvent::Type, QPoint)> onPointer;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    xcb_connection_t* connection_ = nullptr;
    uint32_t window_ = 0;
    bool filterInstalled_ = false;
    bool shown_ = false;
};

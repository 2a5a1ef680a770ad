/*
 * Keeps one input-only window for the object's whole life and maps, moves and reshapes it on
 * demand. show() places the window and cuts its input shape to the region; the server then sends
 * pointer events for it over Qt's connection, where the native event filter picks them out by
 * window id and hands them to onPointer as Qt event types. Without a connection or a screen no
 * window is created, and show() and hide() return at once.
 */
#include "X11InputCatcher.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <vector>

X11InputCatcher::X11InputCatcher() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection()) return;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(x11->connection()));
    if (!screens.rem) return;
    connection_ = x11->connection();
    window_ = xcb_generate_id(connection_);
    // The server reads the values in the order of their mask bits, lowest first:
    // override-redirect, then the event mask.
    const uint32_t values[] = {1, XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                                      XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_LEAVE_WINDOW};
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screens.data->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                      XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    QCoreApplication::instance()->installNativeEventFilter(this);
    filterInstalled_ = true;
}

X11InputCatcher::~X11InputCatcher() {
    if (filterInstalled_ && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
    // Requests wait in a buffer on this side, so the flush sends the destruction out now.
    if (connection_ && window_) {
        xcb_destroy_window(connection_, window_);
        xcb_flush(connection_);
    }
}

void X11InputCatcher::show(uint32_t above, const QRegion& region) {
    // An empty region changes nothing: a catcher already shown stays up with its earlier shape
    // until hide().
    if (!connection_ || region.isEmpty()) return;
    const QRect box = region.boundingRect();
    // Again in the order of the mask bits. The casts through int32_t keep the bits of a negative
    // position, as on a monitor left of the origin. X accepts `above` only as a sibling, which
    // here means another child of the root.
    const uint32_t place[] = {uint32_t(int32_t(box.x())), uint32_t(int32_t(box.y())), uint32_t(box.width()),
                              uint32_t(box.height()), above, XCB_STACK_MODE_BELOW};
    xcb_configure_window(connection_, window_,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                             XCB_CONFIG_WINDOW_HEIGHT | XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE,
                         place);
    std::vector<xcb_rectangle_t> rects;
    rects.reserve(size_t(region.rectCount()));
    // Shape rectangles count from the window's own corner: with the box at (100, 50), a rectangle
    // at (130, 70) is sent as (30, 20).
    for (const QRect& r : region)
        rects.push_back({int16_t(r.x() - box.x()), int16_t(r.y() - box.y()), uint16_t(r.width()),
                         uint16_t(r.height())});
    // Only the input shape is set, replacing the earlier one. Points inside the box but outside
    // the region let the pointer through to whatever lies beneath.
    xcb_shape_rectangles(connection_, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, window_,
                         0, 0, uint32_t(rects.size()), rects.data());
    if (!shown_) xcb_map_window(connection_, window_);
    xcb_flush(connection_);
    shown_ = true;
}

void X11InputCatcher::hide() {
    if (!connection_ || !shown_) return;
    xcb_unmap_window(connection_, window_);
    xcb_flush(connection_);
    shown_ = false;
}

bool X11InputCatcher::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    // Events still queued when hide() was called are not reported.
    if (!shown_ || eventType != "xcb_generic_event_t") return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    QEvent::Type type = QEvent::None;
    QPoint at;
    switch (event->response_type & 0x7f) {
    case XCB_BUTTON_PRESS:
    case XCB_BUTTON_RELEASE: {
        // A release has the same layout as a press in xcb, so one cast serves both.
        auto* button = reinterpret_cast<xcb_button_press_event_t*>(event);
        if (button->event != window_) return false;
        if (button->detail != 1) return true;  // other buttons and the wheel do nothing here
        type = (event->response_type & 0x7f) == XCB_BUTTON_PRESS ? QEvent::MouseButtonPress
                                                                 : QEvent::MouseButtonRelease;
        at = QPoint(button->root_x, button->root_y);
        break;
    }
    case XCB_MOTION_NOTIFY: {
        auto* motion = reinterpret_cast<xcb_motion_notify_event_t*>(event);
        if (motion->event != window_) return false;
        type = QEvent::MouseMove;
        at = QPoint(motion->root_x, motion->root_y);
        break;
    }
    case XCB_LEAVE_NOTIFY: {
        auto* leave = reinterpret_cast<xcb_leave_notify_event_t*>(event);
        if (leave->event != window_) return false;
        type = QEvent::MouseMove;  // where it went decides what is hovered now
        at = QPoint(leave->root_x, leave->root_y);
        break;
    }
    default:
        return false;
    }
    if (onPointer) {
        auto handler = onPointer;  // the handler may close the panel
        handler(type, at);
    }
    // Consumed: the window was made outside Qt, which has no use for its events.
    return true;
}

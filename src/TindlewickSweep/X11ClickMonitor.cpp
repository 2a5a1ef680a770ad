#include "X11ClickMonitor.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <cstdlib>

X11ClickMonitor::X11ClickMonitor() {
    if (!qGuiApp) return;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection()) return;
    connection_ = x11->connection();
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    if (!screens.rem) {
        connection_ = nullptr;
        return;
    }
    root_ = screens.data->root;
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(connection_, &xcb_input_id);
    if (!ext || !ext->present) return;
    // Raw events reach the root window whatever is grabbed from XInput 2.1 on; Qt has already announced
    // the version it speaks, so this only makes sure the server knows one.
    xcb_input_xi_query_version_reply_t* version =
        xcb_input_xi_query_version_reply(connection_, xcb_input_xi_query_version(connection_, 2, 2), nullptr);
    std::free(version);
    opcode_ = ext->major_opcode;
}

X11ClickMonitor::~X11ClickMonitor() {
    stop();
    if (filterInstalled_ && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

void X11ClickMonitor::select(bool on) {
    struct {
        xcb_input_event_mask_t head;
        uint32_t bits;
    } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, on ? uint32_t(XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS) : 0u};
    // Checked, so the selection is in force at the server before the panel shows.
    std::free(xcb_request_check(connection_, xcb_input_xi_select_events_checked(connection_, root_, 1, &mask.head)));
}

bool X11ClickMonitor::start(std::function<void(QPoint)> onPress) {
    if (!connection_ || !opcode_) return false;
    if (!filterInstalled_) {
        QCoreApplication::instance()->installNativeEventFilter(this);
        filterInstalled_ = true;
    }
    onPress_ = std::move(onPress);
    running_ = true;
    select(true);
    return true;
}

void X11ClickMonitor::stop() {
    if (!running_) return;
    running_ = false;
    onPress_ = nullptr;
    select(false);
}

bool X11ClickMonitor::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (!running_ || eventType != "xcb_generic_event_t") return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_GE_GENERIC) return false;
    auto* generic = reinterpret_cast<xcb_ge_generic_event_t*>(event);
    if (generic->extension != opcode_ || generic->event_type != XCB_INPUT_RAW_BUTTON_PRESS) return false;
    auto* press = reinterpret_cast<xcb_input_raw_button_press_event_t*>(event);
    if (press->detail >= 4 && press->detail <= 7) return false;  // the wheel
    // Raw events carry no position: ask where the pointer is.
    xcb_query_pointer_reply_t* where =
        xcb_query_pointer_reply(connection_, xcb_query_pointer(connection_, root_), nullptr);
    if (!where) return false;
    const QPoint position(where->root_x, where->root_y);
    std::free(where);
    if (onPress_) {
        auto handler = onPress_;  // the handler may stop the monitor
        handler(position);
    }
    return false;
}

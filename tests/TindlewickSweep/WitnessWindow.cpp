/*
 * Runs a second X client inside the test: a plain window that takes the focus and tallies presses
 * sent to it. xcb queues requests, so the methods that change something finish with a focus query
 * and wait for its reply; by then the server has handled all that was sent before it. The tallies
 * are brought up to date in poll(), so call that before reading them.
 */
#include "WitnessWindow.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

WitnessWindow::WitnessWindow(const QRect& g) : geometry_(g) {
    connection_ = xcb_connect(nullptr, nullptr);
    // xcb_connect returns an object even on failure, which the destructor releases. window_ stays
    // 0, so ok() is false and focus() and paintStripes() do nothing.
    if (xcb_connection_has_error(connection_)) return;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    window_ = xcb_generate_id(connection_);
    // Values must follow the order of their mask bits, lowest first.
    const uint32_t values[] = {screen->white_pixel, XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_BUTTON_PRESS};
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, int16_t(g.x()), int16_t(g.y()),
                      uint16_t(g.width()), uint16_t(g.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    const char* name = "witness";
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        uint32_t(std::strlen(name)), name);
    xcb_map_window(connection_, window_);
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    // The server rejects focus for a window that is not viewable, so this follows the map.
    focus();
}

WitnessWindow::~WitnessWindow() {
    if (connection_) xcb_disconnect(connection_);
}

void WitnessWindow::focus() {
    if (!window_) return;
    xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_POINTER_ROOT, window_, XCB_CURRENT_TIME);
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

void WitnessWindow::poll() {
    // A round trip first: every event the server made for this window before now has then come in.
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        // The top bit marks events sent with SendEvent; clearing it counts those too.
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_KEY_PRESS) ++keyPresses;
        if (type == XCB_BUTTON_PRESS) ++buttonPresses;
        std::free(event);
    }
}

bool WitnessWindow::grabKeyboard() {
    // Owner events are off (0), so during the grab key presses come here wherever the focus is. No
    // reply counts as refused.
    xcb_grab_keyboard_reply_t* r = xcb_grab_keyboard_reply(
        connection_, xcb_grab_keyboard(connection_, 0, window_, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
        nullptr);
    const bool ok = r && r->status == XCB_GRAB_STATUS_SUCCESS;
    std::free(r);
    return ok;
}

void WitnessWindow::ungrabKeyboard() {
    xcb_ungrab_keyboard(connection_, XCB_CURRENT_TIME);
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

bool WitnessWindow::focused() {
    xcb_get_input_focus_reply_t* r = xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr);
    const bool ours = r && r->focus == window_;
    std::free(r);
    return ours;
}

void WitnessWindow::paintStripes(uint32_t first, uint32_t second, int stripe) {
    if (!window_) return;
    const xcb_gcontext_t gc = xcb_generate_id(connection_);
    xcb_create_gc(connection_, gc, window_, 0, nullptr);
    // The step must be above zero. Height 50 with stripe 20 gives bands at 0, 20 and 40 in first,
    // second, first; the server clips the last at the window's edge.
    for (int y = 0, i = 0; y < geometry_.height(); y += stripe, ++i) {
        const uint32_t colour = i % 2 ? second : first;
        xcb_change_gc(connection_, gc, XCB_GC_FOREGROUND, &colour);
        const xcb_rectangle_t band{0, int16_t(y), uint16_t(geometry_.width()), uint16_t(stripe)};
        xcb_poly_fill_rectangle(connection_, window_, gc, 1, &band);
    }
    xcb_free_gc(connection_, gc);
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

/*
 * Drives an X display through a private xcb connection, apart from the one Qt uses, and reads
 * windows and pixels back from it. Synthetic input is sent as XTest requests, and most actions end
 * in sync(), a round trip that proves the server has handled them. The two free functions cover
 * the Qt side: spinUntil runs the event loop against a deadline, and passQtXEvents sends a marker
 * message over Qt's own connection to learn when the earlier events are through. A test therefore
 * acts with RemoteX, syncs, and then lets Qt catch up.
 */
#include "RemoteX.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QElapsedTimer>
#include <QThread>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <vector>

RemoteX::RemoteX() {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    // xcb_connect returns an object even when it fails, so the error is asked for separately and
    // the failed object still has to be disconnected. The members stay null, which makes
    // connected() false; the other methods need a live connection.
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return;
    }
    connection_ = c;
    root_ = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    symbols_ = xcb_key_symbols_alloc(c);
}

RemoteX::~RemoteX() {
    if (symbols_) xcb_key_symbols_free(symbols_);
    if (connection_) xcb_disconnect(connection_);
}

// A keysym may sit on several keycodes; the first one in the list is taken. The result is 0 when
// no key carries the keysym, which is never a real key, since X keycodes start at 8.
uint8_t RemoteX::keycode(uint32_t keysym) const {
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols_, keysym);
    const uint8_t code = codes ? codes[0] : 0;
    std::free(codes);
    return code;
}

void RemoteX::press(uint8_t keycode) {
    // The time argument is a delay here, and XCB_CURRENT_TIME is 0, so the key goes down at once.
    // The flush sends the request without waiting for the server; call sync() when the effect must
    // be complete.
    xcb_test_fake_input(connection_, XCB_KEY_PRESS, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(connection_);
}

void RemoteX::release(uint8_t keycode) {
    xcb_test_fake_input(connection_, XCB_KEY_RELEASE, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(connection_);
}

// Looks up the keycodes before the first press, then holds the keys together: Control, Shift, F go
// down in that order and come up as F, Shift, Control, so the modifiers are still down when F is
// released.
void RemoteX::chord(std::initializer_list<uint32_t> keysyms) {
    std::vector<uint8_t> codes;
    for (uint32_t keysym : keysyms) codes.push_back(keycode(keysym));
    for (uint8_t code : codes) press(code);
    for (auto it = codes.rbegin(); it != codes.rend(); ++it) release(*it);
    sync();
}

void RemoteX::moveTo(QPoint at) {
    // A detail of 0 makes the motion absolute, measured from the root window's top left corner.
    // The protocol carries 16-bit coordinates, hence the casts.
    xcb_test_fake_input(connection_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_, int16_t(at.x()),
                        int16_t(at.y()), 0);
    sync();
}

void RemoteX::click(uint8_t button) {
    xcb_test_fake_input(connection_, XCB_BUTTON_PRESS, button, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(connection_, XCB_BUTTON_RELEASE, button, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    sync();
}

bool RemoteX::grabKey(uint8_t keycode, uint16_t modifiers) {
    // The checked request brings a refusal back here instead of into the event queue, and waiting
    // for it makes the grab settled on return. The server refuses when another client already
    // holds the same key and modifiers.
    xcb_generic_error_t* error = xcb_request_check(
        connection_, xcb_grab_key_checked(connection_, 0, root_, modifiers, keycode, XCB_GRAB_MODE_ASYNC,
                                          XCB_GRAB_MODE_ASYNC));
    std::free(error);
    return error == nullptr;
}

void RemoteX::remap(uint8_t keycode, uint32_t keysym) {
    // The two entries are the plain and the shifted symbol, so the key gives the same keysym with
    // or without Shift.
    const xcb_keysym_t syms[2] = {keysym, keysym};
    xcb_change_keyboard_mapping(connection_, 1, keycode, 2, syms);
    sync();
}

void RemoteX::sync() {
    // The server handles one client's requests in order, so a reply to this cheap question means
    // the earlier ones are done. Waiting for the reply also flushes the output buffer.
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

std::optional<QRect> RemoteX::windowGeometry(const QString& title) const {
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr);
    if (!tree) return std::nullopt;
    std::optional<QRect> found;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i) {
        const xcb_window_t w = children[i];
        xcb_get_window_attributes_reply_t* attrs =
            xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, w), nullptr);
        // A window can vanish between the tree query and this one; its reply is then null and the
        // window is skipped.
        const bool viewable = attrs && attrs->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attrs);
        if (!viewable) continue;
        xcb_get_property_reply_t* name = xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256),
            nullptr);
        if (name && QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(name)),
                                      xcb_get_property_value_length(name)) == title) {
            xcb_get_geometry_reply_t* g =
                xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, w), nullptr);
            // The window is a direct child of the root, so x and y are already screen coordinates.
            if (g) found = QRect(g->x, g->y, g->width, g->height);
            std::free(g);
        }
        std::free(name);
    }
    std::free(tree);
    return found;
}

// Matches names as windowGeometry does but leaves out the map state, so hidden windows count too.
// A failed tree query gives 0.
int RemoteX::windowCount(const QString& title) const {
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr);
    if (!tree) return 0;
    int count = 0;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
        xcb_get_property_reply_t* name = xcb_get_property_reply(
            connection_,
            xcb_get_property(connection_, 0, children[i], XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256),
            nullptr);
        if (name && QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(name)),
                                      xcb_get_property_value_length(name)) == title)
            ++count;
        std::free(name);
    }
    std::free(tree);
    return count;
}

QImage RemoteX::screenImage() const {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    xcb_get_image_reply_t* reply = xcb_get_image_reply(
        connection_,
        xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, 0, 0, screen->width_in_pixels,
                      screen->height_in_pixels, ~0u),
        nullptr);
    if (!reply) return {};
    QImage image;
    // Other depths or a short reply leave the image null. A 1440 by 900 screen needs 1440 * 900 *
    // 4 = 5184000 bytes.
    if (reply->depth == 24 &&
        xcb_get_image_data_length(reply) >= int(screen->width_in_pixels) * screen->height_in_pixels * 4)
        image = QImage(xcb_get_image_data(reply), screen->width_in_pixels, screen->height_in_pixels,
                       QImage::Format_RGB32)
                    .copy();
    std::free(reply);
    return image;
}

bool spinUntil(const std::function<bool()>& done, int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (done && done()) return true;
        QThread::msleep(2);
    }
    // Asks once more after the deadline, so a condition met during the last sleep still counts.
    // With an empty `done` the loop runs its full time and the answer is false.
    return done && done();
}

namespace {

// Takes the client message sent to one window of this process.
class MessageCatcher : public QAbstractNativeEventFilter {
public:
    explicit MessageCatcher(xcb_window_t window) : window_(window) {}

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        // The server sets the top bit on events made by a send request, so it is masked off before
        // the type is compared.
        if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) return false;
        if (reinterpret_cast<const xcb_client_message_event_t*>(event)->window != window_) return false;
        caught = true;
        // Answering true keeps the marker from Qt's own handling.
        return true;
    }

    bool caught = false;

private:
    xcb_window_t window_;
};

} // namespace

bool passQtXEvents(int milliseconds) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    // Without a Qt application on the X11 platform there is no connection to wait for, so this
    // fails at once.
    if (!connection) return false;
    const xcb_window_t window = xcb_generate_id(connection);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    // The window is never mapped; it exists to give the marker a unique address.
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    MessageCatcher catcher(window);
    QCoreApplication::instance()->installNativeEventFilter(&catcher);
    // With no event mask the server hands the message to the window's maker: this connection.
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = XCB_ATOM_STRING;
    xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    xcb_flush(connection);
    const bool passed = spinUntil([&] { return catcher.caught; }, milliseconds);
    QCoreApplication::instance()->removeNativeEventFilter(&catcher);
    // A round trip: the requests the filters made meanwhile (a grab that follows a keymap change) are done.
    xcb_destroy_window(connection, window);
    free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    return passed;
}

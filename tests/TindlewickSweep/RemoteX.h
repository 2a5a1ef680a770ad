#pragma once
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

#include <cstdint>
#include <initializer_list>
#include <functional>
#include <optional>

struct xcb_connection_t;
struct _XCBKeySymbols;

// A second client on the test's X display: it types and clicks through the XTest extension, holds key
// grabs of its own, and finds windows, standing for the user and for other programs.
class RemoteX {
public:
    RemoteX();
    ~RemoteX();
    RemoteX(const RemoteX&) = delete;
    RemoteX& operator=(const RemoteX&) = delete;

    bool connected() const { return connection_ != nullptr; }
    uint8_t keycode(uint32_t keysym) const;

    // Presses the keys in order and releases them in reverse order.
    void chord(std::initializer_list<uint32_t> keysyms);
    void press(uint8_t keycode);
    void release(uint8_t keycode);
    void moveTo(QPoint at);
    void click(uint8_t button);
    // Grabs a key with modifiers on the root window for this client; true when granted.
    bool grabKey(uint8_t keycode, uint16_t modifiers);
    // Replaces the keysyms of one keycode (the server tells every client of the change).
    void remap(uint8_t keycode, uint32_t keysym);
    // Waits until the server has handled everything sent so far.
    void sync();

    // What the screen shows now.
    QImage screenImage() const;
    // The geometry of the first viewable top-level window whose name is `title`.
    std::optional<QRect> windowGeometry(const QString& title) const;
    // How many top-level windows named `title` exist, mapped or not.
    int windowCount(const QString& title) const;

private:
    xcb_connection_t* connection_ = nullptr;
    uint32_t root_ = 0;
    _XCBKeySymbols* symbols_ = nullptr;
};

// Qt's event loop run for `milliseconds`, or until `done` answers true.
bool spinUntil(const std::function<bool()>& done, int milliseconds = 3000);

// Runs Qt's event loop until every event the X server made so far for this process's own (Qt's) X
// connection has gone through the native event filters: a message this process sends itself through the
// server comes after them; and the requests the filters made meanwhile are done. Make the server act on
// what a RemoteX did first (sync()). False when the message did not come within `milliseconds`.
bool passQtXEvents(int milliseconds = 3000);

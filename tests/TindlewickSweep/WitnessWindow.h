#pragma once
#include <QRect>

#include <cstdint>

struct xcb_connection_t;

// Another program's window on the test's X display, on a connection of its own: it holds the input focus
// and counts the key and button presses that reach it.
class WitnessWindow {
public:
    explicit WitnessWindow(const QRect& geometry);
    ~WitnessWindow();
    WitnessWindow(const WitnessWindow&) = delete;
    WitnessWindow& operator=(const WitnessWindow&) = delete;

    bool ok() const { return window_ != 0; }
    // Gives this window the keyboard focus.
    void focus();
    // Takes the whole keyboard, as a program with an open menu does; false when refused.
    bool grabKeyboard();
    void ungrabKeyboard();
    // Whether this window has the keyboard focus.
    bool focused();
    // Reads every event the server made for this window so far.
    void poll();
    // Paints stripes of the two colours (0xRRGGBB), `stripe` pixels high each, over the whole window:
    // this program's content changing while the pie is open.
    void paintStripes(uint32_t first, uint32_t second, int stripe);

    int keyPresses = 0;
    int buttonPresses = 0;

private:
    xcb_connection_t* connection_ = nullptr;
    uint32_t window_ = 0;
    QRect geometry_;
};

/*
 * Checks how a pressed key becomes a Carbon hot key. Native event flags and Qt modifiers are two
 * routes into recorded(), which yields a combo or nothing, while carbonKeyCode() turns a Qt key
 * and its X scan code into a Carbon key code. The last test holds the CarbonKeys table to the
 * kernel's and X's own constants, so that a wrong row shows up here and not as a hot key that
 * fires on another key. The tests share no state and can run in any order.
 */
#include "core/CarbonKeys.h"
#include "core/HotKeyRecording.h"

#include <X11/keysym.h>
#include <linux/input-event-codes.h>

#include <gtest/gtest.h>

#include <set>

using Flags = HotKeyRecording::EventFlags;

// Shift alone or no modifier must give nothing, since such a hot key would take ordinary typing
// away. The modifier bits add up: command 0x0100 and shift 0x0200 make 0x0300. Caps lock, function
// and numeric pad drop out, so caps lock with control is plain 0x1000.
TEST(HotKeyRecording, RecordsOnlyCombosWithControlOptionOrCommand) {
    const struct {
        uint16_t key;
        Flags flags;
        std::optional<HotKeyCombo> combo;
    } cases[] = {
        {2, Flags::control | Flags::option, HotKeyCombo::defaultCombo},
        {2, Flags::shift, std::nullopt},
        {2, Flags::none, std::nullopt},
        {49, Flags::command | Flags::shift, HotKeyCombo{49, 0x0300}},
        {0, Flags::capsLock | Flags::control, HotKeyCombo{0, 0x1000}},
        {53, Flags::control, HotKeyCombo{53, 0x1000}},  // Escape is the recorder's business
        {3, Flags::function | Flags::numericPad | Flags::option, HotKeyCombo{3, 0x0800}},
    };
    for (const auto& c : cases) EXPECT_EQ(HotKeyRecording::recorded(c.key, c.flags), c.combo) << c.key;
    EXPECT_EQ(HotKeyRecording::escapeKeyCode, 53);
}

TEST(HotKeyRecording, QtModifiers) {
    // Qt's Control and Alt land on Carbon's control and option, 0x1000 + 0x0800 = 0x1800, and Meta
    // lands on command. Keypad and group switch add no bit.
    EXPECT_EQ(HotKeyRecording::carbonModifiers(Qt::ControlModifier | Qt::AltModifier), 0x1800u);
    EXPECT_EQ(HotKeyRecording::carbonModifiers(Qt::MetaModifier | Qt::ShiftModifier), 0x0300u);
    EXPECT_EQ(HotKeyRecording::carbonModifiers(Qt::KeypadModifier | Qt::GroupSwitchModifier), 0u);
    // Both overloads have to agree: key 2 with control and option is the default combo by either
    // route.
    EXPECT_EQ(HotKeyRecording::recorded(2, Qt::ControlModifier | Qt::AltModifier), HotKeyCombo::defaultCombo);
    EXPECT_EQ(HotKeyRecording::recorded(2, Qt::ShiftModifier), std::nullopt);
}

// A label the table knows wins over the place: the AZERTY key at KEY_Q gives 0, the code of A, and
// not 12, the code of Q. A symbol such as & is looked up by its place instead, so KEY_1 gives 18.
TEST(HotKeyRecording, KeyCodesByLabelThenByPosition) {
    const struct {
        Qt::Key key;
        // X key codes are the kernel's evdev codes plus 8, hence the + 8 in the rows. Scans 0 and
        // 3 lie below that offset, where an unsigned scan - 8 would wrap to a huge number, so they
        // must give nothing.
        uint32_t scan;
        std::optional<uint32_t> carbon;
    } cases[] = {
        {Qt::Key_A, KEY_Q + 8, 0},             // AZERTY: the key printed A records A
        {Qt::Key_Ampersand, KEY_1 + 8, 18},    // AZERTY: the unshifted 1 key records 1 by position
        {Qt::Key_Exclam, KEY_1 + 8, 18},       // US with shift
        {Qt::Key_Colon, KEY_SEMICOLON + 8, 41},  // US with shift
        {Qt::Key_Question, KEY_SLASH + 8, 44},   // US with shift
        // German: Ö and Ü type no character of the table, so no grab could find them; their places'
        // characters (; and [) are typed by other keys there.
        {Qt::Key_Odiaeresis, KEY_SEMICOLON + 8, std::nullopt},
        {Qt::Key_Udiaeresis, KEY_LEFTBRACE + 8, std::nullopt},
        {Qt::Key_F5, KEY_F5 + 8, 96},
        {Qt::Key_Menu, KEY_COMPOSE + 8, std::nullopt},
        {Qt::Key_unknown, 0, std::nullopt},
        {Qt::Key_unknown, 3, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(HotKeyRecording::carbonKeyCode(c.key, c.scan), c.carbon) << c.key;
}

TEST(CarbonKeys, TableMatchesEvdevKeysymsAndTheNamedKeys) {
    const struct {
        Qt::Key key;
        uint16_t evdev;
        uint32_t keysym;
        uint32_t carbon;
    } want[] = {
        {Qt::Key_A, KEY_A, XK_a, 0},        {Qt::Key_D, KEY_D, XK_d, 2},       {Qt::Key_Q, KEY_Q, XK_q, 12},
        {Qt::Key_Z, KEY_Z, XK_z, 6},        {Qt::Key_M, KEY_M, XK_m, 46},      {Qt::Key_0, KEY_0, XK_0, 29},
        {Qt::Key_5, KEY_5, XK_5, 23},       {Qt::Key_6, KEY_6, XK_6, 22},      {Qt::Key_9, KEY_9, XK_9, 25},
        {Qt::Key_Space, KEY_SPACE, XK_space, 49},       {Qt::Key_Escape, KEY_ESC, XK_Escape, 53},
        {Qt::Key_Return, KEY_ENTER, XK_Return, 36},     {Qt::Key_Tab, KEY_TAB, XK_Tab, 48},
        {Qt::Key_Backspace, KEY_BACKSPACE, XK_BackSpace, 51}, {Qt::Key_Delete, KEY_DELETE, XK_Delete, 117},
        {Qt::Key_F1, KEY_F1, XK_F1, 122},   {Qt::Key_F5, KEY_F5, XK_F5, 96},   {Qt::Key_F10, KEY_F10, XK_F10, 109},
        {Qt::Key_F11, KEY_F11, XK_F11, 103}, {Qt::Key_F12, KEY_F12, XK_F12, 111},
        {Qt::Key_Left, KEY_LEFT, XK_Left, 123}, {Qt::Key_Right, KEY_RIGHT, XK_Right, 124},
        {Qt::Key_Down, KEY_DOWN, XK_Down, 125}, {Qt::Key_Up, KEY_UP, XK_Up, 126},
        {Qt::Key_Home, KEY_HOME, XK_Home, 115}, {Qt::Key_End, KEY_END, XK_End, 119},
        {Qt::Key_PageUp, KEY_PAGEUP, XK_Page_Up, 116}, {Qt::Key_PageDown, KEY_PAGEDOWN, XK_Page_Down, 121},
        {Qt::Key_Minus, KEY_MINUS, XK_minus, 27}, {Qt::Key_Equal, KEY_EQUAL, XK_equal, 24},
        {Qt::Key_BracketLeft, KEY_LEFTBRACE, XK_bracketleft, 33},
        {Qt::Key_BracketRight, KEY_RIGHTBRACE, XK_bracketright, 30},
        {Qt::Key_Backslash, KEY_BACKSLASH, XK_backslash, 42}, {Qt::Key_Semicolon, KEY_SEMICOLON, XK_semicolon, 41},
        {Qt::Key_Apostrophe, KEY_APOSTROPHE, XK_apostrophe, 39}, {Qt::Key_QuoteLeft, KEY_GRAVE, XK_grave, 50},
        {Qt::Key_Comma, KEY_COMMA, XK_comma, 43}, {Qt::Key_Period, KEY_DOT, XK_period, 47},
        {Qt::Key_Slash, KEY_SLASH, XK_slash, 44},
    };
    for (const auto& w : want) {
        const CarbonKey* k = CarbonKeys::byQtKey(w.key);
        // Stops the test before k is read if the table has no row for the key.
        ASSERT_NE(k, nullptr) << w.key;
        EXPECT_EQ(k->evdev, w.evdev) << w.key;
        EXPECT_EQ(k->keysym, w.keysym) << w.key;
        EXPECT_EQ(k->carbon, w.carbon) << w.key;
    }
    // Every letter and digit position against the kernel's codes, through the named keys' Carbon codes.
    const uint16_t letters[] = {KEY_A, KEY_B, KEY_C, KEY_D, KEY_E, KEY_F, KEY_G, KEY_H, KEY_I, KEY_J, KEY_K, KEY_L, KEY_M,
                                KEY_N, KEY_O, KEY_P, KEY_Q, KEY_R, KEY_S, KEY_T, KEY_U, KEY_V, KEY_W, KEY_X, KEY_Y, KEY_Z};
    // The kernel puts KEY_0 after KEY_9, so a digit's code can't be computed from KEY_0. The array
    // is in character order so that c - '0' picks the right entry.
    const uint16_t digits[] = {KEY_0, KEY_1, KEY_2, KEY_3, KEY_4, KEY_5, KEY_6, KEY_7, KEY_8, KEY_9};
    size_t named = 0;
    for (const auto& [carbon, name] : HotKeyCombo::keyNames()) {
        const CarbonKey* k = CarbonKeys::byCarbon(carbon);
        ASSERT_NE(k, nullptr) << name;
        ++named;
        // The one name longer than a character; it has to leave the loop before the size check
        // below.
        if (name == "Space") {
            EXPECT_EQ(k->qtKey, Qt::Key_Space);
            continue;
        }
        ASSERT_EQ(name.size(), 1u);
        const char c = name[0];
        // Qt's codes for capital letters and digits equal their ASCII values: Key_A is 65, as is
        // 'A'.
        EXPECT_EQ(int(k->qtKey), int(c)) << name;
        if (c >= 'A' && c <= 'Z') {
            EXPECT_EQ(k->evdev, letters[c - 'A']) << name;
            // X has separate keysyms for a and A, and the table holds the lower-case one. For C
            // this is 2 + XK_a, which is XK_c.
            EXPECT_EQ(k->keysym, uint32_t(c - 'A' + XK_a)) << name;
        } else {
            EXPECT_EQ(k->evdev, digits[c - '0']) << name;
            EXPECT_EQ(k->keysym, uint32_t(c - '0' + XK_0)) << name;
        }
    }
    // 26 letters, 10 digits and Space. The loop checks just what keyNames() lists, so without this
    // count a name dropped from the list would go unnoticed.
    EXPECT_EQ(named, 37u);
    // No number appears twice in any column.
    std::set<uint32_t> carbons, evdevs, keysyms;
    std::set<int> qtKeys;
    for (const CarbonKey& k : CarbonKeys::all()) {
        // insert() reports false for a value already in the set. A repeated number would make a
        // lookup by that column ambiguous.
        EXPECT_TRUE(carbons.insert(k.carbon).second) << k.carbon;
        EXPECT_TRUE(evdevs.insert(k.evdev).second) << k.evdev;
        EXPECT_TRUE(keysyms.insert(k.keysym).second) << k.keysym;
        EXPECT_TRUE(qtKeys.insert(int(k.qtKey)).second) << k.qtKey;
    }
    // The sum is 73, so a row added to or dropped from the table has to be matched here.
    EXPECT_EQ(CarbonKeys::all().size(), 37u + 1 + 4 + 12 + 8 + 11);
}

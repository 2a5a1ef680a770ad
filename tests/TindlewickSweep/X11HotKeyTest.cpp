// Runs under Xvfb (each test on its own display): the shortcut as the X server delivers it.
#include "RemoteX.h"
#include "X11ClickMonitor.h"
#include "X11HotKey.h"
#include "core/CarbonKeys.h"
#include "core/HotKeyRecording.h"

#include <QKeyEvent>
#include <QProcess>
#include <QWidget>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace X11HotKeyTest {

constexpr uint32_t ctrlKey = 0xffe3, altKey = 0xffe9, shiftKey = 0xffe1, superKey = 0xffeb;
constexpr uint32_t capsLock = 0xffe5, numLock = 0xff7f, keyD = 0x64, keyF = 0x66, keyX = 0x78;
constexpr uint32_t carbonD = 2, carbonF = 3, carbonUnlabelled = 99;
constexpr uint32_t ctrlOption = HotKeyCombo::controlMask | HotKeyCombo::optionMask;

// A few keys as the kit's table gives them: Carbon code -> keysym and evdev code. The last one's label is
// missing from every keymap, so it can only be found by position (the D key's).
std::optional<X11HotKey::Key> testKeys(uint32_t carbon) {
    switch (carbon) {
    case carbonD: return X11HotKey::Key{keyD, 32};
    case carbonF: return X11HotKey::Key{keyF, 33};
    case carbonUnlabelled: return X11HotKey::Key{0x100fffe, 32};
    default: return std::nullopt;
    }
}

class X11HotKeyTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(remote.connected()) << "needs an X display"; }

    std::unique_ptr<X11HotKey> make() {
        return std::make_unique<X11HotKey>([this] { ++presses; }, testKeys);
    }
    // How many presses an action gave.
    int pressesFrom(const std::function<void()>& action) {
        const int before = presses;
        // The server stamps events to the millisecond, and a press stamped with the key's last release is
        // a repeat: the action starts on a later millisecond than the one before it ended.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        action();
        remote.sync();
        EXPECT_TRUE(passQtXEvents()) << "the X server's events did not come through";
        return presses - before;
    }
    int chord(std::initializer_list<uint32_t> keys) {
        return pressesFrom([&] { remote.chord(keys); });
    }

    RemoteX remote;
    int presses = 0;
};

TEST_F(X11HotKeyTest, OnePressPerChordWhateverTheLocksAndHowLongItIsHeld) {
    auto hotKey = make();
    ASSERT_TRUE(hotKey->connected());
    ASSERT_TRUE(hotKey->registerCombo({carbonD, ctrlOption}));
    EXPECT_EQ(chord({ctrlKey, altKey, keyD}), 1);

    remote.chord({capsLock});
    EXPECT_EQ(chord({ctrlKey, altKey, keyD}), 1) << "Caps Lock on";
    remote.chord({numLock});
    EXPECT_EQ(chord({ctrlKey, altKey, keyD}), 1) << "Caps Lock and Num Lock on";
    remote.chord({capsLock});
    EXPECT_EQ(chord({ctrlKey, altKey, keyD}), 1) << "Num Lock on";
    remote.chord({numLock});

    // Held down: the server repeats the key; only the first press counts.
    const uint8_t ctrl = remote.keycode(ctrlKey), alt = remote.keycode(altKey), d = remote.keycode(keyD);
    EXPECT_EQ(pressesFrom([&] {
                  remote.press(ctrl);
                  remote.press(alt);
                  remote.press(d);
                  remote.press(d);
                  remote.press(d);
                  remote.sync();
                  spinUntil(nullptr, 900);  // past the server's own repeat delay
                  remote.release(d);
                  remote.release(alt);
                  remote.release(ctrl);
                  remote.sync();
              }),
              1);
    // And the next real press counts again.
    EXPECT_EQ(chord({ctrlKey, altKey, keyD}), 1);
}

TEST_F(X11HotKeyTest, OtherKeysAndModifiersDoNothing) {
    auto hotKey = make();
    ASSERT_TRUE(hotKey->registerCombo({carbonD, ctrlOption}));
    const std::vector<std::pair<const char*, std::initializer_list<uint32_t>>> others = {
        {"Ctrl+D", {ctrlKey, keyD}},
        {"Alt+D", {altKey, keyD}},
        {"D", {keyD}},
        {"Ctrl+Alt+Shift+D", {ctrlKey, altKey, shiftKey, keyD}},
        {"Ctrl+Alt+Super+D", {ctrlKey, altKey, superKey, keyD}},
        {"Ctrl+Alt+F", {ctrlKey, altKey, keyF}},
    };
    for (const auto& [name, keys] : others) EXPECT_EQ(chord(keys), 0) << name;
    // Shift and Command (Super) take part when asked for.
    ASSERT_TRUE(hotKey->registerCombo({carbonF, HotKeyCombo::shiftMask | HotKeyCombo::commandMask}));
    EXPECT_EQ(chord({shiftKey, superKey, keyF}), 1);
    EXPECT_EQ(chord({shiftKey, keyF}), 0);
}

TEST_F(X11HotKeyTest, RegisteringAgainReplacesTheGrab) {
    auto hotKey = make();
    ASSERT_TRUE(hotKey->registerCombo({carbonD, ctrlOption}));
    ASSERT_TRUE(hotKey->registerCombo({carbonD, ctrlOption}));
    EXPECT_EQ(chord({ctrlKey, altKey, keyD}), 1);
    ASSERT_TRUE(hotKey->registerCombo({carbonF, ctrlOption}));
    EXPECT_EQ(chord({ctrlKey, altKey, keyD}), 0) << "the old combination is gone";
    EXPECT_EQ(chord({ctrlKey, altKey, keyF}), 1);
    hotKey->unregister();
    EXPECT_EQ(chord({ctrlKey, altKey, keyF}), 0);
    // Let go for real: another client can take every lock variant now.
    EXPECT_TRUE(remote.grabKey(remote.keycode(keyF), XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_LOCK));
}

TEST_F(X11HotKeyTest, ACombinationHeldByAnotherClientFailsAndDropsTheOldOne) {
    const uint8_t f = remote.keycode(keyF);
    ASSERT_TRUE(remote.grabKey(f, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1));
    auto hotKey = make();
    ASSERT_TRUE(hotKey->registerCombo({carbonD, ctrlOption}));
    EXPECT_FALSE(hotKey->registerCombo({carbonF, ctrlOption}));
    EXPECT_EQ(chord({ctrlKey, altKey, keyD}), 0);
    EXPECT_EQ(chord({ctrlKey, altKey, keyF}), 0);
    // The lock variants that had been granted were given back.
    EXPECT_TRUE(remote.grabKey(f, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_LOCK));
}

TEST_F(X11HotKeyTest, KeysAreFoundByLabelThenByPositionAndFollowKeymapChanges) {
    auto hotKey = make();
    EXPECT_FALSE(hotKey->registerCombo({77, ctrlOption})) << "a key outside the table";
    ASSERT_TRUE(hotKey->registerCombo({carbonUnlabelled, ctrlOption}));
    EXPECT_EQ(chord({ctrlKey, altKey, keyD}), 1) << "by position";

    // The label moves to another key: the grab follows it.
    ASSERT_TRUE(hotKey->registerCombo({carbonD, ctrlOption}));
    const uint8_t oldD = remote.keycode(keyD);
    const uint8_t spare = 250;
    remote.remap(oldD, keyX);
    remote.remap(spare, keyD);
    remote.sync();
    ASSERT_TRUE(passQtXEvents()) << "the keymap change did not come through";
    const uint8_t ctrl = remote.keycode(ctrlKey), alt = remote.keycode(altKey);
    auto chordOn = [&](uint8_t code) {
        return pressesFrom([&] {
            remote.press(ctrl);
            remote.press(alt);
            remote.press(code);
            remote.release(code);
            remote.release(alt);
            remote.release(ctrl);
            remote.sync();
        });
    };
    EXPECT_EQ(chordOn(spare), 1);
    EXPECT_EQ(chordOn(oldD), 0);
    remote.remap(oldD, keyD);
    remote.remap(spare, 0);
}

// With Control and Command: Control-Alt with a function key is the X server's own console switch.
TEST_F(X11HotKeyTest, EveryKeyOfTheTableRoundTrips) {
    X11HotKey hotKey([this] { ++presses; });
    for (const CarbonKey& key : CarbonKeys::all()) {
        SCOPED_TRACE(key.carbon);
        ASSERT_TRUE(hotKey.registerCombo({key.carbon, HotKeyCombo::controlMask | HotKeyCombo::commandMask}));
        const int before = presses;
        remote.chord({ctrlKey, superKey, key.keysym});
        ASSERT_TRUE(passQtXEvents());
        EXPECT_EQ(presses, before + 1);
    }
}

// Sets the display's keyboard layout as a desktop does (a new keyboard for every XKB client).
void setLayout(const QString& layout, const QString& variant = {}) {
    QStringList args{"-layout", layout, "-variant", variant};
    QProcess setxkbmap;
    setxkbmap.start("setxkbmap", args);
    ASSERT_TRUE(setxkbmap.waitForFinished(10000)) << "setxkbmap (x11-xkb-utils) is needed";
    ASSERT_EQ(setxkbmap.exitCode(), 0) << setxkbmap.readAllStandardError().toStdString();
}

// X keycodes (evdev + 8) of keys by their place on a US keyboard.
constexpr uint8_t usCtrl = 37, usAlt = 64, usQ = 24, usY = 29, usA = 38, usD = 40, usH = 43, usZ = 52,
                  us1 = 10;
constexpr uint32_t carbonA = 0, carbonZ = 6, carbon1 = 18;

struct Layout {
    const char* layout;
    const char* variant;
    uint32_t carbon;   // the combination's key, Ctrl+Alt with it
    const char* shown; // as the settings show it
    uint8_t typing;    // the key that types its character in this layout
    uint8_t usPlace;   // the key at the character's place on a US keyboard (0: the same key)
};
// German QWERTZ swaps Y and Z; French AZERTY swaps A and Q and types its digits with Shift; on Dvorak D
// is where US H is, and US D is E.
const Layout layouts[] = {
    {"de", "", carbonZ, "Ctrl+Alt+Z", usY, usZ},
    {"fr", "", carbonA, "Ctrl+Alt+A", usQ, usA},
    {"fr", "", carbon1, "Ctrl+Alt+1", us1, 0},
    {"us", "dvorak", carbonD, "Ctrl+Alt+D", usH, usD},
};

// A window that records the combination a press gives, as the shortcut's recorder does.
class Recorder : public QWidget {
public:
    Recorder() {
        setGeometry(100, 100, 200, 100);
        setWindowFlag(Qt::BypassWindowManagerHint);
    }
    std::optional<HotKeyCombo> combo;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (const std::optional<uint32_t> code =
                HotKeyRecording::carbonKeyCode(Qt::Key(event->key()), event->nativeScanCode()))
            if (auto recorded = HotKeyRecording::recorded(uint16_t(*code), event->modifiers())) combo = recorded;
    }
};

// The stored combination means the character its key types on a US layout. On every layout the key that
// types that character takes the shortcut, and the key at the character's US place does nothing; whether
// the layout was set before the combination was registered or changed while it was held.
TEST_F(X11HotKeyTest, TheKeyThatTypesTheCharacterWorksOnEveryLayout) {
    X11HotKey hotKey([this] { ++presses; });
    auto chordOn = [&](uint8_t code) {
        return pressesFrom([&] {
            remote.press(usCtrl);
            remote.press(usAlt);
            remote.press(code);
            remote.release(code);
            remote.release(usAlt);
            remote.release(usCtrl);
            remote.sync();
        });
    };
    for (const Layout& l : layouts) {
        SCOPED_TRACE(std::string(l.layout) + " " + l.variant + " " + l.shown);
        for (const bool changedWhileHeld : {true, false}) {
            SCOPED_TRACE(changedWhileHeld ? "layout changed while held" : "registered on the layout");
            setLayout("us");
            spinUntil(nullptr, 200);
            if (changedWhileHeld) { ASSERT_TRUE(hotKey.registerCombo({l.carbon, ctrlOption})); }
            setLayout(l.layout, l.variant);
            spinUntil(nullptr, 300);  // the new keyboard's notice reaches the program
            if (!changedWhileHeld) { ASSERT_TRUE(hotKey.registerCombo({l.carbon, ctrlOption})); }
            EXPECT_EQ(chordOn(l.typing), 1);
            if (l.usPlace) { EXPECT_EQ(chordOn(l.usPlace), 0); }
            hotKey.unregister();
        }
    }
    setLayout("us");
    spinUntil(nullptr, 200);
    ASSERT_TRUE(hotKey.registerCombo(HotKeyCombo::defaultCombo));
    EXPECT_EQ(chordOn(usD), 1);
    EXPECT_EQ(chordOn(usH), 0);
}

// Recording a press shows the character the user's key types, and the combination recorded is the one that
// same key then sets off.
TEST_F(X11HotKeyTest, WhatARecordingShowsIsWhatWorks) {
    X11HotKey hotKey([this] { ++presses; });
    Recorder recorder;
    recorder.show();
    recorder.activateWindow();
    ASSERT_TRUE(spinUntil([&] { return recorder.isActiveWindow(); }, 3000));
    for (const Layout& l : layouts) {
        SCOPED_TRACE(std::string(l.layout) + " " + l.variant + " " + l.shown);
        setLayout(l.layout, l.variant);
        spinUntil(nullptr, 300);
        recorder.combo.reset();
        remote.press(usCtrl);
        remote.press(usAlt);
        remote.press(l.typing);
        remote.release(l.typing);
        remote.release(usAlt);
        remote.release(usCtrl);
        remote.sync();
        ASSERT_TRUE(spinUntil([&] { return recorder.combo.has_value(); }, 2000));
        EXPECT_EQ(recorder.combo->display(), l.shown);
        ASSERT_TRUE(hotKey.registerCombo(*recorder.combo));
        EXPECT_EQ(pressesFrom([&] {
                      remote.press(usCtrl);
                      remote.press(usAlt);
                      remote.press(l.typing);
                      remote.release(l.typing);
                      remote.release(usAlt);
                      remote.release(usCtrl);
                      remote.sync();
                  }),
                  1);
        hotKey.unregister();
    }
    // German Ö types no character a US layout has: nothing is recorded (no combination would set it off).
    setLayout("de");
    spinUntil(nullptr, 300);
    recorder.combo.reset();
    constexpr uint8_t usSemicolon = 47;
    remote.press(usCtrl);
    remote.press(usAlt);
    remote.press(usSemicolon);
    remote.release(usSemicolon);
    remote.release(usAlt);
    remote.release(usCtrl);
    remote.sync();
    spinUntil(nullptr, 300);
    EXPECT_FALSE(recorder.combo.has_value()) << recorder.combo->display();
    setLayout("us");
}

TEST_F(X11HotKeyTest, AWaylandSessionHasNoShortcut) {
    qputenv("XDG_SESSION_TYPE", "wayland");
    auto hotKey = make();
    qunsetenv("XDG_SESSION_TYPE");
    EXPECT_FALSE(hotKey->registerCombo({carbonD, ctrlOption}));
    EXPECT_EQ(chord({ctrlKey, altKey, keyD}), 0);
}

TEST(X11ClickMonitor, ReportsButtonPressesButNotTheWheel) {
    RemoteX remote;
    ASSERT_TRUE(remote.connected());
    X11ClickMonitor monitor;
    std::vector<QPoint> seen;
    ASSERT_TRUE(monitor.start([&](QPoint at) { seen.push_back(at); }));
    remote.moveTo({100, 120});
    remote.click(1);
    remote.click(3);
    remote.click(4);
    remote.click(7);
    remote.sync();
    ASSERT_TRUE(passQtXEvents());
    EXPECT_EQ(seen, (std::vector<QPoint>{{100, 120}, {100, 120}}));
    monitor.stop();
    remote.click(1);
    remote.sync();
    ASSERT_TRUE(passQtXEvents());
    EXPECT_EQ(seen.size(), 2u);
}

}  // namespace X11HotKeyTest

#pragma once
#include "sweep/HotKeyCombo.h"

#include <functional>

// The helper's one system-wide keyboard shortcut. A press of the registered combination calls onPress once,
// on the GUI thread. X11HotKey is the implementation; tests of the delegate use fakes.
class HotKey {
public:
    explicit HotKey(std::function<void()> onPress) : onPress(std::move(onPress)) {}
    virtual ~HotKey() = default;
    HotKey(const HotKey&) = delete;
    HotKey& operator=(const HotKey&) = delete;

    // Drops the current registration (even when the new one then fails) and registers `combo`; true when
    // the combination is now held.
    virtual bool registerCombo(const HotKeyCombo& combo) = 0;
    // Drops the registration, if any; the object stays usable.
    virtual void unregister() = 0;
    // Whether registering again later can succeed where it failed now (another program may let go).
    virtual bool canRetry() const { return false; }

    std::function<void()> onPress;
    // Called when the combination asked for was gained or lost by itself (the keymap changed).
    std::function<void(bool held)> onHeldChanged;
};

#include "X11HotKey.h"

#include "core/CarbonKeys.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xinput.h>

#include <algorithm>
#include <cstdlib>

namespace {

constexpr uint32_t keysymAltL = 0xffe9;
constexpr uint32_t keysymSuperL = 0xffeb;
constexpr uint32_t keysymNumLock = 0xff7f;

bool waylandSession() {
    return qEnvironmentVariable("XDG_SESSION_TYPE").compare("wayland", Qt::CaseInsensitive) == 0;
}

xcb_connection_t* qtConnection() {
    if (!qGuiApp) return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// The keycodes that produce `keysym` in the current keymap.
std::vector<uint8_t> keycodesOf(xcb_key_symbols_t* symbols, uint32_t keysym) {
    std::vector<uint8_t> codes;
    xcb_keycode_t* found = xcb_key_symbols_get_keycode(symbols, keysym);
    if (!found) return codes;
    for (xcb_keycode_t* k = found; *k != XCB_NO_SYMBOL; ++k) codes.push_back(*k);
    std::free(found);
    return codes;
}

} // namespace

std::optional<X11HotKey::Key> X11HotKey::tableKey(uint32_t carbonKeyCode) {
    const CarbonKey* key = CarbonKeys::byCarbon(carbonKeyCode);
    if (!key) return std::nullopt;
    return Key{key->keysym, key->evdev};
}

X11HotKey::X11HotKey(std::function<void()> onPress, KeyLookup lookup)
    : HotKey(std::move(onPress)), lookup_(std::move(lookup)) {
    if (waylandSession()) return;
    connection_ = qtConnection();
    if (!connection_) return;
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
    if (!screens.rem) {
        connection_ = nullptr;
        return;
    }
    root_ = screens.data->root;
    symbols_ = xcb_key_symbols_alloc(connection_);
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(connection_, &xcb_input_id);
    if (ext && ext->present) xinputOpcode_ = ext->major_opcode;
    // Qt speaks XKB on this connection and selects its keyboard notices; a client that does hears of a new
    // layout only through them, never through a core mapping notice.
    static constexpr char xkbName[] = "XKEYBOARD";
    xcb_query_extension_reply_t* xkb = xcb_query_extension_reply(
        connection_, xcb_query_extension(connection_, uint16_t(sizeof xkbName - 1), xkbName), nullptr);
    if (xkb && xkb->present) xkbEvent_ = xkb->first_event;
    std::free(xkb);
    // Followed from the start: the symbols asked for now would be stale after a change before the first
    // registration.
    QCoreApplication::instance()->installNativeEventFilter(this);
    filterInstalled_ = true;
}

// Selected per master keyboard: the masks for "all devices" and "all master devices" on the root are
// Qt's and the click monitor's, and a selection replaces the earlier one for the same device.
void X11HotKey::followReleases(bool on) {
    if (!xinputOpcode_) return;
    if (on && keyboards_.empty()) {
        xcb_input_xi_query_device_reply_t* devices = xcb_input_xi_query_device_reply(
            connection_, xcb_input_xi_query_device(connection_, XCB_INPUT_DEVICE_ALL_MASTER), nullptr);
        if (!devices) return;
        for (auto it = xcb_input_xi_query_device_infos_iterator(devices); it.rem; xcb_input_xi_device_info_next(&it))
            if (it.data->type == XCB_INPUT_DEVICE_TYPE_MASTER_KEYBOARD) keyboards_.push_back(it.data->deviceid);
        std::free(devices);
    }
    for (uint16_t keyboard : keyboards_) {
        struct {
            xcb_input_event_mask_t head;
            uint32_t bits;
        } mask{{keyboard, 1}, on ? uint32_t(XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE) : 0u};
        xcb_input_xi_select_events(connection_, root_, 1, &mask.head);
    }
    if (!on) keyboards_.clear();
    xcb_flush(connection_);
}

X11HotKey::~X11HotKey() {
    unregister();
    if (filterInstalled_ && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
    if (symbols_) xcb_key_symbols_free(symbols_);
}

std::optional<X11HotKey::Grab> X11HotKey::resolve(const HotKeyCombo& combo) {
    const std::optional<Key> key = lookup_ ? lookup_(combo.keyCode) : std::nullopt;
    if (!key) return std::nullopt;

    Grab grab;
    const std::vector<uint8_t> byLabel = keycodesOf(symbols_, key->keysym);
    if (!byLabel.empty())
        grab.keycode = byLabel.front();
    else if (key->evdev + 8 <= 255)
        grab.keycode = static_cast<uint8_t>(key->evdev + 8);
    else
        return std::nullopt;

    // Which of Mod1..Mod5 holds Alt, Super and Num Lock in this keymap.
    uint16_t alt = 0, super = 0;
    xcb_get_modifier_mapping_reply_t* map =
        xcb_get_modifier_mapping_reply(connection_, xcb_get_modifier_mapping(connection_), nullptr);
    if (map) {
        const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(map);
        const int perModifier = map->keycodes_per_modifier;
        auto holderOf = [&](uint32_t keysym) -> uint16_t {
            const std::vector<uint8_t> wanted = keycodesOf(symbols_, keysym);
            for (int mod = 3; mod < 8; ++mod)  // Mod1 .. Mod5
                for (int i = 0; i < perModifier; ++i) {
                    const xcb_keycode_t code = codes[mod * perModifier + i];
                    if (code && std::find(wanted.begin(), wanted.end(), code) != wanted.end())
                        return static_cast<uint16_t>(1u << mod);
                }
            return 0;
        };
        alt = holderOf(keysymAltL);
        super = holderOf(keysymSuperL);
        grab.numLock = holderOf(keysymNumLock);
        std::free(map);
    }
    if (!alt) alt = XCB_MOD_MASK_1;
    if (!super) super = XCB_MOD_MASK_4;

    if (combo.modifiers & HotKeyCombo::controlMask) grab.modifiers |= XCB_MOD_MASK_CONTROL;
    if (combo.modifiers & HotKeyCombo::shiftMask) grab.modifiers |= XCB_MOD_MASK_SHIFT;
    if (combo.modifiers & HotKeyCombo::optionMask) grab.modifiers |= alt;
    if (combo.modifiers & HotKeyCombo::commandMask) grab.modifiers |= super;
    grab.relevant = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT | alt | super;
    return grab;
}

std::vector<uint16_t> X11HotKey::lockVariants(const Grab& grab) const {
    std::vector<uint16_t> variants;
    for (uint16_t extra : {uint16_t(0), uint16_t(XCB_MOD_MASK_LOCK), grab.numLock,
                           uint16_t(grab.numLock | XCB_MOD_MASK_LOCK)}) {
        const uint16_t mask = grab.modifiers | extra;
        if (std::find(variants.begin(), variants.end(), mask) == variants.end()) variants.push_back(mask);
    }
    return variants;
}

void X11HotKey::ungrab(const Grab& grab, const std::vector<uint16_t>& variants) {
    for (uint16_t mask : variants) xcb_ungrab_key(connection_, grab.keycode, root_, mask);
    xcb_flush(connection_);
}

bool X11HotKey::registerCombo(const HotKeyCombo& combo) {
    unregister();
    combo_ = combo;
    wanted_ = true;
    if (!connection_ || !symbols_) return false;
    const std::optional<Grab> grab = resolve(combo);
    if (!grab) return false;

    const std::vector<uint16_t> variants = lockVariants(*grab);
    std::vector<xcb_void_cookie_t> cookies;
    for (uint16_t mask : variants)
        cookies.push_back(xcb_grab_key_checked(connection_, 0, root_, mask, grab->keycode,
                                               XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    std::vector<uint16_t> made;
    bool failed = false;
    for (size_t i = 0; i < cookies.size(); ++i) {
        if (xcb_generic_error_t* error = xcb_request_check(connection_, cookies[i])) {
            failed = true;  // BadAccess: another client holds this combination
            std::free(error);
        } else {
            made.push_back(variants[i]);
        }
    }
    if (failed) {
        ungrab(*grab, made);
        return false;
    }
    held_ = grab;
    followReleases(true);
    return true;
}

void X11HotKey::unregister() {
    if (held_ && connection_) {
        ungrab(*held_, lockVariants(*held_));
        followReleases(false);
    }
    held_.reset();
    wanted_ = false;
    down_ = false;
    lastRelease_ = 0;
}

void X11HotKey::keymapChanged() {
    if (symbols_) xcb_key_symbols_free(symbols_);
    symbols_ = xcb_key_symbols_alloc(connection_);
    if (!wanted_ || !combo_) return;
    // Whether held or refused before, the combination is registered again for the new keymap: the key may
    // have moved, and a combination another program held may be free now. A grab that stays where it is
    // is left alone (one change brings several notices).
    if (held_) {
        const std::optional<Grab> now = resolve(*combo_);
        if (now && now->keycode == held_->keycode && now->modifiers == held_->modifiers &&
            now->relevant == held_->relevant && now->numLock == held_->numLock)
            return;
    }
    const bool before = held_.has_value();
    const bool now = registerCombo(*combo_);
    if (now != before && onHeldChanged) onHeldChanged(now);
}

bool X11HotKey::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t") return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    const uint8_t type = event->response_type & 0x7f;

    if (type == XCB_MAPPING_NOTIFY) {
        auto* mapping = reinterpret_cast<xcb_mapping_notify_event_t*>(event);
        if (mapping->request != XCB_MAPPING_POINTER && symbols_) keymapChanged();
        return false;
    }
    if (xkbEvent_ && type == xkbEvent_) {
        // Every XKB event carries its kind in its second byte: 0 a new keyboard (a new layout), 1 a change of
        // the keymap.
        const uint8_t kind = reinterpret_cast<const uint8_t*>(event)[1];
        if ((kind == 0 || kind == 1) && symbols_) keymapChanged();
        return false;
    }
    if (type == XCB_GE_GENERIC && held_ && xinputOpcode_) {
        auto* generic = reinterpret_cast<xcb_ge_generic_event_t*>(event);
        if (generic->extension != xinputOpcode_ || generic->event_type != XCB_INPUT_RAW_KEY_RELEASE) return false;
        auto* raw = reinterpret_cast<xcb_input_raw_key_release_event_t*>(event);
        if (raw->detail == held_->keycode && down_) {
            down_ = false;
            lastRelease_ = raw->time;
        }
        return false;
    }
    if (!held_ || (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)) return false;

    auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
    if (key->detail != held_->keycode) return false;
    // On the root the event came through our grab; Qt still sees it (it keeps the latest event time).
    // Anywhere else it went to our own panel, which holds the keyboard: the press is ours alone.
    const bool consume = key->event != root_;
    if (type == XCB_KEY_RELEASE) {
        if (down_) {
            down_ = false;
            lastRelease_ = key->time;
        }
        return false;
    }
    if ((key->state & held_->relevant) != held_->modifiers) return false;
    // Only a press after a release counts: a held key repeats as presses (with the release of each repeat
    // at the very same time when the server reports releases too).
    const bool repeat = down_ || (lastRelease_ != 0 && key->time == lastRelease_);
    down_ = true;
    if (!repeat && onPress) onPress();
    return consume;
}

/*
 * Works out which X screen is meant, turns that screen's selection name into an atom and asks the
 * server for its owner. Both questions are blocking round trips on Qt's connection and nothing is
 * cached, so each call sees the present state.
 */
#include "X11Compositor.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <string>

bool compositorRunning() {
    if (!qGuiApp) return false;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection()) return !QGuiApplication::platformName().startsWith(QLatin1String("offscreen"));
    xcb_connection_t* c = x11->connection();
    int screen = 0;
    // The screen is the number after a dot that follows the colon: ":0.1" gives 1, ":0" leaves 0,
    // and in "a.b:0" the dot belongs to the host name and is passed over.
    if (const char* display = std::getenv("DISPLAY")) {
        const std::string d(display);
        const auto dot = d.rfind('.');
        if (dot != std::string::npos && d.find(':') < dot) screen = std::atoi(d.c_str() + dot + 1);
    }
    const std::string name = "_NET_WM_CM_S" + std::to_string(screen);
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 1, static_cast<uint16_t>(name.size()), name.c_str()), nullptr);
    if (!atom) return false;
    const xcb_atom_t selection = atom->atom;
    std::free(atom);
    if (selection == XCB_ATOM_NONE) return false;
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr);
    const bool owned = owner && owner->owner != XCB_NONE;
    std::free(owner);
    return owned;
}

#pragma once
#include "core/Rgb.h"
#include "platform/Trash.h"

#include <functional>

// What the model asks of the windowing side of the program. The model library knows no windows: the window
// program fills these in; each one left empty does nothing (emptyTrash: empties every Trash of the user).
// AppServices::system() fills in emptyTrash and openAccessSettings, which need no window.
struct PlatformHook {
    // Brings the program's window to the front, ahead of other programs.
    std::function<void()> activate;
    // Gives every window of the program this background colour.
    std::function<void(Rgb)> applyWindowColor;
    // Opens the desktop's settings for this program's file access (inside a sandbox); false when no such
    // settings are known or they could not be opened.
    std::function<bool()> openAccessSettings;
    // Empties the user's whole Trash (the home Trash and each mount's user Trash).
    std::function<Trash::EmptyResult()> emptyTrash;
};

#pragma once
#include <QString>

#include <string>

// What the explorer and the window's menus ask of the desktop: show a file in the file manager, open the
// Trash, put text on the clipboard. None of them blocks or reports failure; each falls back as it can.
class DesktopActions {
public:
    virtual ~DesktopActions() = default;
    // Shows the entry at `path` (raw bytes, absolute) selected in its folder.
    virtual void reveal(const std::string& path) = 0;
    // Opens the Trash in the file manager.
    virtual void openTrash() = 0;
    // Puts plain text on the clipboard.
    virtual void copyText(const QString& text) = 0;
};

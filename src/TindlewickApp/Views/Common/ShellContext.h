#pragma once
#include "Common/ScreenFactory.h"
#include "Common/ShellOperations.h"

#include <memory>

class AppModel;
class DesktopActions;
class PreferencesStore;

// What every part of the main window works with: the one model, its operations, the desktop, the program's
// own preferences (the panes' sizes) and the table of screens hosted in the side pane and the sheets.
struct ShellContext {
    AppModel& model;
    ShellOperations operations;
    DesktopActions& desktop;
    std::shared_ptr<PreferencesStore> preferences;
    ScreenFactory screens;
};

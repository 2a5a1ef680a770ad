#pragma once
class ScreenFactory;

// Makers for the home screen, the "Where did the space go?" sheet, the Quick Sweep offer and the Quick
// Sweep settings.
void registerHomeScreens(ScreenFactory& screens);

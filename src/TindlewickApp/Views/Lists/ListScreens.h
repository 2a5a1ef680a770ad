#pragma once
class ScreenFactory;

// Makers for the side pane's Clean, Twins, Old and History screens and for the clean bar.
void registerListScreens(ScreenFactory& screens);

/*
 * Registers one maker for each of the four home screens. The makers capture nothing and take the
 * model from the ShellContext they are called with, so registering needs no model. Each new widget
 * goes to the parent passed in, which owns it if not null.
 */
#include "Home/HomeScreens.h"

#include "Home/HomeView.h"
#include "Home/QuickSweepPromptSheet.h"
#include "Home/QuickSweepSettingsView.h"
#include "Home/ReconciliationSheet.h"
#include "Common/ScreenFactory.h"
#include "Common/ShellContext.h"

void registerHomeScreens(ScreenFactory& screens) {
    using Screen = ScreenFactory::Screen;
    using Arguments = ScreenFactory::Arguments;
    screens.set(Screen::home, [](ShellContext& c, const Arguments&, QWidget* parent) -> QWidget* {
        return new HomeView(c.model, c.desktop, parent);
    });
    screens.set(Screen::reconciliationSheet, [](ShellContext& c, const Arguments&, QWidget* parent) -> QWidget* {
        return new ReconciliationSheet(c.model, parent);
    });
    screens.set(Screen::quickSweepPromptSheet, [](ShellContext& c, const Arguments& a, QWidget* parent) -> QWidget* {
        // A call without a shortcut gets the default one, so the sheet has a combination to show.
        return new QuickSweepPromptSheet(c.model, a.combo.value_or(HotKeyCombo::defaultCombo), parent);
    });
    screens.set(Screen::quickSweepSettings, [](ShellContext& c, const Arguments&, QWidget* parent) -> QWidget* {
        return new QuickSweepSettingsView(c.model, parent);
    });
}

/*
 * Registers a maker for each list screen and for the clean bar. Registering builds no widget; each
 * call of a maker creates a new view on the context's model and hands it the given parent.
 */
#include "Lists/ListScreens.h"

#include "Lists/CleanBar.h"
#include "Lists/DuplicatesView.h"
#include "Lists/HistoryView.h"
#include "Lists/OldFilesView.h"
#include "Common/ScreenFactory.h"
#include "Common/ShellContext.h"
#include "Lists/SuggestionsView.h"

// The makers capture nothing and take the model from the ShellContext passed at call time, so they
// stay usable after this function returns. They ignore their Arguments.
void registerListScreens(ScreenFactory& screens) {
    using Screen = ScreenFactory::Screen;
    using Arguments = ScreenFactory::Arguments;
    screens.set(Screen::suggestions, [](ShellContext& c, const Arguments&, QWidget* parent) -> QWidget* {
        return new SuggestionsView(c.model, parent);
    });
    screens.set(Screen::duplicates, [](ShellContext& c, const Arguments&, QWidget* parent) -> QWidget* {
        return new DuplicatesView(c.model, parent);
    });
    screens.set(Screen::old, [](ShellContext& c, const Arguments&, QWidget* parent) -> QWidget* {
        return new OldFilesView(c.model, parent);
    });
    screens.set(Screen::history, [](ShellContext& c, const Arguments&, QWidget* parent) -> QWidget* {
        return new HistoryView(c.model, parent);
    });
    screens.set(Screen::cleanBar, [](ShellContext& c, const Arguments&, QWidget* parent) -> QWidget* {
        return new CleanBar(c.model, parent);
    });
}

/*
 * Gives the screen factory one builder for each of five screens. Registering constructs no view; a
 * view comes into being when its builder runs, with the context's model and the given parent. The
 * builders ignore the arguments.
 */
#include "ListScreens.h"

#include "CleanBar.h"
#include "DuplicatesView.h"
#include "HistoryView.h"
#include "OldFilesView.h"
#include "ScreenFactory.h"
#include "ShellContext.h"
#include "SuggestionsView.h"

void registerListScreens(ScreenFactory& screens) {
    using Screen = ScreenFactory::Screen;
    using Arguments = ScreenFactory::Arguments;
    // The parent, when there is one, owns the new view and deletes it. The model is passed by
    // reference and must outlive the views that keep it.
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

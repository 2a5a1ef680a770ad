/*
 * Works out whether Undo is offered and what to say when it can't cover everything, by comparing
 * the report's trashed items with `undoable`.
 */
#include "Model/CleanupSession.h"

int CleanupSession::trashedCount(const CleanupReport& report) {
    // A dry run moves nothing, so its outcomes must not count as trashed.
    if (report.dryRun || report.mode != RemovalMode::trash) return 0;
    int n = 0;
    for (const CleanupOutcome& o : report.outcomes)
        if (o.method == "trash" && o.status.isDone()) ++n;
    return n;
}

bool CleanupSession::offersUndo(const CleanupReport& report) const {
    return !restoredCount && !undoing && undoable > 0 && trashedCount(report) > 0;
}

std::optional<std::string> CleanupSession::undoWithheld(const CleanupReport& report) const {
    const int trashed = trashedCount(report);
    // With 5 trashed and 3 undoable this goes on to name 3 recorded items and 2 others.
    if (restoredCount || trashed == 0 || undoable >= trashed) return std::nullopt;
    if (undoable == 0)
        return "Undo isn't offered: the moves could not be recorded, so they can't be put back from here. "
               "The items are in the Trash.";
    const int missing = trashed - undoable;
    return "Undo puts back the " + std::to_string(undoable) + " recorded item" + (undoable == 1 ? "" : "s") + "; " +
           std::to_string(missing) + " other" + (missing == 1 ? " item" : " items") +
           " could not be recorded and stay" + (missing == 1 ? "s" : "") + " in the Trash.";
}

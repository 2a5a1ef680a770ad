#pragma once
#include "cleanup/CleanupPlan.h"
#include "cleanup/CleanupReport.h"
#include "util/Uuid.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// One pass through the review sheet: the plan for the user's selection and, once it ran, its report.
struct CleanupSession {
    Uuid id;                               // new for every session
    uint64_t cleanedBefore = 0;            // the model's cleanedBytes when the session opened
    bool critical = false;                 // whether the disk was critically full when it opened
    // Never changed once made: the run and the review page share it instead of copying it.
    std::shared_ptr<const CleanupPlan> plan = std::make_shared<const CleanupPlan>();
    bool running = false;                  // from the start of the run until its report arrives
    std::optional<CleanupReport> report;   // absent until the run finishes
    bool undoing = false;                  // from the start of an undo until restoredCount is set
    std::optional<int> restoredCount;      // items an undo put back; absent until then
    // Of the run's items, those the audit log holds as still in the Trash, which is all an undo can find;
    // counted with the report.
    int undoable = 0;

    // The items of a run's report that went to the Trash.
    static int trashedCount(const CleanupReport& report);
    // Undo is offered while some of the run's items can be put back and no undo ran or runs yet.
    bool offersUndo(const CleanupReport& report) const;
    // Why Undo is not offered for every item of the report that went to the Trash (none when it is, and
    // when nothing went there): the moves that could not be recorded can't be found again to be put back.
    std::optional<std::string> undoWithheld(const CleanupReport& report) const;
};

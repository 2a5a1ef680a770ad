#pragma once
#include "cleanup/CleanupPlan.h"
#include "cleanup/CleanupReport.h"
#include "util/Uuid.h"

#include <cstdint>
#include <optional>

// One pass through the review sheet: the plan for the user's selection and, once it ran, its report.
struct CleanupSession {
    Uuid id;                               // new for every session
    uint64_t cleanedBefore = 0;            // the model's cleanedBytes when the session opened
    bool critical = false;                 // whether the disk was critically full when it opened
    CleanupPlan plan;
    bool running = false;                  // from the start of the run until its report arrives
    std::optional<CleanupReport> report;   // absent until the run finishes
    std::optional<int> restoredCount;      // items an undo put back; absent until then
};

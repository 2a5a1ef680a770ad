#pragma once
#include "cleanup/CleanupOutcome.h"
#include "cleanup/RemovalMode.h"
#include "util/Uuid.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The outcome of carrying out one cleanup plan.
struct CleanupReport {
    Uuid batch;                           // shared by every audit record of this run
    RemovalMode mode = RemovalMode::trash;
    bool dryRun = false;                  // nothing was changed on disk
    std::vector<CleanupOutcome> outcomes; // in the order the targets were handled
    // Set when the audit log could not be written: the items went, but the history, undo and purge
    // can't find them. The log's own failure text.
    std::optional<std::string> auditError;

    // What the screens tell the user when the run could not be recorded; none when it was.
    std::optional<std::string> recordingProblem() const {
        if (!auditError) return std::nullopt;
        return "The items were moved but could not be recorded: " + *auditError;
    }

    // Bytes of the outcomes that are done, commands left out.
    std::uint64_t succeededBytes() const {
        std::uint64_t sum = 0;
        for (const auto& o : outcomes)
            if (o.status.isDone() && o.method != "command") sum += o.bytes;
        return sum;
    }
    // True when something left the disk but could not be taken out of the index.
    bool indexStale() const {
        for (const auto& o : outcomes)
            if (o.status.isDone() && !o.indexUpdated) return true;
        return false;
    }
    // The failed outcomes, in report order.
    std::vector<CleanupOutcome> failures() const {
        std::vector<CleanupOutcome> out;
        for (const auto& o : outcomes)
            if (o.status.isFailed()) out.push_back(o);
        return out;
    }
};

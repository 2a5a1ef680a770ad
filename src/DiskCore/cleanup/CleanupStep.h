#pragma once
#include "cleanup/CleanupOutcome.h"
#include "cleanup/PlannedItem.h"
#include "cleanup/RemovalTarget.h"
#include "platform/SafeFolder.h"
#include "rules/Classification.h"
#include "util/Uuid.h"

#include <memory>
#include <optional>
#include <string>

// One step of a cleanup run's group, in plan order: an outcome the check already decided, a rule's command
// to run, or a target to remove. Made only through the named constructors; which of `decided`, `command`
// and `target` is set says which kind of step it is.
struct CleanupStep {
    // A refusal decided at the check, reported as it is and never recorded.
    static CleanupStep refusal(CleanupOutcome outcome);
    // A refusal decided at the check that is also recorded in the log, under the item's verdict.
    static CleanupStep recordedRefusal(CleanupOutcome outcome, std::shared_ptr<const Classification> classification);
    // A rule's command to run, in the item's place among the removals.
    static CleanupStep ruleCommand(PlannedItem item, std::shared_ptr<const Classification> classification);
    // A target to remove, announced by the intent record `intent` (whose key its .trashinfo will carry),
    // checked inside the folder at `folder` that the check saw as `folderIdentity`.
    static CleanupStep removal(RemovalTarget target, std::shared_ptr<const Classification> classification,
                               Uuid intent, std::optional<Uuid> trashKey, std::string folder,
                               SafeFolder::Identity folderIdentity);

    std::optional<CleanupOutcome> decided;
    bool recordDecided = false;
    std::optional<PlannedItem> command;
    std::optional<RemovalTarget> target;
    Uuid intent;                  // for a target: its intent record's id
    std::optional<Uuid> trashKey; // and the key its .trashinfo will carry
    // The verdict on the step's item, shared by the item's steps; none for a refusal at the check.
    std::shared_ptr<const Classification> classification;
    std::string folder;                  // for a target: the path of the folder its item was checked in
    SafeFolder::Identity folderIdentity; // and the folder the check saw there

private:
    CleanupStep() = default;
};

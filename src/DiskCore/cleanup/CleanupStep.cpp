/*
 * Builds cleanup steps by starting from an empty one and filling exactly one of the optionals that
 * tell its kind, so a step never answers to two kinds.
 */
#include "cleanup/CleanupStep.h"

#include <utility>

CleanupStep CleanupStep::refusal(CleanupOutcome outcome) {
    CleanupStep step;
    // `classification` stays null here, so code reading a refusal must test it before use.
    step.decided = std::move(outcome);
    return step;
}

CleanupStep CleanupStep::recordedRefusal(CleanupOutcome outcome, std::shared_ptr<const Classification> classification) {
    CleanupStep step;
    step.decided = std::move(outcome);
    // The flag defaults to false; without this line the step would pass for a plain refusal.
    step.recordDecided = true;
    step.classification = std::move(classification);
    return step;
}

CleanupStep CleanupStep::ruleCommand(PlannedItem item, std::shared_ptr<const Classification> classification) {
    CleanupStep step;
    step.command = std::move(item);
    step.classification = std::move(classification);
    return step;
}

CleanupStep CleanupStep::removal(RemovalTarget target, std::shared_ptr<const Classification> classification,
                                 Uuid intent, std::optional<Uuid> trashKey, std::string folder,
                                 SafeFolder::Identity folderIdentity) {
    CleanupStep step;
    step.target = std::move(target);
    step.classification = std::move(classification);
    step.intent = intent;
    step.trashKey = trashKey;
    step.folder = std::move(folder);
    // Kept beside the path because a path alone can later lead to another folder.
    step.folderIdentity = folderIdentity;
    return step;
}

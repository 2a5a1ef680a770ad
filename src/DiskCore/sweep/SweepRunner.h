#pragma once
#include "audit/AuditLog.h"
#include "rules/Classifier.h"
#include "cleanup/Cleaner.h"
#include "sweep/SweepError.h"
#include "sweep/SweepResult.h"
#include "sweep/SweepRunnerProtocol.h"
#include "sweep/SweepSnapshot.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The engine behind a Quick Sweep. Given the slices the user picked and the snapshot they came from, it
// makes sure the snapshot still describes the index on disk, checks every item against the index and the
// disk, lets the cleaner plan and re-check what is left, and moves what is still safe to the Trash. It
// never runs a rule's command. It also puts a sweep's batch back.
//
// The snapshot file can be written by anyone who can write the user's files, so nothing in it is taken
// on trust: an item is swept only when its id, its path and the index agree and the cleaner's checks pass.
//
// Each call opens its own connection to the index; the index's busy timeout is the only coordination with
// the main program. The runner keeps no lock and changes nothing in itself.
class SweepRunner : public SweepRunnerProtocol {
public:
    // Stores the three values with the cleaner's system-backed checks and no classifier; opens nothing.
    SweepRunner(std::string indexPath, std::string home, std::shared_ptr<AuditLog> auditLog);

    SweepResult sweep(const std::vector<SweepSlice>& slices, const SweepSnapshot& snapshot) override;
    // Puts the batch back through the cleaner, which gives the index what came back.
    int64_t undo(const Uuid& batch) override;
    bool lastUndoLeftIndexBehind() const override { return undoLeftIndexBehind_; }

    // A cleaner's refusal or skip text as a short lower-case phrase ("already gone", "quit Firefox first").
    static std::string friendly(std::string_view text);

    std::string indexPath;
    std::string home;
    std::shared_ptr<AuditLog> auditLog;
    Cleaner::IsAppRunning isAppRunning;
    Cleaner::RunningApps runningApps;
    Cleaner::OpenFileUsers openFileUsers;
    // Absent: each sweep and undo builds a fresh one from the built-in rules and the user's rules file; a
    // sweep refuses (SweepError::rulesIncomplete) when that file loads with problems.
    std::shared_ptr<const Classifier> classifier;

private:
    bool undoLeftIndexBehind_ = false;
    std::shared_ptr<Index> openIndex() const;
    std::shared_ptr<const Classifier> currentClassifier() const;
};

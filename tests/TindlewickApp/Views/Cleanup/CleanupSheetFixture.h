/*
 * Builds plan items, blocked entries, sessions and reports from a few arguments, with fixed filler
 * where a value rarely matters. The pieces nest: tierOf classifies what item makes, command starts
 * from item, and finished plans and outcomes are handed to session and report. Sessions and
 * reports each get a fresh random id, so two built from the same plan still differ.
 */
#pragma once
// Small plans, reports and sessions for the cleanup sheet's tests.
#include "Model/CleanupSession.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sheetfix {

inline Classification tierOf(SafetyTier tier, std::optional<std::string> ruleName = std::nullopt,
                             std::optional<std::string> sideEffect = std::nullopt) {
    Classification c;
    c.tier = tier;
    c.reason = "Because.";
    // The side effect lives in the rule, so without a rule name it is dropped.
    if (ruleName) {
        Rule rule;
        rule.name = *ruleName;
        rule.sideEffect = std::move(sideEffect);
        c.rule = std::make_shared<const Rule>(rule);
    }
    return c;
}

inline PlannedItem item(std::string path, uint64_t bytes, SafetyTier tier = SafetyTier::safe, int64_t id = 0) {
    PlannedItem p;
    p.entry.id = id;
    p.path = std::move(path);
    p.bytes = bytes;
    p.classification = tierOf(tier);
    return p;
}

inline PlannedItem command(std::string path, std::vector<std::string> argv, std::string summary) {
    // Command items start out as safe, with 5,000,000 bytes and id 0; callers change those fields
    // afterwards.
    PlannedItem p = item(std::move(path), 5'000'000);
    p.command = CommandSpec{std::move(argv), std::move(summary)};
    return p;
}

inline BlockedItem blocked(std::string path, std::string reason) {
    BlockedItem b;
    b.path = std::move(path);
    b.reason = std::move(reason);
    return b;
}

inline CleanupSession session(CleanupPlan plan, bool critical = false) {
    CleanupSession s;
    s.id = Uuid::random();
    s.critical = critical;
    s.plan = std::make_shared<const CleanupPlan>(std::move(plan));
    return s;
}

inline CleanupOutcome outcome(std::string path, uint64_t bytes, CleanupOutcome::Status status, std::string method = "trash") {
    CleanupOutcome o;
    o.path = std::move(path);
    o.bytes = bytes;
    o.method = std::move(method);
    o.status = std::move(status);
    return o;
}

inline CleanupReport report(RemovalMode mode, std::vector<CleanupOutcome> outcomes) {
    CleanupReport r;
    r.batch = Uuid::random();
    r.mode = mode;
    r.outcomes = std::move(outcomes);
    return r;
}

} // namespace sheetfix

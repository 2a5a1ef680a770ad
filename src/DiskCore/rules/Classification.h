#pragma once
#include "rules/Rule.h"
#include "rules/SafetyTier.h"

#include <memory>
#include <optional>
#include <string>

// The verdict of the safety rules on one path.
struct Classification {
    SafetyTier tier = SafetyTier::protected_;
    // The deciding rule, none for the fallback. Shared with the classifier that decided (and kept alive
    // after it is replaced), so a verdict carries no copy of its rule.
    std::shared_ptr<const Rule> rule;
    std::optional<std::string> matchedPath; // the ancestor at which the rule matched; none for the path itself
    std::string reason;                     // the sentence shown to the user

    // True when the verdict comes from an ancestor folder.
    bool inherited() const { return matchedPath.has_value(); }

    // Rules compare by what they say, not by which copy they are.
    bool operator==(const Classification& other) const {
        const bool sameRule = rule == other.rule || (rule && other.rule && *rule == *other.rule);
        return tier == other.tier && sameRule && matchedPath == other.matchedPath && reason == other.reason;
    }
};

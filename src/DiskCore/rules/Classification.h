#pragma once
#include "rules/Rule.h"
#include "rules/SafetyTier.h"

#include <optional>
#include <string>

// The verdict of the safety rules on one path.
struct Classification {
    SafetyTier tier = SafetyTier::protected_;
    std::optional<Rule> rule;               // the deciding rule; none for the fallback
    std::optional<std::string> matchedPath; // the ancestor at which the rule matched; none for the path itself
    std::string reason;                     // the sentence shown to the user

    // True when the verdict comes from an ancestor folder.
    bool inherited() const { return matchedPath.has_value(); }

    bool operator==(const Classification&) const = default;
};

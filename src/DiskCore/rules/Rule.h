#pragma once
#include "rules/CleanupMethod.h"
#include "rules/SafetyTier.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// One safety rule: the 17-key record of the rules files (the key of each field is its name).
struct Rule {
    std::string id;          // stable identifier; user rules carry the prefix "user:" after loading
    std::string name;        // short title shown with a classification
    std::string description; // the reason shown when the rule decides a path
    SafetyTier tier = SafetyTier::review;
    std::vector<std::string> paths; // absolute paths, "~" or "~/...", globs with "*" and "**"
    std::vector<std::string> names; // leaf names that match wherever they occur
    std::optional<std::string> sideEffect; // what the user loses or notices after cleaning
    CleanupMethod cleanup;                 // trash by default
    std::vector<std::string> quitApps;     // applications that should not run while matches are cleaned
    bool contentsOnly = false;       // clean what is inside the matched folder, keep the folder
    bool overridesProtected = false; // may win over overridable protected rules further up the path
    std::vector<std::string> projectMarkers; // files beside a match that make it a project's output
    std::optional<std::int64_t> staleDays;   // days without change after which a project match is safe (30)
    std::optional<std::string> group;        // suggestion group its matches are listed under
    bool suggest = true;             // false keeps the matches out of suggestions
    bool overridable = false;        // protected rule: a deeper overridesProtected match may win over it
    bool keepInside = false;         // protected rule: data that must survive when a safe folder around it is cleaned

    bool isProjectRule() const { return !projectMarkers.empty(); }

    bool operator==(const Rule&) const = default;
};

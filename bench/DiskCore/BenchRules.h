#pragma once
#include "rules/BuiltInRules.h"
#include "rules/Rule.h"

#include <vector>

// The rules the cleanup benchmarks plan under: the built-in ones and a safe rule for the files they make
// in ~/junk.
inline Rule benchJunkRule() {
    Rule junk;
    junk.id = "bench.junk";
    junk.name = "Bench junk";
    junk.description = "Files made for the benchmark.";
    junk.tier = SafetyTier::safe;
    junk.paths = {"~/junk"};
    return junk;
}

inline std::vector<Rule> benchRules() {
    std::vector<Rule> rules = BuiltInRules::rules();
    rules.push_back(benchJunkRule());
    return rules;
}

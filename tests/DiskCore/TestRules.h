#pragma once
// The one builder of rules for tests: an id, a tier, its paths and names; the name is the id and the
// description "<id> description". Tests set any other field on the result.
#include "rules/Rule.h"

#include <string>
#include <utility>
#include <vector>

inline Rule testRule(std::string id, SafetyTier tier, std::vector<std::string> paths = {},
                     std::vector<std::string> names = {}) {
    Rule r;
    r.id = std::move(id);
    r.name = r.id;
    r.description = r.id + " description";
    r.tier = tier;
    r.paths = std::move(paths);
    r.names = std::move(names);
    return r;
}

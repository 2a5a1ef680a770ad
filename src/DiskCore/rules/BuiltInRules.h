#pragma once
#include "rules/Rule.h"

#include <string_view>
#include <vector>

// The safety rules the product carries, as constant texts in the rules format.
class BuiltInRules {
public:
    // The 54 rules shared by every platform: protected locations, cleanable locations, project artefacts.
    static std::string_view text();
    // Rules appended after those 54 (before any user rule) for Linux homes and Linux system locations;
    // their ids end in "-linux".
    static std::string_view linuxSupplementText();
    // Both texts read once per process, the 54 first. A text that cannot be read stops the program:
    // running without the built-in protections is never an option.
    static const std::vector<Rule>& rules();
};

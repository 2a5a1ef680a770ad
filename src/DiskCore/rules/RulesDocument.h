#pragma once
#include "rules/Rule.h"

#include <optional>
#include <string_view>
#include <vector>

// The one text format of safety rules (the built-in rules and the user's rules.json): a UTF-8 JSON array
// of rule objects, in the order that decides ties. Absent or null keys take their defaults; unknown keys are
// ignored. The array is read as a whole: if one element cannot be read (a required key missing, a value of
// the wrong type, an unknown tier, a "cleanup" object without "type", a command without "argv" or
// "summary"), no rule of the document is taken. A document nested deeper than JsonText::deepestNesting is
// refused before it is parsed; each rule is taken from the parser as its object ends, and members no rule
// knows are never kept, so memory follows the rules read, not the document's size.
class RulesDocument {
public:
    // The rules of the document in order, or none when the document is not a readable rules document.
    static std::optional<std::vector<Rule>> read(std::string_view text);
};

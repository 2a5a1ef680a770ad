#pragma once
#include "platform/SafeFolder.h"
#include "util/UniqueFd.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// One thing to remove: a name inside a folder the cleaner opened and checked itself, so nothing swapped
// in on the way (a link, a renamed folder) can redirect the removal.
struct RemovalTarget {
    std::shared_ptr<UniqueFd> parent;
    std::string name;
    std::string path; // what the outcome and the audit record name
    std::uint64_t bytes = 0;
    std::optional<SafeFolder::Identity> expected; // the file the target was when it was chosen
    std::optional<std::int64_t> entryId; // its entry in the index, when the check resolved the path itself
};

#pragma once
#include <cstdint>
#include <string>

// One element of the breadcrumb: a folder's entry id and the name shown for it. The name is the entry's
// name as the file system gave it (bytes; decoded only for display), or the root's display name.
struct Crumb {
    int64_t id = 0;
    std::string name;

    bool operator==(const Crumb&) const = default;
};

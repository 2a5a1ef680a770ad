#pragma once
#include <cstddef>
#include <functional>
#include <string_view>

// A hash of strings that also takes string views, so maps and sets keyed by std::string can be searched
// with a view (with std::equal_to<> as their comparison) without making a string.
struct StringViewHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

#pragma once
#include "index/EntryKind.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

// The name search's kind filter: everything, files only or folders only.
class SearchKind {
public:
    enum Case { all, files, folders };

    constexpr SearchKind(Case value = all) : value_(value) {}
    constexpr Case value() const { return value_; }

    // The entry kind the index search takes: none for `all`, file, directory.
    std::optional<EntryKind> kind() const;
    // "All", "Files", "Folders"; the text also identifies the case.
    std::string rawValue() const;
    // The case whose text is exactly `raw` (case-sensitive); nothing for any other text.
    static std::optional<SearchKind> fromRawValue(std::string_view raw);

    constexpr bool operator==(const SearchKind&) const = default;

private:
    Case value_;
};

inline constexpr std::array<SearchKind, 3> allSearchKinds = {SearchKind::all, SearchKind::files, SearchKind::folders};

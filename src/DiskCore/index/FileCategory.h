#pragma once
#include "index/EntryKind.h"

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// The display category of an entry, decided from its name, kind and package mark alone.
// Use it like an enumeration: FileCategory::media, comparisons, switch (it converts to Value).
class FileCategory {
public:
    enum Value : int {
        folder,
        media,
        code,
        archive,
        app,
        cacheBuild,
        system,
        document,
        other,
    };

    constexpr FileCategory(Value value = other) : value_(value) {}
    constexpr operator Value() const { return value_; }
    constexpr Value value() const { return value_; }

    // The category of an entry:
    // - a package is `app`, whatever its name;
    // - a folder is `cacheBuild` or `system` when its name is one of those folder names (exact bytes), else `folder`;
    // - anything else goes by the lower-cased (ASCII) text after the last period of its name: media, archive,
    //   code, document, tried in that order; no extension or an unknown one is `other`.
    //   A name whose only period is its first character (".json", ".bashrc") has no extension, and neither
    //   has a name ending in a period.
    static FileCategory of(std::string_view name, EntryKind kind, bool isPackage);

    // "folder", "media", ... as stored and exchanged; `fromRawValue` gives nothing for any other text.
    std::string rawValue() const;
    static std::optional<FileCategory> fromRawValue(std::string_view raw);

    // The text shown to the user ("Archives & images", ...).
    std::string label() const;

    // Every case, in declaration order.
    static const std::array<FileCategory, 9>& allCases();

private:
    Value value_;
};

template <>
struct std::hash<FileCategory> {
    size_t operator()(FileCategory c) const noexcept { return std::hash<int>()(static_cast<int>(c.value())); }
};

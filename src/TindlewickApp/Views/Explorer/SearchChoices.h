#pragma once
#include <QString>

#include <array>

// The search bar's menus: the minimum sizes (in units of 1,000,000 bytes) with their titles.
namespace SearchChoices {

struct SizeChoice {
    int minSizeMB;
    const char* title;
};
inline constexpr std::array<SizeChoice, 4> sizes{{
    {0, "Any size"}, {10, "Over 10 MB"}, {100, "Over 100 MB"}, {1000, "Over 1 GB"}}};

// The size menu's label: the title of the value, "Any size" for a value the table does not hold.
inline QString sizeTitle(int minSizeMB) {
    for (const SizeChoice& c : sizes)
        if (c.minSizeMB == minSizeMB) return QString::fromLatin1(c.title);
    return QStringLiteral("Any size");
}

} // namespace SearchChoices

#pragma once
#include "util/GlobPattern.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Many GlobPatterns matched at once against the leading parts of one path (the path and its ancestors),
// with the same answers as matching each pattern on its own. The patterns are filed by their literal
// beginning (the text before the first "*", or the whole pattern without one) and, under one beginning, by
// what anchors their end: the literal text after the last "*" (which a match ends with), or, for a pattern
// ending in a single "*", the literal text before that star (which ends within the last part of a match).
// A path is walked forward once through the sorted beginnings and, at each leading part asked about,
// backward from its end through the anchors filed under the beginnings met, so only patterns whose literal
// beginning and anchor both fit are looked at, however many patterns there are. What lies between (a
// pattern of several stars) is then checked by one pass over the path for all the parts. Only a pattern of
// several stars that ends in "**" has no anchor: it is looked at for every part its beginning fits.
// Immutable once built: any number of threads may match at once.
class GlobSet {
public:
    explicit GlobSet(const std::vector<std::string>& patterns);

    size_t size() const { return patterns_.size(); }
    const GlobPattern& pattern(uint32_t index) const { return patterns_[index]; }

    // What one match cost: text positions stepped through in the sorted tables, and patterns looked at
    // whose literal ends both fit.
    struct Work {
        size_t steps = 0;
        size_t candidates = 0;
    };

    // For each length in `ends` (strictly ascending, none beyond the path), the patterns covering
    // loweredPath.substr(0, end), whose ASCII letters are lower-case: pairs (position in `ends`, pattern
    // index) appended to `out`, sorted by position then pattern index.
    void matchLeading(std::string_view loweredPath, const std::vector<size_t>& ends,
                      std::vector<std::pair<uint32_t, uint32_t>>& out, Work* work = nullptr) const;

private:
    // Literal anchors, each reversed, sorted, with the pattern of each.
    struct Anchors {
        std::vector<std::string> keys;
        std::vector<uint32_t> owners;
    };
    // Patterns with one literal beginning.
    struct Group {
        std::vector<uint32_t> literals;   // no star: the whole pattern is the beginning
        std::vector<uint32_t> restOfPart; // the beginning and "*"
        std::vector<uint32_t> restOfPath; // the beginning and "**"
        Anchors atEnd;                    // a literal end after the last star
        Anchors inLastPart;               // several stars, the last a single "*" after a literal piece
        std::vector<uint32_t> unanchored; // several stars, the last a "**"
    };

    std::vector<GlobPattern> patterns_;
    std::vector<std::string> beginnings_; // sorted, distinct
    std::vector<Group> groups_;           // one per beginning
};

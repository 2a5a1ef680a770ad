#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A path pattern with "*" (any run of characters without "/", possibly empty) and "**" (any run of
// characters, "/" included, possibly empty); every other character stands for itself. The pattern must
// cover the whole path. Letters match regardless of case (ASCII). Matching is iterative and linear in the
// path's length for every pattern: no backtracking, no recursion.
// Our own rather than std::regex, whose matching backtracks (exponentially on some patterns) and is slow
// for the classifier, which tries every glob against every scanned path.
class GlobPattern {
public:
    explicit GlobPattern(std::string_view pattern);

    // True when the pattern covers the whole of `path`.
    bool matches(std::string_view path) const;
    // The same for a path whose ASCII letters are already lower-case (cheaper: nothing is copied).
    bool matchesLowered(std::string_view loweredPath) const;

    // The pattern's lower-cased literal text before its first "*" (every match begins with it).
    const std::string& literalPrefix() const { return prefix_; }
    const std::string& pattern() const { return pattern_; }

private:
    enum class Shape {
        literal,        // no star: the whole path equals the prefix
        anyMiddle,      // prefix "**" suffix
        segmentMiddle,  // prefix "*" suffix
        general,        // anything else: a small automaton
    };
    static constexpr int16_t kStar = -1;       // "*"
    static constexpr int16_t kDoubleStar = -2; // "**"

    bool matchesGeneral(std::string_view s) const;

    std::string pattern_;
    std::string prefix_;
    std::string suffix_;        // lower-cased literal text after the last star
    std::string longestLiteral_; // the longest lower-cased literal piece: every match contains it
    std::vector<int16_t> tokens_; // lower-cased bytes (0..255), kStar, kDoubleStar
    Shape shape_ = Shape::literal;
};

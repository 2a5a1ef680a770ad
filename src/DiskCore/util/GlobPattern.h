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

    // For each length in `ends` (ascending, none beyond `loweredPath`), whether the pattern covers
    // loweredPath.substr(0, end): one pass over the path for all of them, into `out` (one answer per length).
    void matchingEnds(std::string_view loweredPath, const std::vector<size_t>& ends, std::vector<char>& out) const;

    enum class Shape {
        literal,        // no star: the whole path equals the prefix
        anyMiddle,      // prefix "**" suffix
        segmentMiddle,  // prefix "*" suffix
        general,        // anything else: a small automaton
    };
    Shape shape() const { return shape_; }
    // The pattern's lower-cased literal text before its first "*" (every match begins with it).
    const std::string& literalPrefix() const { return prefix_; }
    // Its lower-cased literal text after its last "*" (every match ends with it); empty without a star.
    const std::string& literalSuffix() const { return suffix_; }
    // The lower-cased literal text just before its last "*" (after the star before it, if any).
    const std::string& literalBeforeLastStar() const { return beforeLastStar_; }
    // Whether its last token is a single "*" (the rest of one path part) or a "**" (the rest of the path).
    bool endsWithStar() const { return !tokens_.empty() && tokens_.back() == kStar; }
    bool endsWithDoubleStar() const { return !tokens_.empty() && tokens_.back() == kDoubleStar; }
    const std::string& pattern() const { return pattern_; }

private:
    static constexpr int16_t kStar = -1;       // "*"
    static constexpr int16_t kDoubleStar = -2; // "**"

    // The automaton's live states: states[i] is set when the first i tokens are matched.
    using States = std::vector<uint8_t>;
    void start(States& states) const;
    void closeOverStars(States& states) const;
    // Advances every live state of `current` over one byte into `next`; false when none survives.
    bool step(const States& current, States& next, char raw) const;
    bool matchesGeneral(std::string_view s) const;

    std::string pattern_;
    std::string prefix_;
    std::string suffix_;        // lower-cased literal text after the last star
    std::string beforeLastStar_; // lower-cased literal text between the last two stars
    std::string longestLiteral_; // the longest lower-cased literal piece: every match contains it
    std::vector<int16_t> tokens_; // lower-cased bytes (0..255), kStar, kDoubleStar
    Shape shape_ = Shape::literal;
};

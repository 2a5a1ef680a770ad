#include "util/GlobPattern.h"

#include "util/AsciiText.h"

#include <algorithm>

GlobPattern::GlobPattern(std::string_view pattern) : pattern_(pattern) {
    // Tokens: "**" is one double star; a lone "*" (or the odd one of "***") a single star.
    std::string literal;
    std::vector<std::string> literals; // literal pieces between stars, the first and last included
    int stars = 0, doubleStars = 0;
    for (size_t i = 0; i < pattern.size();) {
        if (pattern[i] == '*') {
            literals.push_back(literal);
            literal.clear();
            if (i + 1 < pattern.size() && pattern[i + 1] == '*') {
                tokens_.push_back(kDoubleStar);
                ++doubleStars;
                i += 2;
            } else {
                tokens_.push_back(kStar);
                ++stars;
                i += 1;
            }
        } else {
            char c = AsciiText::lower(pattern[i]);
            tokens_.push_back(static_cast<int16_t>(static_cast<unsigned char>(c)));
            literal.push_back(c);
            i += 1;
        }
    }
    literals.push_back(literal);
    prefix_ = literals.front();
    suffix_ = literals.size() > 1 ? literals.back() : std::string();
    beforeLastStar_ = literals.size() > 1 ? literals[literals.size() - 2] : std::string();
    for (const auto& piece : literals)
        if (piece.size() > longestLiteral_.size()) longestLiteral_ = piece;

    if (stars + doubleStars == 0) shape_ = Shape::literal;
    else if (stars == 0 && doubleStars == 1) shape_ = Shape::anyMiddle;
    else if (stars == 1 && doubleStars == 0) shape_ = Shape::segmentMiddle;
    else shape_ = Shape::general;
}

bool GlobPattern::matches(std::string_view path) const { return matchesLowered(AsciiText::lowered(path)); }

bool GlobPattern::matchesLowered(std::string_view s) const {
    switch (shape_) {
    case Shape::literal:
        return s == prefix_;
    case Shape::anyMiddle:
        return s.size() >= prefix_.size() + suffix_.size() && s.starts_with(prefix_) && s.ends_with(suffix_);
    case Shape::segmentMiddle: {
        if (s.size() < prefix_.size() + suffix_.size() || !s.starts_with(prefix_) || !s.ends_with(suffix_))
            return false;
        std::string_view middle = s.substr(prefix_.size(), s.size() - prefix_.size() - suffix_.size());
        return middle.find('/') == std::string_view::npos;
    }
    case Shape::general:
        if (!s.starts_with(prefix_) || !s.ends_with(suffix_)) return false;
        if (s.find(longestLiteral_) == std::string_view::npos) return false;
        return matchesGeneral(s);
    }
    return false;
}

// A set-of-states automaton over the tokens: state i means "the first i tokens are matched". Each byte
// of the path advances every live state at once, so the work is (path length x pattern length) at worst.
void GlobPattern::start(States& states) const {
    states.assign(tokens_.size() + 1, 0);
    states[0] = 1;
    closeOverStars(states);
}

void GlobPattern::closeOverStars(States& states) const {
    // A star may match nothing: a live state before a star makes the state after it live too.
    for (size_t i = 0; i < tokens_.size(); ++i)
        if (states[i] && tokens_[i] < 0) states[i + 1] = 1;
}

bool GlobPattern::step(const States& current, States& next, char raw) const {
    const int16_t c = static_cast<int16_t>(static_cast<unsigned char>(raw));
    std::fill(next.begin(), next.end(), 0);
    bool any = false;
    for (size_t i = 0; i < tokens_.size(); ++i) {
        if (!current[i]) continue;
        const int16_t t = tokens_[i];
        if (t == kDoubleStar || (t == kStar && raw != '/')) {
            next[i] = 1;
            any = true;
        } else if (t == c) {
            next[i + 1] = 1;
            any = true;
        }
    }
    closeOverStars(next);
    return any;
}

bool GlobPattern::matchesGeneral(std::string_view s) const {
    States current, next(tokens_.size() + 1, 0);
    start(current);
    for (char raw : s) {
        if (!step(current, next, raw)) return false;
        current.swap(next);
    }
    return current[tokens_.size()] != 0;
}

void GlobPattern::matchingEnds(std::string_view s, const std::vector<size_t>& ends, std::vector<char>& out) const {
    out.assign(ends.size(), 0);
    if (ends.empty()) return;
    if (shape_ != Shape::general) {
        for (size_t e = 0; e < ends.size(); ++e) out[e] = matchesLowered(s.substr(0, ends[e]));
        return;
    }
    // Every match holds the longest literal piece: nothing ends before its first occurrence does.
    const size_t found = s.substr(0, ends.back()).find(longestLiteral_);
    if (found == std::string_view::npos) return;
    const size_t earliest = found + longestLiteral_.size();

    const size_t m = tokens_.size();
    // (This thread's state lists, kept from one call to the next.)
    thread_local States current, next;
    next.assign(m + 1, 0);
    start(current);
    size_t e = 0;
    auto record = [&](size_t consumed) {
        for (; e < ends.size() && ends[e] == consumed; ++e) out[e] = consumed >= earliest && current[m] != 0;
    };
    record(0);
    for (size_t i = 0; i < ends.back(); ++i) {
        if (!step(current, next, s[i])) break; // no longer match can follow
        current.swap(next);
        record(i + 1);
    }
}

#include "util/GlobSet.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace {

// The keys of a sorted range [lo, hi) agree with the query on their first `at` bytes and those of exactly
// that length come first: narrows the range to the keys that also hold `c` at `at`.
void narrow(const std::vector<std::string>& keys, size_t& lo, size_t& hi, size_t at, unsigned char c) {
    auto first = keys.begin() + static_cast<std::ptrdiff_t>(lo);
    auto last = keys.begin() + static_cast<std::ptrdiff_t>(hi);
    first = std::partition_point(first, last, [&](const std::string& k) { return static_cast<unsigned char>(k[at]) < c; });
    last = std::partition_point(first, last, [&](const std::string& k) { return static_cast<unsigned char>(k[at]) <= c; });
    lo = static_cast<size_t>(first - keys.begin());
    hi = static_cast<size_t>(last - keys.begin());
}

// Before narrowing at `at`: every key of [lo, hi) agrees with the others up to the length the first and the
// last share (the keys are sorted), and none ends before it. Compares that stretch with the text (`charAt`,
// up to `limit`) in one go and moves `at` past what agrees, counting a step per position as narrowing one
// at a time would. False when the text leaves the stretch before `limit`: no key of the range fits then.
template <class CharAt>
bool skipShared(const std::vector<std::string>& keys, size_t lo, size_t hi, size_t& at, size_t limit, CharAt charAt,
                size_t& steps) {
    const std::string& first = keys[lo];
    const std::string& last = keys[hi - 1];
    size_t shared = at;
    const size_t most = std::min({first.size(), last.size(), limit});
    while (shared < most && first[shared] == last[shared]) ++shared;
    for (; at < shared; ++at) {
        ++steps;
        if (static_cast<unsigned char>(charAt(at)) != static_cast<unsigned char>(first[at])) return false;
    }
    return true;
}

} // namespace

GlobSet::GlobSet(const std::vector<std::string>& patterns) {
    patterns_.reserve(patterns.size());
    for (const auto& p : patterns) patterns_.emplace_back(p);

    std::vector<uint32_t> order(patterns_.size());
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        return patterns_[a].literalPrefix() < patterns_[b].literalPrefix();
    });
    auto file = [](Anchors& anchors, const std::string& key, uint32_t index) {
        anchors.keys.emplace_back(key.rbegin(), key.rend());
        anchors.owners.push_back(index);
    };
    for (uint32_t index : order) {
        const GlobPattern& p = patterns_[index];
        if (beginnings_.empty() || beginnings_.back() != p.literalPrefix()) {
            beginnings_.push_back(p.literalPrefix());
            groups_.emplace_back();
        }
        Group& group = groups_.back();
        using Shape = GlobPattern::Shape;
        if (p.shape() == Shape::literal) group.literals.push_back(index);
        else if (!p.literalSuffix().empty()) file(group.atEnd, p.literalSuffix(), index);
        else if (p.shape() == Shape::segmentMiddle) group.restOfPart.push_back(index);
        else if (p.shape() == Shape::anyMiddle) group.restOfPath.push_back(index);
        else if (p.endsWithStar() && !p.literalBeforeLastStar().empty()) file(group.inLastPart, p.literalBeforeLastStar(), index);
        else group.unanchored.push_back(index);
    }
    auto sortAnchors = [](Anchors& anchors) {
        std::vector<uint32_t> byKey(anchors.keys.size());
        std::iota(byKey.begin(), byKey.end(), 0u);
        std::stable_sort(byKey.begin(), byKey.end(), [&](uint32_t a, uint32_t b) { return anchors.keys[a] < anchors.keys[b]; });
        Anchors sorted;
        sorted.keys.reserve(byKey.size());
        sorted.owners.reserve(byKey.size());
        for (uint32_t i : byKey) {
            sorted.keys.push_back(std::move(anchors.keys[i]));
            sorted.owners.push_back(anchors.owners[i]);
        }
        anchors = std::move(sorted);
    };
    for (Group& group : groups_) {
        sortAnchors(group.atEnd);
        sortAnchors(group.inLastPart);
    }
}

void GlobSet::matchLeading(std::string_view path, const std::vector<size_t>& ends,
                           std::vector<std::pair<uint32_t, uint32_t>>& out, Work* work) const {
    if (ends.empty() || beginnings_.empty()) return;
    const size_t longest = ends.back();
    const size_t firstOut = out.size();
    Work counted;

    // The beginnings that are leading parts of the path, with their lengths. (A list of this thread's, kept
    // from one call to the next: nothing below calls back in.)
    thread_local std::vector<std::pair<size_t, size_t>> met; // (group, length)
    met.clear();
    for (size_t lo = 0, hi = beginnings_.size(), at = 0;;) {
        while (lo < hi && beginnings_[lo].size() == at) met.emplace_back(lo++, at);
        if (lo == hi || at == longest) break;
        const size_t before = at;
        if (!skipShared(beginnings_, lo, hi, at, longest, [&](size_t i) { return path[i]; }, counted.steps)) break;
        if (at != before) continue;
        narrow(beginnings_, lo, hi, at, static_cast<unsigned char>(path[at]));
        ++counted.steps;
        ++at;
    }
    if (met.empty()) {
        if (work) *work = counted;
        return;
    }

    // Whether [from, to) holds no "/"; where the last "/" before `to` is (-1 for none). Both stop at the
    // slash nearest their start, so each costs about one path part.
    auto noSlashIn = [&](size_t from, size_t to) {
        return from >= to || std::memchr(path.data() + from, '/', to - from) == nullptr;
    };
    auto lastSlashBefore = [&](size_t to) -> long {
        const void* slash = to ? ::memrchr(path.data(), '/', to) : nullptr;
        return slash ? static_cast<const char*>(slash) - path.data() : -1;
    };
    // Patterns of several stars: their answers for every part, from one pass over the path each.
    // (Few such patterns fit one path: a short list, of this thread's, whose room is kept from one call to
    // the next. An answer is read before the next one is added.)
    thread_local std::vector<std::pair<uint32_t, std::vector<char>>> throughout;
    size_t answered = 0;
    auto answers = [&](uint32_t p) -> const std::vector<char>& {
        for (size_t a = 0; a < answered; ++a)
            if (throughout[a].first == p) return throughout[a].second;
        if (answered == throughout.size()) throughout.emplace_back();
        auto& [pattern, covers] = throughout[answered++];
        pattern = p;
        patterns_[p].matchingEnds(path, ends, covers);
        return covers;
    };
    auto generalCovers = [&](uint32_t p, uint32_t position) { return answers(p)[position] != 0; };
    // Backward from `from` through the anchors, at most `room` bytes: calls found(pattern, anchor length)
    // for each anchor the path holds there.
    auto walkBack = [&](const Anchors& anchors, size_t from, size_t room, auto&& found) {
        for (size_t lo = 0, hi = anchors.keys.size(), back = 0;;) {
            for (; lo < hi && anchors.keys[lo].size() == back; ++lo) {
                ++counted.candidates;
                found(anchors.owners[lo], back);
            }
            if (lo == hi || back == room) break;
            const size_t before = back;
            if (!skipShared(anchors.keys, lo, hi, back, room, [&](size_t i) { return path[from - 1 - i]; },
                            counted.steps))
                break;
            if (back != before) continue;
            narrow(anchors.keys, lo, hi, back, static_cast<unsigned char>(path[from - 1 - back]));
            ++counted.steps;
            ++back;
        }
    };

    for (const auto& [g, length] : met) {
        const Group& group = groups_[g];
        const auto first = static_cast<uint32_t>(std::lower_bound(ends.begin(), ends.end(), length) - ends.begin());
        const auto count = static_cast<uint32_t>(ends.size());
        if (first == count) continue;
        counted.candidates += group.literals.size() + group.restOfPart.size() + group.restOfPath.size() +
                              group.unanchored.size();
        if (ends[first] == length)
            for (uint32_t p : group.literals) out.emplace_back(first, p);
        // The rest of one part: up to the first "/" after the beginning.
        for (uint32_t position = first; position < count && noSlashIn(length, ends[position]); ++position)
            for (uint32_t p : group.restOfPart) out.emplace_back(position, p);
        for (uint32_t position = first; position < count; ++position)
            for (uint32_t p : group.restOfPath) out.emplace_back(position, p);
        for (uint32_t p : group.unanchored) {
            const std::vector<char>& covers = answers(p);
            for (uint32_t position = first; position < count; ++position)
                if (covers[position]) out.emplace_back(position, p);
        }
        if (group.atEnd.keys.empty() && group.inLastPart.keys.empty()) continue;
        for (uint32_t position = first; position < count; ++position) {
            const size_t end = ends[position];
            auto add = [&](uint32_t p) { out.emplace_back(position, p); };
            walkBack(group.atEnd, end, end - length, [&](uint32_t p, size_t anchor) {
                const GlobPattern& pattern = patterns_[p];
                if (pattern.shape() == GlobPattern::Shape::anyMiddle ||
                    (pattern.shape() == GlobPattern::Shape::segmentMiddle ? noSlashIn(length, end - anchor)
                                                                          : generalCovers(p, position)))
                    add(p);
            });
            // The literal piece before a last "*" ends somewhere in the part's last component.
            if (!group.inLastPart.keys.empty()) {
                const size_t lastPart = std::max(static_cast<size_t>(lastSlashBefore(end) + 1), length);
                for (size_t to = lastPart; to <= end; ++to)
                    walkBack(group.inLastPart, to, to - length, [&](uint32_t p, size_t) {
                        if (generalCovers(p, position)) add(p);
                    });
            }
        }
    }
    std::sort(out.begin() + static_cast<std::ptrdiff_t>(firstOut), out.end());
    out.erase(std::unique(out.begin() + static_cast<std::ptrdiff_t>(firstOut), out.end()), out.end());
    if (work) *work = counted;
}

#include "util/AsciiText.h"
#include "util/GlobSet.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// The leading parts of a path the classifier asks about: the path and each folder above it.
std::vector<size_t> levelEnds(std::string_view path) {
    std::vector<size_t> ends;
    for (size_t i = 1; i < path.size(); ++i)
        if (path[i] == '/') ends.push_back(i);
    if (!path.empty() && path[0] == '/') ends.insert(ends.begin(), 1);
    ends.push_back(path.size());
    ends.erase(std::unique(ends.begin(), ends.end()), ends.end());
    return ends;
}

// The straightforward way: every pattern against every leading part, in order.
std::vector<std::pair<uint32_t, uint32_t>> oneByOne(const std::vector<std::string>& patterns, std::string_view path,
                                                    const std::vector<size_t>& ends) {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (uint32_t e = 0; e < ends.size(); ++e)
        for (uint32_t p = 0; p < patterns.size(); ++p)
            if (GlobPattern(patterns[p]).matches(path.substr(0, ends[e]))) out.emplace_back(e, p);
    return out;
}

std::vector<std::pair<uint32_t, uint32_t>> allAtOnce(const GlobSet& set, std::string_view path,
                                                     const std::vector<size_t>& ends) {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    set.matchLeading(AsciiText::lowered(path), ends, out);
    return out;
}

} // namespace

TEST(GlobSet, AnswersAsEachPatternOnItsOwn) {
    const std::vector<std::string> patterns{
        "/h/Library/Caches/*",
        "/h/Library/Caches/**/Cookies",
        "/h/Library/Caches/**/Cookies", // the same pattern twice: both answer
        "/h/Library/Caches",
        "/H/LIBRARY/caches/x",
        "**/*.app/**",
        "**/*.APP",
        "/h/Pictures/**",
        "/h/Pictures",
        "/h/*/Pictures",
        "/h/*",
        "/h/**",
        "/h/*/*",
        "/h/**a**b",
        "/h/*a*b",
        "**a*b",
        "*a*b",
        "**",
        "*",
        "***",
        "/",
        "",
        "/h/a*a",   // its literal ends overlap in "/h/a": a match needs both
        "/h/a**a",
        "/h/ab*ba", // needs at least "/h/abba"
        "/h/x/*/c/*/e",
        "/h/x/**/e/**",
        "/h/[a]+(b)?.{1}",
        "/h/é*/Ü", // bytes above ASCII match as they stand
    };
    const std::vector<std::string> paths{
        "/h/Library/Caches/x",
        "/h/library/CACHES/x/y",
        "/h/Library/Caches/",
        "/h/Library/Caches/a/b/c/Cookies",
        "/h/Library/Caches/Cookies/x",
        "/Applications/Foo.app/Contents/x",
        "/A/FOO.APP/c",
        "/a/b.app.old/c",
        "/h/Pictures/a/b",
        "/h/x/Pictures",
        "/h/ab",
        "/h/a/ab",
        "/h/xa/ab",
        "/h/a",
        "/h/aa",
        "/h/aba",
        "/h/abba",
        "/h/abxba/x",
        "/h/x/b/c/d/e",
        "/h/x/b/x/c/d/e/f/e/g",
        "/h/[A]+(B)?.{1}",
        "/h/é1/Ü",
        "/h/é1/ü",
        "/",
        "",
        "a/ab",
        "relative/h/x",
    };
    const GlobSet set(patterns);
    for (const auto& path : paths) {
        const auto ends = levelEnds(path);
        EXPECT_EQ(allAtOnce(set, path, ends), oneByOne(patterns, path, ends)) << path;
        // Any subset of the leading parts gives the same answers for those.
        for (size_t e = 0; e < ends.size(); ++e) {
            const std::vector<size_t> one{ends[e]};
            EXPECT_EQ(allAtOnce(set, path, one), oneByOne(patterns, path, one)) << path << " up to " << ends[e];
        }
    }
}

TEST(GlobSet, AnswersAsEachPatternOnItsOwnForMadeUpPatterns) {
    // Short patterns and paths over a small alphabet, so that stars, slashes and letter case meet often.
    std::mt19937 random(46);
    auto pick = [&](std::string_view from, size_t length) {
        std::string out;
        for (size_t i = 0; i < length; ++i) out += from[random() % from.size()];
        return out;
    };
    struct Alphabet {
        const char* pattern;
        size_t patternLength;
        const char* path;
        size_t pathLength;
    };
    for (const Alphabet& alphabet : {Alphabet{"aAb/**", 7, "aAbB/", 9}, Alphabet{"ab/*", 12, "ab/", 14}}) {
        std::vector<std::string> patterns;
        for (int i = 0; i < 300; ++i) patterns.push_back("/" + pick(alphabet.pattern, 1 + random() % alphabet.patternLength));
        const GlobSet set(patterns);
        for (int i = 0; i < 300; ++i) {
            const std::string path = "/" + pick(alphabet.path, 1 + random() % alphabet.pathLength);
            const auto ends = levelEnds(path);
            ASSERT_EQ(allAtOnce(set, path, ends), oneByOne(patterns, path, ends)) << path;
        }
    }
}

TEST(GlobSet, LooksAtTheRulesThatFitNotAtAllOfThem) {
    // A user's hundred thousand rules, each for its own folder and its own kind of file: a path is looked
    // at for the few whose literal beginning and end fit, however many there are.
    auto rules = [](int count) {
        std::vector<std::string> out;
        for (int i = 0; i < count; ++i) {
            const std::string n = std::to_string(i);
            out.push_back("/home/me/Projects/p" + n + "/**/*.log" + n);
            out.push_back("/home/me/Projects/p" + n + "/build/*");
            out.push_back("/**/cache" + n);
            out.push_back("/home/me/Projects/p" + n + "/keep");
        }
        return out;
    };
    std::string deep = "/home/me/Projects/p7";
    for (int level = 0; level < 200; ++level) deep += "/d";
    deep += "/x.log7";
    const auto ends = levelEnds(deep);

    const GlobSet few(rules(10)), many(rules(25'000));
    GlobSet::Work fewWork, manyWork;
    std::vector<std::pair<uint32_t, uint32_t>> fewFound, manyFound;
    few.matchLeading(AsciiText::lowered(deep), ends, fewFound, &fewWork);
    many.matchLeading(AsciiText::lowered(deep), ends, manyFound, &manyWork);

    // The same patterns answer (those of rule 7) at the deepest part.
    ASSERT_EQ(fewFound, manyFound);
    ASSERT_FALSE(manyFound.empty());
    EXPECT_EQ(manyFound.back(), (std::pair<uint32_t, uint32_t>{static_cast<uint32_t>(ends.size() - 1), 28}));
    // What was looked at follows the path's depth: a few steps per level, whatever the rule count; the
    // binary searches through the sorted tables grow only with its logarithm.
    EXPECT_LE(manyWork.candidates, 3 * ends.size());
    EXPECT_LE(manyWork.steps, 4 * (deep.size() + ends.size()));
    EXPECT_LE(manyWork.candidates, fewWork.candidates + 2);
}

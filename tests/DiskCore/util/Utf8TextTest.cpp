#include "util/Utf8Text.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace Utf8TextTest {

TEST(Utf8Text, ValidatesRepairsAndCutsByCharacters) {
    EXPECT_TRUE(Utf8Text::isValid(""));
    EXPECT_TRUE(Utf8Text::isValid("caf\xC3\xA9 \xF0\x9F\x98\x80"));
    EXPECT_FALSE(Utf8Text::isValid("bad\xFFname"));
    EXPECT_FALSE(Utf8Text::isValid("\xC0\xAF"));          // overlong "/"
    EXPECT_FALSE(Utf8Text::isValid("\xED\xA0\x80"));      // surrogate
    EXPECT_FALSE(Utf8Text::isValid("cut\xE2\x82"));       // sequence cut short
    EXPECT_EQ(Utf8Text::repaired("a\xFF" "b\xE2\x82"), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(Utf8Text::lastCharacters("abc\xC3\xA9", 2), "c\xC3\xA9");
    EXPECT_EQ(Utf8Text::lastCharacters("abc", 300), "abc");
    EXPECT_EQ(Utf8Text::lastCharacters("abc", 0), "");
}

// ASCII is passed over in words of eight bytes: a bad or a good sequence is found wherever it starts,
// whatever the ASCII around it.
TEST(Utf8Text, FindsEachSequenceAtAnyOffsetInLongAscii) {
    const std::vector<std::pair<std::string, bool>> sequences{
        {"\xFF", false}, {"\xC0\xAF", false}, {"\xED\xA0\x80", false}, {"\xE2\x82", false}, {"\x80", false},
        {"\xC3\xA9", true}, {"\xF0\x9F\x98\x80", true}, {"\xE6\x9D\xB1", true}};
    for (size_t before = 0; before < 20; ++before)
        for (size_t after : {size_t{0}, size_t{1}, size_t{7}, size_t{9}})
            for (const auto& [sequence, valid] : sequences) {
                const std::string text = std::string(before, 'a') + sequence + std::string(after, 'z');
                EXPECT_EQ(Utf8Text::isValid(text), valid) << before << " " << after << " " << sequence;
            }
    // A sequence cut short by the end of a long text.
    EXPECT_FALSE(Utf8Text::isValid(std::string(16, 'a') + "\xF0\x9F\x98"));
}

}  // namespace Utf8TextTest

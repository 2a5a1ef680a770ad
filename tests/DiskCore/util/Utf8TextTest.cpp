#include "util/Utf8Text.h"

#include <gtest/gtest.h>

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

}  // namespace Utf8TextTest

#include "util/JsonText.h"

#include <gtest/gtest.h>

#include <vector>

namespace JsonTextTest {

TEST(JsonText, EscapesWhatJsonNeedsAndTheSlashOnRequest) {
    struct Case {
        std::string text;
        bool escapeSlash;
        std::string written;
    };
    const std::vector<Case> cases{
        {"plain", false, R"("plain")"},
        {"", false, R"("")"},
        {"a/b", false, R"("a/b")"},
        {"a/b", true, R"("a\/b")"},
        {"\"q\" \\", false, R"("\"q\" \\")"},
        {"\b\f\n\r\t", true, R"("\b\f\n\r\t")"},
        {std::string("\x01\x1f\0", 3), false, R"("\u0001\u001f\u0000")"},
        {"\x7f", false, "\"\x7f\""},
        {"Música 東京 😀", true, "\"Música 東京 😀\""},
    };
    for (const Case& c : cases) {
        std::string out = "[";
        EXPECT_TRUE(JsonText::appendString(out, c.text, c.escapeSlash));
        EXPECT_EQ(out, "[" + c.written) << c.text;
    }
}

TEST(JsonText, RefusesTextThatIsNotUtf8AndAppendsNothing) {
    for (const char* bad : {"caf\xe9", "\xed\xa0\x80" /* a lone surrogate */, "\xc0\xaf" /* an overlong slash */,
                            "\xf4\x90\x80\x80" /* beyond U+10FFFF */}) {
        std::string out = "kept";
        EXPECT_FALSE(JsonText::appendString(out, bad, true));
        EXPECT_EQ(out, "kept");
    }
}

}  // namespace JsonTextTest

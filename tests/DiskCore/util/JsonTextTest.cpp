/*
 * Checks how text is appended to a JSON document as a quoted string: which bytes are escaped, that
 * the slash is escaped only on request, and that malformed UTF-8 is refused. The tests go from
 * single texts, through one escape at each position of a longer text, to refused input. The output
 * string already holds something in the first and last of them, because the function appends to
 * it.
 */
#include "util/JsonText.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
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
        // The bracket stands for a document already begun; it must still be in front of the quoted
        // text afterwards.
        std::string out = "[";
        EXPECT_TRUE(JsonText::appendString(out, c.text, c.escapeSlash));
        EXPECT_EQ(out, "[" + c.written) << c.text;
    }
}

// Text with no escape is copied in runs: an escape is written wherever it stands in a longer text, and
// what is around it stays whole.
TEST(JsonText, EscapesAtEveryPlaceOfALongText) {
    const std::vector<std::pair<std::string, std::string>> escapes{
        {"\"", "\\\""}, {"\\", "\\\\"}, {"\n", "\\n"}, {"\x01", "\\u0001"}, {"/", "\\/"}, {"\xC3\xA9", "\xC3\xA9"}};
    const std::string text = "/home/someone/a folder/file.bin";
    // The upper bound is included, so the escape is also tried after the last character.
    for (size_t at = 0; at <= text.size(); ++at)
        for (const auto& [raw, escaped] : escapes) {
            std::string out;
            ASSERT_TRUE(JsonText::appendString(out, text.substr(0, at) + raw + text.substr(at), true));
            // The path around the escape has slashes of its own, and they are escaped too because
            // the call asks for it; the expected text must follow.
            auto slashed = [](const std::string& part) {
                std::string s;
                for (char c : part) s += c == '/' ? std::string("\\/") : std::string(1, c);
                return s;
            };
            EXPECT_EQ(out, "\"" + slashed(text.substr(0, at)) + escaped + slashed(text.substr(at)) + "\"") << at << raw;
        }
}

TEST(JsonText, RefusesTextThatIsNotUtf8AndAppendsNothing) {
    for (const char* bad : {"caf\xe9", "\xed\xa0\x80" /* a lone surrogate */, "\xc0\xaf" /* an overlong slash */,
                            "\xf4\x90\x80\x80" /* beyond U+10FFFF */}) {
        // A refusal must leave no opening quote or valid beginning behind: "caf" comes before the
        // bad byte, yet only "kept" may remain.
        std::string out = "kept";
        EXPECT_FALSE(JsonText::appendString(out, bad, true));
        EXPECT_EQ(out, "kept");
    }
}

}  // namespace JsonTextTest

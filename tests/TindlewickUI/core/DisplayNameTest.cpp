#include "core/DisplayName.h"

#include <gtest/gtest.h>

#include <string>

namespace DisplayNameTest {

// Names from the disk are shown as what they are: characters that would break a line or reorder the text
// are shown, not obeyed; everything else reads exactly as its bytes say.
TEST(DisplayName, ShowsControlAndBidirectionalCharactersInsteadOfObeyingThem) {
    struct Case {
        std::string bytes;
        QString shown;
    };
    const std::vector<Case> cases = {
        {"report.pdf", "report.pdf"},
        {"caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x93\x81", QString::fromUtf8("café 日本 📁")},
        {"\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d.txt", QString::fromUtf8("שלום.txt")}, // right-to-left letters stay letters
        {"g\xe2\x80\xaegnp.exe", "g<U+202E>gnp.exe"},                            // right-to-left override
        {"a\xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac\xe2\x80\xadz", "a<U+202A><U+202B><U+202C><U+202D>z"},
        {"a\xe2\x81\xa6\xe2\x81\xa7\xe2\x81\xa8\xe2\x81\xa9z", "a<U+2066><U+2067><U+2068><U+2069>z"}, // isolates
        {"a\xe2\x80\x8e\xe2\x80\x8f\xd8\x9cz", "a<U+200E><U+200F><U+061C>z"},
        // In characters every font has: a line feed, a tab and a return as their escapes, the rest by code.
        {"two\nlines", "two\\nlines"},
        {"tab\there\r", "tab\\there\\r"},
        {std::string("nul\0!", 5), "nul<U+0000>!"},
        {"bell\a\x1b", "bell<U+0007><U+001B>"},
        {"del\x7f", "del<U+007F>"},
        {"c1\xc2\x85\xc2\x9b", "c1<U+0085><U+009B>"},
        {"sep\xe2\x80\xa8\xe2\x80\xa9", "sep<U+2028><U+2029>"},
        {"bad\xff\xfe", QString::fromUtf8("bad\xef\xbf\xbd\xef\xbf\xbd")}, // invalid bytes replaced
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(displayName(c.bytes), c.shown);
    }
}

}  // namespace DisplayNameTest

/*
 * Checks that an argument written as an Exec value reads back unchanged, and that unwritable or
 * malformed values give no result. The written text is compared exactly and then parsed inside a
 * minimal entry, so writer and reader cannot drift together unnoticed. Key lookup is tested apart
 * from that, on one entry with misleading lines around its group.
 */
#include "Model/DesktopEntry.h"

#include <gtest/gtest.h>

namespace DesktopEntryTest {

TEST(DesktopEntry, ExecLinesQuoteEscapeAndRoundTrip) {
    struct Case {
        std::string argument;
        std::string written; // as it stands in the file
    };
    // Two layers of escaping add up: quoting turns one backslash into two, and the file's string
    // escaping doubles those to four. A quote, dollar or backtick thus gets two backslashes, while
    // a percent sign is doubled instead.
    const std::vector<Case> cases = {
        {"/usr/bin/tindlewick-sweep", R"("/usr/bin/tindlewick-sweep")"},
        {"/opt/my apps/sweep", R"("/opt/my apps/sweep")"},
        {R"(/opt/say "hi"/sweep)", R"("/opt/say \\"hi\\"/sweep")"},
        {"/opt/$HOME/sweep", R"("/opt/\\$HOME/sweep")"},
        {R"(/opt/back\slash)", R"("/opt/back\\\\slash")"},
        {"/opt/100%/sweep", R"("/opt/100%%/sweep")"},
        {"/opt/`id`/sweep", R"("/opt/\\`id\\`/sweep")"},
        {"/opt/caf\u00e9/sweep", "\"/opt/caf\u00e9/sweep\""},
    };
    for (const Case& c : cases) {
        const auto line = DesktopEntry::execLine({c.argument});
        ASSERT_TRUE(line) << c.argument;
        EXPECT_EQ(*line, c.written);
        const DesktopEntry entry = DesktopEntry::parse("[Desktop Entry]\nExec=" + *line + "\n");
        EXPECT_EQ(entry.execArguments(), std::vector<std::string>{c.argument}) << *line;
    }
    // The explicit length 8 keeps the NUL and the b after it; without it the string would end as
    // the valid "/opt/a". The byte 0xff never occurs in UTF-8.
    for (const std::string& bad : std::vector<std::string>{"/opt/a\nb", "/opt/a\tb", "/opt/a\rb",
                                                          std::string("/opt/a\0b", 8), "/opt/\xff"})
        EXPECT_FALSE(DesktopEntry::execLine({bad})) << bad;

    // The field code is appended bare, its percent sign not doubled as one inside an argument
    // would be.
    EXPECT_EQ(DesktopEntry::execLine({"/bin/t w"}, "%u"), R"("/bin/t w" %u)");
    EXPECT_EQ(DesktopEntry::splitExec(R"(prog "a b" %u c%%d)"),
              (std::vector<std::string>{"prog", "a b", "%u", "c%d"}));
    // An unclosed quote, or a backslash before a character that needs none, fails the whole line
    // rather than giving a partial list.
    EXPECT_FALSE(DesktopEntry::splitExec(R"("open)"));
    EXPECT_FALSE(DesktopEntry::splitExec(R"("bad \q")"));
}

TEST(DesktopEntry, ReadsOnlyTheDesktopEntryGroup) {
    // The first Name inside the group wins, over both the one before the header and the later
    // duplicate; the line without an equals sign is passed over.
    const DesktopEntry entry = DesktopEntry::parse("# comment\n"
                                                   "Name=outside\n"
                                                   "[Desktop Entry]\n"
                                                   "Name = Sweep\\sHelper\n"
                                                   "Hidden=true\n"
                                                   "Name=second\n"
                                                   "no equals sign\n"
                                                   "[Desktop Action x]\n"
                                                   "Exec=other\n");
    EXPECT_EQ(entry.value("Name"), "Sweep Helper");
    EXPECT_TRUE(entry.hidden());
    EXPECT_FALSE(entry.value("Exec"));
    // The value decides, not the key's presence.
    EXPECT_FALSE(DesktopEntry::parse("[Desktop Entry]\nHidden=false\n").hidden());
}

}  // namespace DesktopEntryTest

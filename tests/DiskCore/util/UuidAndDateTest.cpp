/*
 * Checks that random identifiers do not repeat, across a fork and across threads, and that
 * identifiers and UTC dates survive being written and read back. The fork test passes the child's
 * identifier to the parent through a pipe. The date test covers the strict form, which accepts
 * exactly what the formatter writes.
 */
#include "util/UtcDate.h"
#include "util/Uuid.h"

#include <gtest/gtest.h>
#include <set>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace UuidAndDateTest {

// A forked child (a helper started by the program) never makes the identifiers its parent makes next.
TEST(Uuid, AForkedChildDrawsItsOwn) {
    Uuid::random(); // random bytes are at hand in this process
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    // The child starts with a copy of this process's memory, including any random bytes drawn but
    // not yet used; handing those out in both processes would give the same identifier twice.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child reports through the pipe and its exit status, and leaves with _exit so that it
    // runs neither the remaining tests nor the parent's exit handlers.
    if (child == 0) {
        const std::string text = Uuid::random().toString();
        const bool ok = ::write(pipeFds[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
        ::_exit(ok ? 0 : 1);
    }
    ::close(pipeFds[1]);
    const std::string mine = Uuid::random().toString();
    std::string childs(36, '\0');
    // The parent has closed its own writing end, so if the child dies early this read returns 0
    // instead of waiting for ever.
    EXPECT_EQ(::read(pipeFds[0], childs.data(), childs.size()), 36);
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_NE(childs, mine);
}

TEST(Uuid, RandomIsVersion4UpperCaseAndRoundTrips) {
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        Uuid u = Uuid::random();
        std::string s = u.toString();
        ASSERT_EQ(s.size(), 36u);
        EXPECT_EQ(s[14], '4');
        EXPECT_NE(s.find_first_of("89AB", 19), std::string::npos);
        for (char c : s) EXPECT_FALSE(c >= 'a' && c <= 'z') << s;
        EXPECT_EQ(Uuid::parse(s), u);
        seen.insert(s);
    }
    EXPECT_EQ(seen.size(), 100u);
    // Many more than one draw of random bytes holds, from two threads: none repeats.
    std::vector<std::string> other;
    // The thread fills its own vector, and the set is touched by the main thread alone; the two
    // are merged after the join, so no lock is needed.
    std::thread t([&] {
        for (int i = 0; i < 5000; ++i) other.push_back(Uuid::random().toString());
    });
    for (int i = 0; i < 5000; ++i) seen.insert(Uuid::random().toString());
    t.join();
    seen.insert(other.begin(), other.end());
    // The 100 from the loop above and 5000 from each thread; one repeat would make the set
    // smaller.
    EXPECT_EQ(seen.size(), 10100u);
    // Lower case is accepted when reading, but writing gives upper case, so the text may change
    // although the identifier is the same.
    EXPECT_EQ(Uuid::parse("e621e1f8-c36c-495a-93fc-0c247a3e6e5f")->toString(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    for (const char* bad : {"", "E621E1F8C36C495A93FC0C247A3E6E5F", "E621E1F8-C36C-495A-93FC-0C247A3E6E5G",
                            "E621E1F8-C36C-495A-93FC-0C247A3E6E5F0", "{E621E1F8-C36C-495A-93FC-0C247A3E6E5}"})
        EXPECT_FALSE(Uuid::parse(bad)) << bad;
}

TEST(UtcDate, FormatsAndParsesStrictly) {
    struct Case { double t; const char* text; };
    for (auto c : {Case{0, "1970-01-01T00:00:00Z"}, Case{951782400, "2000-02-29T00:00:00Z"},
                   Case{1798761599, "2026-12-31T23:59:59Z"}, Case{-1, "1969-12-31T23:59:59Z"}}) {
        EXPECT_EQ(UtcDate::format(c.t), c.text);
        EXPECT_EQ(UtcDate::parse(c.text), c.t);
    }
    // The fraction is dropped, not rounded: 1.9 is still second 1.
    EXPECT_EQ(UtcDate::format(1.9), "1970-01-01T00:00:01Z");
    // 2026 is no leap year, and hour 24 is out of range. A fraction or a numeric offset is refused
    // even where it names a valid moment.
    for (const char* bad : {"2026-02-29T00:00:00Z", "2026-13-01T00:00:00Z", "2026-01-01T24:00:00Z",
                            "2026-01-01T00:00:00.5Z", "2026-01-01T00:00:00+00:00", "2026-01-01 00:00:00Z", ""})
        EXPECT_FALSE(UtcDate::parse(bad)) << bad;
}

}  // namespace UuidAndDateTest

/*
 * Runs small shell scripts through RuleCommandRunner::run and compares the exit status and
 * captured text with fixed expectations. The first test builds its own folders in a temporary
 * directory and passes them as the search list; the second passes none, so the built-in list
 * applies while PATH points nowhere.
 */
#include "cleanup/RuleCommandRunner.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <fstream>
#include <sys/stat.h>

namespace RuleCommandRunnerTest {

// Needs the write first, since an ofstream creates no folders. The stream is a temporary that
// closes at the end of its statement, so the full text is in the file before it is run.
std::string script(const TempDir& t, const std::string& relative, const std::string& body) {
    std::string path = t.write(relative, 0);
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    ::chmod(path.c_str(), 0755);
    return path;
}

TEST(RuleCommandRunner, AnswersEveryCaseOfTheTable) {
    TempDir t;
    script(t, "first/tool", "echo first; exit 0");
    script(t, "second/tool", "echo second; exit 0");
    script(t, "second/fail", "printf 'to out\\n'; printf 'to err\\n' >&2; exit 3");
    script(t, "second/quiet", "exit 3");
    script(t, "second/errors", "echo only-error >&2");
    // Far more than a pipe holds: the output has to be read while the child still writes, or the
    // child would block and never reach its exit 4.
    script(t, "second/big", "head -c 3000000 /dev/zero | tr '\\0' a; exit 4");
    script(t, "second/stdin", "cat; echo read-done");
    script(t, "second/args", "printf '%s|' \"$@\"");
    script(t, "second/signal", "printf partial; kill -KILL $$");
    // Octal 377 is the byte 0xFF, which UTF-8 never contains; the table expects U+FFFD (EF BF BD)
    // in its place.
    script(t, "second/bytes", "printf 'ok\\377end'");
    t.write("second/plain", 3);  // not executable
    const std::vector<std::string> folders{t / "missing", t / "first", t / "second"};

    struct Case {
        std::vector<std::string> argv;
        int32_t status;
        std::string output;
    };
    // A bare name the search cannot resolve gives 127; an absolute path that cannot be run gives
    // 126.
    const std::vector<Case> cases{
        {{}, 1, "empty command"},
        {{"no-such-tool"}, 127, "no-such-tool not found"},
        {{"plain"}, 127, "plain not found"},
        {{"second/tool"}, 127, "second/tool not found"},  // relative paths are never searched
        {{"tool"}, 0, "first\n"},                         // the earlier folder wins
        {{"fail"}, 3, "to out\nto err\n"},                // both streams, in the order written
        {{"quiet"}, 3, ""},
        {{"errors"}, 0, "only-error\n"},
        {{"stdin"}, 0, "read-done\n"},                    // standard input is empty, not the terminal
        {{"args", "a b", "", "c"}, 0, "a b||c|"},         // arguments passed as they are, never to a shell
        {{"bytes"}, 0, "ok\xEF\xBF\xBD" "end"},
        {{t / "missing/tool"}, 126, t / "missing/tool" + ": No such file or directory"},
        {{t / "second/plain"}, 126, t / "second/plain" + ": not an executable file"},
        {{t / "second"}, 126, t / "second" + ": not an executable file"},
        {{t / "second/tool"}, 0, "second\n"},
    };
    for (const auto& c : cases) {
        std::string label = c.argv.empty() ? "(empty)" : c.argv[0];
        CommandResult r = RuleCommandRunner::run(c.argv, folders);
        EXPECT_EQ(r.status, c.status) << label;
        EXPECT_EQ(r.output, c.output) << label;
    }

    CommandResult big = RuleCommandRunner::run({"big"}, folders);
    EXPECT_EQ(big.status, 4);
    EXPECT_EQ(big.output.size(), 3000000u);

    CommandResult killed = RuleCommandRunner::run({"signal"}, folders);
    EXPECT_EQ(killed.status, 128 + 9);  // a signal is never a success
    // Searching backwards from position 0 can match only there, so this tests a prefix.
    EXPECT_EQ(killed.output.rfind("partial\nterminated by signal 9", 0), 0u) << killed.output;
}

TEST(RuleCommandRunner, SearchesOnlyTheFixedFolders) {
    EXPECT_EQ(RuleCommandRunner::searchFolders(),
              (std::vector<std::string>{"/usr/local/bin", "/usr/bin", "/bin", "/usr/sbin", "/sbin", "/snap/bin",
                                        "/home/linuxbrew/.linuxbrew/bin"}));
    const char* old = std::getenv("PATH");
    // Copied because setenv may invalidate the pointer getenv returned.
    const std::string saved = old ? old : "";
    ::setenv("PATH", "/nonexistent", 1);
    CommandResult r = RuleCommandRunner::run({"true"});
    ::setenv("PATH", saved.c_str(), 1);
    EXPECT_EQ(r.status, 0);  // found in the fixed folders, whatever $PATH says
}

}  // namespace RuleCommandRunnerTest

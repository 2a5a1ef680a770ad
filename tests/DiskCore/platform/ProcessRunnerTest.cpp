/*
 * Checks the lookup of a program in given folders, then what real child processes report: output,
 * exit status, signal, time limit and failed start.
 */
#include "platform/ProcessRunner.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <csignal>
#include <sys/stat.h>

namespace ProcessRunnerTest {

TEST(ProcessRunner, FindsOnlyExecutableRegularFilesInTheNamedFolders) {
    TempDir t;
    t.write("a/tool", 1);
    t.write("b/tool", 1);
    ::chmod((t / "b/tool").c_str(), 0755);
    t.mkdir("c/dir");
    // Only b/tool was given execute permission, so a/tool is passed over though its folder comes
    // first.
    EXPECT_EQ(ProcessRunner::find("tool", {t / "a", t / "b"}), t / "b/tool");
    EXPECT_EQ(ProcessRunner::find("dir", {t / "c"}), std::nullopt);
    // With no folders named, even sh is not found: PATH is no fallback.
    EXPECT_EQ(ProcessRunner::find("sh", {}), std::nullopt);
    EXPECT_EQ(ProcessRunner::find("", {"/bin"}), std::nullopt);
    EXPECT_EQ(ProcessRunner::find("relative/tool", {t.path()}), std::nullopt);
}

TEST(ProcessRunner, CapturesOutputsStatusSignalAndTimeout) {
    auto r = ProcessRunner::run({"/bin/sh", "-c", "printf out; printf err >&2; exit 3"});
    EXPECT_TRUE(r.started);
    EXPECT_EQ(r.output, "out");
    EXPECT_EQ(r.errorOutput, "err");
    EXPECT_EQ(r.exitStatus, 3);
    EXPECT_FALSE(r.signaled);

    // Both amounts exceed a pipe's default 64 KiB, so the two must be drained together: reading
    // output to its end first would leave the child blocked writing its errors.
    auto big = ProcessRunner::run({"/bin/sh", "-c", "head -c 3000000 /dev/zero; head -c 200000 /dev/zero >&2"});
    EXPECT_EQ(big.output.size(), 3000000u);
    EXPECT_EQ(big.errorOutput.size(), 200000u);

    auto in = ProcessRunner::run({"/bin/sh", "-c", "cat; echo done"}, 5.0);
    EXPECT_EQ(in.output, "done\n");  // standard input is /dev/null, never the caller's terminal

    auto killed = ProcessRunner::run({"/bin/sh", "-c", "kill -TERM $$"});
    EXPECT_TRUE(killed.signaled);
    EXPECT_EQ(killed.signal, SIGTERM);

    // A child that outlasts its 0.2 seconds is ended by a signal, so both flags are set.
    auto slow = ProcessRunner::run({"/bin/sleep", "10"}, 0.2);
    EXPECT_TRUE(slow.timedOut);
    EXPECT_TRUE(slow.signaled);

    auto missing = ProcessRunner::run({"/nonexistent/program"});
    EXPECT_FALSE(missing.started);
    EXPECT_FALSE(missing.error.empty());
}

}  // namespace ProcessRunnerTest

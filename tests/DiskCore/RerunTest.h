#pragma once
// Runs the current test once more in a child process of the test program, where the parent can't do what
// the test needs: in a mount namespace of its own (mounts made there vanish with it and never reach the
// host), or as a user other than root (so permissions hold). The child finds the marker in its
// environment and does the work; the parent passes when the child passes, and skips with a clear message
// where the child can't be started.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

namespace RerunTest {

inline constexpr const char* kMountMarker = "TINDLEWICK_TEST_OWN_MOUNT_NAMESPACE";
inline constexpr const char* kUserMarker = "TINDLEWICK_TEST_OTHER_USER";
// The exit status of a child that could not start the program.
inline constexpr int kCouldNotStart = 125;
// The user the child runs as when the tests run as root ("nobody" on most systems).
inline constexpr uid_t kOtherUser = 65534;

inline bool inChild(const char* marker) { return std::getenv(marker) != nullptr; }

inline std::string ownProgram() {
    char buf[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

inline std::string currentTestFilter() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
}

// Runs `argv` with `marker` set (as `uid` when given), its output shown or dropped; the exit status, or
// kCouldNotStart.
inline int run(const std::vector<std::string>& argv, const char* marker, bool quiet, int uid = -1) {
    const pid_t pid = ::fork();
    if (pid < 0) return kCouldNotStart;
    if (pid == 0) {
        if (quiet) {
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(null, 2);
        }
        if (marker) ::setenv(marker, "1", 1);
        // The one test runs whole, and leaves the parent's report file alone.
        for (const char* name : {"GTEST_OUTPUT", "GTEST_SHARD_INDEX", "GTEST_TOTAL_SHARDS", "GTEST_SHARD_STATUS_FILE"})
            ::unsetenv(name);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        if (uid >= 0) {
            // The program is opened before the switch: the other user may not reach the folder it is in.
            const int program = ::open(args[0], O_RDONLY | O_CLOEXEC);
            ::unsetenv("TMPDIR");
            if (program < 0 || ::chdir("/") != 0 || ::setgroups(0, nullptr) != 0 ||
                ::setgid(static_cast<gid_t>(uid)) != 0 || ::setuid(static_cast<uid_t>(uid)) != 0)
                ::_exit(kCouldNotStart);
            ::fexecve(program, args.data(), environ);
            ::_exit(kCouldNotStart);
        }
        ::execvp(args[0], args.data());
        ::_exit(kCouldNotStart);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

inline std::vector<std::string> unshareCommand() {
    // Root may make a mount namespace; another user needs a user namespace around it.
    if (::geteuid() == 0) return {"unshare", "--mount", "--propagation", "private"};
    return {"unshare", "--map-root-user", "--mount", "--propagation", "private"};
}

} // namespace RerunTest

// At the start of a test that mounts: outside its own mount namespace, runs the test again inside one and
// ends here. Mounts are never made in the host's namespace.
#define RUN_IN_OWN_MOUNT_NAMESPACE()                                                                          \
    do {                                                                                                      \
        if (!RerunTest::inChild(RerunTest::kMountMarker)) {                                                   \
            auto probe = RerunTest::unshareCommand();                                                         \
            probe.push_back("true");                                                                          \
            if (RerunTest::run(probe, nullptr, true) != 0)                                                    \
                GTEST_SKIP() << "unshare is not permitted here, and this test mounts only in a mount "        \
                                "namespace of its own";                                                       \
            auto argv = RerunTest::unshareCommand();                                                          \
            argv.push_back(RerunTest::ownProgram());                                                          \
            argv.push_back(RerunTest::currentTestFilter());                                                   \
            EXPECT_EQ(RerunTest::run(argv, RerunTest::kMountMarker, false), 0)                                \
                << "the run in its own mount namespace failed (its output is above)";                         \
            return;                                                                                           \
        }                                                                                                     \
    } while (false)

// At the start of a test about permissions: when the tests run as root (whom permissions do not stop), runs
// the test again as another user and ends here.
#define RUN_AS_A_USER_PERMISSIONS_STOP()                                                                      \
    do {                                                                                                      \
        if (::geteuid() == 0 && !RerunTest::inChild(RerunTest::kUserMarker)) {                                \
            const int status = RerunTest::run({RerunTest::ownProgram(), RerunTest::currentTestFilter()},      \
                                              RerunTest::kUserMarker, false,                                  \
                                              static_cast<int>(RerunTest::kOtherUser));                       \
            if (status == RerunTest::kCouldNotStart)                                                          \
                GTEST_SKIP() << "the test program can't be run as uid " << RerunTest::kOtherUser              \
                             << " here, and root is not stopped by permissions";                              \
            EXPECT_EQ(status, 0) << "the run as uid " << RerunTest::kOtherUser << " failed (its output is above)"; \
            return;                                                                                           \
        }                                                                                                     \
    } while (false)

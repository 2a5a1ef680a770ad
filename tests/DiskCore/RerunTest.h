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

// The program `name` as the shell would find it on PATH; `name` itself when it has a slash.
inline std::string onPath(const std::string& name) {
    if (name.find('/') != std::string::npos) return name;
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/bin:/bin";
    size_t from = 0;
    while (from <= folders.size()) {
        size_t colon = folders.find(':', from);
        if (colon == std::string::npos) colon = folders.size();
        const std::string candidate = folders.substr(from, colon - from) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        from = colon + 1;
    }
    return name;
}

// Runs `argv` with `marker` set (as `uid` when given), its output shown or dropped; the exit status, or
// kCouldNotStart. Everything is made ready before the fork: the child only switches and starts the program.
inline int run(const std::vector<std::string>& argv, const char* marker, bool quiet, int uid = -1) {
    const std::string program = onPath(argv[0]);
    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string key = entry.substr(0, entry.find('='));
        // The one test runs whole, and leaves the parent's report file alone.
        if (key == "GTEST_OUTPUT" || key == "GTEST_SHARD_INDEX" || key == "GTEST_TOTAL_SHARDS" ||
            key == "GTEST_SHARD_STATUS_FILE" || (uid >= 0 && key == "TMPDIR"))
            continue;
        envText.push_back(entry);
    }
    if (marker) envText.push_back(std::string(marker) + "=1");
    std::vector<char*> args, env;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const auto& e : envText) env.push_back(const_cast<char*>(e.c_str()));
    env.push_back(nullptr);
    // Opened before the switch: the other user may not reach the folder the program is in.
    const int programFd = ::open(program.c_str(), O_RDONLY | O_CLOEXEC);
    if (programFd < 0) return kCouldNotStart;
    const int null = quiet ? ::open("/dev/null", O_WRONLY | O_CLOEXEC) : -1;

    const pid_t pid = ::fork();
    if (pid == 0) {
        if (null >= 0) {
            ::dup2(null, 1);
            ::dup2(null, 2);
        }
        if (uid >= 0 && (::chdir("/") != 0 || ::setgroups(0, nullptr) != 0 ||
                         ::setgid(static_cast<gid_t>(uid)) != 0 || ::setuid(static_cast<uid_t>(uid)) != 0))
            ::_exit(kCouldNotStart);
        ::fexecve(programFd, args.data(), env.data());
        ::_exit(kCouldNotStart);
    }
    ::close(programFd);
    if (null >= 0) ::close(null);
    if (pid < 0) return kCouldNotStart;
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
                GTEST_SKIP() << "unshare is missing or not permitted here, and this test mounts only in a "\
                                "mount namespace of its own";                                                 \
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

/*
 * Starts a program directly from an argument list and gathers what it writes until its outputs
 * close or its time is up. run() makes two pipes, describes the child's descriptors and signals,
 * spawns it, closes its own copies of the write ends and then polls the read ends. The child is
 * waited for last, so the exit status is filled in after the output is complete. A failure before
 * the child starts leaves `started` false and puts the reason in `error`.
 */
#include "platform/ProcessRunner.h"

#include "util/UniqueFd.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// stat follows links, so a link to a program qualifies. Folders often carry the execute bit too,
// hence the test for a regular file.
bool isExecutableFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

} // namespace

std::optional<std::string> ProcessRunner::find(const std::string& name, const std::vector<std::string>& folders) {
    if (name.empty()) return std::nullopt;
    // A name with a slash must be absolute; "bin/tool" is refused and not tried against the
    // folders.
    if (name.find('/') != std::string::npos) {
        if (name[0] == '/' && isExecutableFile(name)) return name;
        return std::nullopt;
    }
    for (const auto& folder : folders) {
        std::string candidate = folder + "/" + name;
        if (isExecutableFile(candidate)) return candidate;
    }
    return std::nullopt;
}

ProcessResult ProcessRunner::run(const std::vector<std::string>& argv, std::optional<double> timeoutSeconds,
                                 bool errorIntoOutput) {
    ProcessResult result;
    if (argv.empty()) {
        result.error = "no program given";
        return result;
    }
    int outPipe[2], errPipe[2];
    // O_CLOEXEC keeps the pipe ends themselves out of the child. The copies made by dup2 as 1 and
    // 2 do not carry the flag and stay open there.
    if (::pipe2(outPipe, O_CLOEXEC) != 0) {
        result.error = std::strerror(errno);
        return result;
    }
    UniqueFd outRead(outPipe[0]), outWrite(outPipe[1]);
    if (::pipe2(errPipe, O_CLOEXEC) != 0) {
        result.error = std::strerror(errno);
        return result;
    }
    UniqueFd errRead(errPipe[0]), errWrite(errPipe[1]);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outWrite.get(), 1);
    posix_spawn_file_actions_adddup2(&actions, errorIntoOutput ? outWrite.get() : errWrite.get(), 2);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    // An ignored signal stays ignored across exec, and so does a blocked one. The child gets the
    // default SIGPIPE and an empty mask whatever this process has set.
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    // posix_spawn finds the end of the arguments by this null pointer.
    args.push_back(nullptr);
    pid_t pid = 0;
    int rc = ::posix_spawn(&pid, argv[0].c_str(), &actions, &attr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // While this process held a write end open, its reads would never see the end of the output.
    outWrite.reset();
    errWrite.reset();
    // Nothing writes to the error pipe in this mode, so the loop below need not watch it.
    if (errorIntoOutput) errRead.reset();
    if (rc != 0) {
        // posix_spawn returns its error number and does not promise to set errno.
        result.error = std::strerror(rc);
        return result;
    }
    result.started = true;

    using Clock = std::chrono::steady_clock;
    const auto deadline = timeoutSeconds
        ? Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(*timeoutSeconds))
        : Clock::time_point::max();
    char buf[65536];
    while (outRead.valid() || errRead.valid()) {
        pollfd fds[2];
        int n = 0;
        if (outRead.valid()) fds[n++] = {outRead.get(), POLLIN, 0};
        if (errRead.valid()) fds[n++] = {errRead.get(), POLLIN, 0};
        int waitMs = -1;
        if (timeoutSeconds) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) {
                ::kill(pid, SIGKILL);
                result.timedOut = true;
                break;
            }
            // Waits are cut into pieces of at most 1000 ms: with 2.5 s left the polls wait about
            // 1000, 1000 and 500 ms. Without a limit waitMs stays -1 and poll waits for data.
            waitMs = static_cast<int>(std::min<long long>(left, 1000));
        }
        int ready = ::poll(fds, n, waitMs);
        if (ready < 0 && errno != EINTR) break;
        for (int i = 0; i < n && ready > 0; ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
            UniqueFd& which = fds[i].fd == outRead.get() ? outRead : errRead;
            std::string& sink = fds[i].fd == outRead.get() ? result.output : result.errorOutput;
            // End of file or a real error closes that pipe, and the loop ends once both are
            // closed. An interrupted read is simply tried again.
            if (got > 0) sink.append(buf, static_cast<size_t>(got));
            else if (got == 0 || errno != EINTR) which.reset();
        }
    }
    int status = 0;
    // Collects the child after a kill as well, so that it does not stay behind as a zombie.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    if (WIFEXITED(status)) {
        result.exitStatus = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signaled = true;
        result.signal = WTERMSIG(status);
    }
    return result;
}

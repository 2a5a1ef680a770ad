#pragma once
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <malloc.h>
#include <string>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Runs `work` in a child process and waits for it at most `limit`. A child still running then is killed,
// so a reader that hangs or grows without bound fails its test instead of taking the test program with it.
// The child's answer is its exit status: `work`'s return value (0 for success).
struct ChildOutcome {
    bool finished = false; // ended by itself within the limit
    int status = -1;       // its exit status when it finished normally; -1 when it died of a signal
    std::string describe() const {
        if (!finished) return "still running when the time was up";
        if (status < 0) return "died of a signal";
        return "exited with status " + std::to_string(status);
    }
};

inline ChildOutcome runWithin(std::chrono::milliseconds limit, const std::function<int()>& work) {
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) return {};
    if (child == 0) {
        // The child measures memory as a fresh process would: a large block freed earlier in the test
        // program raises malloc's thresholds, after which freed memory stays resident and looks like growth.
        ::mallopt(M_MMAP_THRESHOLD, 128 * 1024);
        ::mallopt(M_TRIM_THRESHOLD, 128 * 1024);
        int code = 101;
        try {
            code = work();
        } catch (...) {
            code = 102;
        }
        std::fflush(nullptr);
        ::_exit(code);
    }
    ChildOutcome out;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child) {
            out.finished = true;
            out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return out;
        }
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    return out;
}

// The process's resident memory now and at its peak, in bytes, from /proc/self/status.
inline long long residentBytes(const char* key = "VmRSS:") {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return -1;
    char line[256];
    long long kib = -1;
    const size_t keyLength = std::char_traits<char>::length(key);
    while (std::fgets(line, sizeof line, f))
        if (std::string(line).compare(0, keyLength, key) == 0) kib = std::atoll(line + keyLength);
    std::fclose(f);
    return kib < 0 ? -1 : kib * 1024;
}

#pragma once
// A copy of this test program started to run one disabled test (the child's side of a kill test), with one
// variable of its environment set; the parent reads its marked lines and kills it.
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

class KilledChild {
public:
    KilledChild(const std::string& test, const std::string& variable, const std::string& value) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        std::vector<std::string> env{variable + "=" + value};
        for (char** e = environ; *e; ++e)
            if (!std::string_view(*e).starts_with(variable + "=")) env.emplace_back(*e);
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
        std::string filter = "--gtest_filter=" + test;
        std::string disabled = "--gtest_also_run_disabled_tests";
        std::vector<char*> argv{self.data(), filter.data(), disabled.data(), nullptr};
        if (::posix_spawn(&pid_, self.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        out_ = fds[0];
    }
    ~KilledChild() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) ::close(out_);
    }
    KilledChild(const KilledChild&) = delete;
    KilledChild& operator=(const KilledChild&) = delete;

    // Waits up to `seconds` for the child's line that starts with `mark`; its rest, or none.
    std::optional<std::string> read(const std::string& mark, double seconds) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < deadline) {
            const auto at = ("\n" + text_).find("\n" + mark);
            if (at != std::string::npos) {
                const auto eol = text_.find('\n', at);
                if (eol != std::string::npos) return text_.substr(at + mark.size(), eol - at - mark.size());
            }
            pollfd p{out_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            char buf[256];
            const ssize_t n = ::read(out_, buf, sizeof buf);
            if (n <= 0) return std::nullopt;
            text_.append(buf, static_cast<size_t>(n));
        }
        return std::nullopt;
    }
    // Kills it and waits for its end.
    void killNow() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    // Sends it `signal` (SIGTERM, say), leaving it to end on its own.
    void signal(int signal) const {
        if (pid_ > 0) ::kill(pid_, signal);
    }
    // Its exit status once it ended within `seconds`; none while it still runs.
    std::optional<int> wait(double seconds) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            int status = 0;
            if (pid_ <= 0) return status;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return status;
            }
            if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string text_;
};

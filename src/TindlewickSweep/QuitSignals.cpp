/*
 * Turns a signal into a byte on a socket pair, and the byte into a callback from the event loop.
 * The handler finds the socket through writeFd, so the constructor stores the descriptor before
 * installing the handlers, and the destructor clears it before the descriptor goes.
 */
#include "QuitSignals.h"

#include <QSocketNotifier>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

std::atomic<int> writeFd{-1};

void onSignal(int) {
    // The interrupted code may be about to read errno, which write can change.
    const int saved = errno;
    const int fd = writeFd.load();
    if (fd >= 0) {
        const char byte = 1;
        [[maybe_unused]] ssize_t n = ::write(fd, &byte, 1);
    }
    errno = saved;
}

} // namespace

QuitSignals::QuitSignals(std::function<void()> onSignal, QObject* parent)
    : QObject(parent), onSignal_(std::move(onSignal)) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds) != 0) return;
    readEnd_.reset(fds[0]);
    writeEnd_.reset(fds[1]);
    writeFd.store(writeEnd_.get());

    struct sigaction action {};
    // The bare name would be the constructor's parameter.
    action.sa_handler = ::onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    if (::sigaction(SIGTERM, &action, nullptr) != 0 || ::sigaction(SIGINT, &action, nullptr) != 0) {
        writeFd.store(-1);
        return;
    }
    notifier_ = new QSocketNotifier(readEnd_.get(), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &QuitSignals::readable);
}

QuitSignals::~QuitSignals() {
    writeFd.store(-1);
    if (notifier_) {
        struct sigaction action {};
        action.sa_handler = SIG_DFL;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGTERM, &action, nullptr);
        ::sigaction(SIGINT, &action, nullptr);
    }
}

void QuitSignals::readable() {
    char buffer[64];
    // The socket is non-blocking, so an empty one ends the loop; signals drained together give one
    // call.
    while (::read(readEnd_.get(), buffer, sizeof buffer) > 0) {
    }
    if (onSignal_) onSignal_();
}

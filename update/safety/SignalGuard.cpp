/*
 * Turns SIGINT and SIGTERM into events read by one waiter thread: the constructor blocks both in
 * the calling thread, so threads started later inherit the mask, and starts a thread that reads
 * them from a signalfd. On a signal the thread runs the installed restore under mutex_, then puts
 * back the default action, unblocks the signal and raises it, so the process ends as if killed by
 * it. The destructor wakes the thread through a pipe, joins it and unblocks the signals.
 */
#include "update/safety/SignalGuard.h"

#include "platform/text/Messages.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <stdexcept>
#include <string>
#include <sys/signalfd.h>
#include <unistd.h>

namespace update::safety {

namespace {

sigset_t stopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

} // namespace

SignalGuard::SignalGuard() {
    const sigset_t set = stopSignals();
    // The pipe is the destructor's way to wake the waiter out of poll; either failure leaves no
    // guard.
    if (pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0 || ::pipe2(wakeFd_, O_CLOEXEC) != 0) {
        throw std::runtime_error(platform::text::tr("cannot take over SIGINT and SIGTERM"));
    }
    // The thread reads wakeFd_ and mutex_, so it starts only once both are ready.
    waiter_ = std::thread([this] { wait(); });
}

SignalGuard::~SignalGuard() {
    const char stop = 's';
    (void)!::write(wakeFd_[1], &stop, 1);
    waiter_.join();
    ::close(wakeFd_[0]);
    ::close(wakeFd_[1]);
    const sigset_t set = stopSignals();
    // The signals go back to ordinary delivery only after the waiter is joined, so from here on a
    // pending signal takes its default action.
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

void SignalGuard::setRestore(std::function<void(int signal)> restore) {
    const std::lock_guard<std::mutex> hold(mutex_);
    restore_ = std::move(restore);
}

void SignalGuard::wait() {
    const sigset_t set = stopSignals();
    // If no signalfd can be made the thread ends at once, and the signals stay blocked until the
    // destructor.
    const int signals = ::signalfd(-1, &set, SFD_CLOEXEC);
    if (signals < 0) {
        return;
    }
    pollfd watched[2] = {{signals, POLLIN, 0}, {wakeFd_[0], POLLIN, 0}};
    for (;;) {
        if (::poll(watched, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        // A wake byte stops the thread even when a signal is ready at the same time.
        if (watched[1].revents != 0) {
            break;
        }
        signalfd_siginfo info{};
        if (::read(signals, &info, sizeof info) != static_cast<ssize_t>(sizeof info)) {
            continue;
        }
        const int number = static_cast<int>(info.ssi_signo);
        {
            // The same lock the main thread holds while changing the login, so the restore never
            // reads it half changed.
            const std::lock_guard<std::mutex> hold(mutex_);
            if (restore_) {
                restore_(number);
            }
        }
        // Ends the program by the signal, as if it had not been caught.
        std::signal(number, SIG_DFL);
        sigset_t one;
        sigemptyset(&one);
        sigaddset(&one, number);
        pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
        ::raise(number);
        ::_exit(128 + number);
    }
    ::close(signals);
}

} // namespace update::safety

#include "update/safety/StopSignalWatch.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace update::safety {

namespace {

constexpr std::array kWatched{SIGINT, SIGTERM};

// The pipe the handler writes the signal's number to; the previous handlers. One watch at a time.
int gPipe[2] = {-1, -1};
struct sigaction gPrevious[kWatched.size()];
std::mutex gRestore;
bool gInstalled = false;

extern "C" void onWatchedSignal(int number) {
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(number);
    [[maybe_unused]] const ssize_t written = ::write(gPipe[1], &byte, 1);
    errno = saved;
}

// Puts the previous handlers back; true when they were installed.
bool restoreHandlers() {
    const std::lock_guard<std::mutex> hold(gRestore);
    if (!gInstalled) {
        return false;
    }
    for (std::size_t i = 0; i < kWatched.size(); ++i) {
        ::sigaction(kWatched[i], &gPrevious[i], nullptr);
    }
    gInstalled = false;
    return true;
}

} // namespace

StopSignalWatch::StopSignalWatch(std::function<void(int signal)> repair)
    : repair_(std::move(repair)) {
    if (::pipe2(gPipe, O_CLOEXEC) != 0) {
        gPipe[0] = gPipe[1] = -1;
        return;
    }
    struct sigaction action {};
    action.sa_handler = &onWatchedSignal;
    sigemptyset(&action.sa_mask);
    {
        const std::lock_guard<std::mutex> hold(gRestore);
        for (std::size_t i = 0; i < kWatched.size(); ++i) {
            ::sigaction(kWatched[i], &action, &gPrevious[i]);
        }
        gInstalled = true;
    }
    waiter_ = std::thread([this] { wait(); });
}

StopSignalWatch::~StopSignalWatch() {
    restoreHandlers();
    if (gPipe[1] >= 0) {
        const unsigned char stop = 0;
        [[maybe_unused]] const ssize_t written = ::write(gPipe[1], &stop, 1);
    }
    if (waiter_.joinable()) {
        waiter_.join();
    }
    for (int& fd : gPipe) {
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    }
}

void StopSignalWatch::wait() {
    for (;;) {
        unsigned char byte = 0;
        const ssize_t got = ::read(gPipe[0], &byte, 1);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got != 1 || byte == 0) {
            return;
        }
        repair_(byte);
        // The signal goes on to the handling it had before, as if it came now.
        if (restoreHandlers()) {
            ::kill(::getpid(), byte);
        }
        return;
    }
}

} // namespace update::safety

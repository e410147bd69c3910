/*
 * Uses a self-pipe. The signal handler writes the signal number as one byte into a non-blocking
 * pipe. A QSocketNotifier on the read end wakes the event loop, and readPipe drains the pipe,
 * emitting signalled once per byte. The pipe ends and the previous actions are file-level statics,
 * which is why only one watcher may exist at a time.
 */
#include "update/window/SignalWatcher.h"

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace update::window {

namespace {

// File-level because the handler cannot reach the watcher object.
int pipeEnds[2] = {-1, -1};
struct sigaction previousInt;
struct sigaction previousTerm;

extern "C" void onSignal(int number) {
    // write may change errno; restoring it keeps the interrupted code's errno as it was.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    // The write end is non-blocking: if the pipe is full, the byte is dropped rather than stalling
    // the handler.
    [[maybe_unused]] const ssize_t written = write(pipeEnds[1], &byte, 1);
    errno = saved;
}

} // namespace

SignalWatcher::SignalWatcher(QObject* parent) : QObject(parent) {
    // O_CLOEXEC keeps the pipe out of programs started with exec. O_NONBLOCK keeps both the
    // handler's write and the drain loop from blocking.
    if (pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) {
        throw std::runtime_error(std::string("cannot make the signal pipe: ") +
                                 std::strerror(errno));
    }
    notifier_ = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &SignalWatcher::readPipe);
    struct sigaction action {};
    action.sa_handler = &onSignal;
    sigemptyset(&action.sa_mask);
    // With SA_RESTART, system calls interrupted by these signals elsewhere resume instead of
    // failing with EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, &previousInt);
    sigaction(SIGTERM, &action, &previousTerm);
}

SignalWatcher::~SignalWatcher() {
    // The old handlers go back before the pipe is closed, so no signal is written into a closed
    // descriptor.
    sigaction(SIGINT, &previousInt, nullptr);
    sigaction(SIGTERM, &previousTerm, nullptr);
    delete notifier_;
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    pipeEnds[0] = pipeEnds[1] = -1;
}

void SignalWatcher::readPipe() {
    unsigned char byte = 0;
    // Reads until the empty non-blocking pipe returns -1, so several signals that arrive together
    // each emit once.
    while (read(pipeEnds[0], &byte, 1) == 1) {
        emit signalled(byte);
    }
}

} // namespace update::window

/*
 * Starts a child program with posix_spawn and tracks it through pid_ and, where the system gives
 * one, a process descriptor pidFd_. start builds a fresh set of spawn file actions and attributes
 * on each call, spawns the program, then records pid_, clears status_ and opens pidFd_. wait
 * either polls pidFd_ or, when there is none, calls reap in 5 ms steps until the deadline. reap
 * stores the wait status and clears pid_ and pidFd_. passDescriptor and setOwnProcessGroup only
 * take effect when called before start, because start reads passed_ and ownGroup_ then.
 */
#include "platform/os/ChildProcess.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace platform::os {
namespace {

// The program path as exec must see it once the child has changed its folder.
std::string executablePath(const std::string& program) {
    // A bare name is left for the $PATH search and an absolute path needs nothing; any other
    // relative path gets this program's current folder in front, because the chdir file action
    // runs before exec. Example: "bin/tool" with current folder "/home/x" gives
    // "/home/x/bin/tool".
    if (program.find('/') == std::string::npos || program.front() == '/') {
        return program;
    }
    std::string current(4096, '\0');
    // getcwd fails with ERANGE while the buffer is too small, so the buffer doubles from 4096
    // until the folder fits; any other failure leaves the path relative.
    while (::getcwd(current.data(), current.size()) == nullptr) {
        if (errno != ERANGE) {
            return program;
        }
        current.resize(current.size() * 2);
    }
    current.resize(current.find('\0'));
    // At the root, "/" + "/" + "bin/tool" would give "//bin/tool", so the root is dropped and the
    // result is "/bin/tool".
    return (current == "/" ? std::string() : current) + "/" + program;
}

// Owns the spawn file actions and attributes so that both are destroyed on every return from
// start, the early error returns included.
class SpawnSettings {
public:
    SpawnSettings() {
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawnattr_init(&attributes);
    }
    ~SpawnSettings() {
        ::posix_spawn_file_actions_destroy(&actions);
        ::posix_spawnattr_destroy(&attributes);
    }
    SpawnSettings(const SpawnSettings&) = delete;
    SpawnSettings& operator=(const SpawnSettings&) = delete;

    posix_spawn_file_actions_t actions{};
    posix_spawnattr_t attributes{};
};

} // namespace

void ChildProcess::passDescriptor(int parentFd, int childFd) {
    passed_.emplace_back(parentFd, childFd);
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0) {
        reap(false);
    }
    if (pidFd_ >= 0) {
        ::close(pidFd_);
    }
}

int ChildProcess::start(const std::string& program, const std::vector<std::string>& arguments,
                        const std::string& workingFolder) {
    if (pid_ > 0 || program.empty()) {
        return pid_ > 0 ? EBUSY : ENOENT;
    }
    SpawnSettings settings;
    int error = 0;
    if (!workingFolder.empty()) {
        error = ::posix_spawn_file_actions_addchdir_np(&settings.actions, workingFolder.c_str());
    }
    // Nothing of this program's own but the three standard files and the passed ones reaches
    // the child.
    int firstClosed = 3;
    // Each step runs only while error is still 0, so the first failure is the one returned;
    // firstClosed is raised for every pair regardless.
    for (const auto& [parentFd, childFd] : passed_) {
        if (error == 0) {
            error = ::posix_spawn_file_actions_adddup2(&settings.actions, parentFd, childFd);
        }
        // File actions run in the order they are added, so the dup2 steps come before closefrom.
        // Example: the pair (12, 3) makes firstClosed 4; 12 is copied to 3 first and only then
        // closed.
        firstClosed = std::max(firstClosed, childFd + 1);
    }
    if (error == 0) {
        error = ::posix_spawn_file_actions_addclosefrom_np(&settings.actions, firstClosed);
    }
    // The child starts with no signal blocked and SIGPIPE at its default action, whatever
    // this program has done with them.
    sigset_t none;
    sigset_t defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    if (error == 0) {
        error = ::posix_spawnattr_setsigmask(&settings.attributes, &none);
    }
    if (error == 0) {
        error = ::posix_spawnattr_setsigdefault(&settings.attributes, &defaults);
    }
    // Without these flags, posix_spawn ignores the mask and default set stored above.
    int flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (ownGroup_) {
        flags |= POSIX_SPAWN_SETPGROUP;
        if (error == 0) {
            // Group 0 makes the child's own pid its process group id.
            error = ::posix_spawnattr_setpgroup(&settings.attributes, 0);
        }
    }
    if (error == 0) {
        error = ::posix_spawnattr_setflags(&settings.attributes, static_cast<short>(flags));
    }
    if (error != 0) {
        return error;
    }
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    const std::string path = executablePath(program);
    pid_t pid = -1;
    // The choice rests on the original program, not on path: only a bare name is searched on
    // $PATH.
    error = program.find('/') == std::string::npos
                ? ::posix_spawnp(&pid, path.c_str(), &settings.actions, &settings.attributes,
                                 argv.data(), environ)
                : ::posix_spawn(&pid, path.c_str(), &settings.actions, &settings.attributes,
                                argv.data(), environ);
    if (error != 0) {
        return error;
    }
    pid_ = pid;
    status_ = 0;
    // On failure this returns -1, so pidFd_ stays -1 and wait falls back to the stepped loop.
    pidFd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    return 0;
}

bool ChildProcess::reap(bool block) {
    int status = 0;
    pid_t got = -1;
    do {
        got = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
    } while (got < 0 && errno == EINTR);
    // 0 comes only without blocking and means the child is still running.
    if (got == 0) {
        return false;
    }
    // Ended, or (ECHILD) reaped by somebody else.
    status_ = got == pid_ ? status : 0;
    // Any result other than 0 ends the tracking, so running() turns false.
    pid_ = -1;
    if (pidFd_ >= 0) {
        ::close(pidFd_);
        pidFd_ = -1;
    }
    return true;
}

WaitOutcome ChildProcess::wait(std::chrono::milliseconds timeout) {
    if (pid_ <= 0) {
        return WaitOutcome::Failed;
    }
    if (pidFd_ >= 0) {
        pollfd fd{pidFd_, POLLIN, 0};
        int ready = -1;
        do {
            ready = ::poll(&fd, 1, static_cast<int>(timeout.count()));
        } while (ready < 0 && errno == EINTR);
        if (ready < 0) {
            return WaitOutcome::Failed;
        }
        if (ready == 0) {
            return WaitOutcome::TimedOut;
        }
        // The descriptor is readable once the child has ended, so the blocking waitpid returns at
        // once.
        return reap(true) ? WaitOutcome::Ended : WaitOutcome::Failed;
    }
    // Without a process descriptor: look in short steps.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (reap(false)) {
            return WaitOutcome::Ended;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return WaitOutcome::TimedOut;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

} // namespace platform::os

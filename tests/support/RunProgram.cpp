#include "tests/support/RunProgram.h"

#include "tests/support/TempDir.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testsupport {

namespace {

// Waits until the program ends or the deadline passes; true when it has ended.
bool endsBefore(pid_t pid, std::chrono::steady_clock::time_point deadline) {
    const int handle = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (handle < 0) {
        throw std::runtime_error("cannot watch process " + std::to_string(pid));
    }
    bool ended = false;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            break;
        }
        pollfd watched{handle, POLLIN, 0};
        const int rc = ::poll(&watched, 1, static_cast<int>(left.count()));
        if (rc > 0) {
            ended = true;
            break;
        }
        if (rc < 0 && errno != EINTR) {
            break;
        }
    }
    ::close(handle);
    return ended;
}

} // namespace

StartedProgram::StartedProgram(const std::string& program,
                               const std::vector<std::string>& arguments,
                               const std::filesystem::path& folder, const std::string& input)
    : StartedProgram(program, arguments, folder, ProgramStreams{input, {}, {}, {}}) {}

StartedProgram::StartedProgram(const std::string& program,
                               const std::vector<std::string>& arguments,
                               const std::filesystem::path& folder, const ProgramStreams& streams)
    : folder_(folder), streams_(streams) {
    std::filesystem::create_directories(folder);
    writeFile(folder / "in", streams.input);
    const std::string in = (folder / "in").string();
    const std::string out = (streams.output.empty() ? folder / "out" : streams.output).string();
    const std::string err = (streams.errors.empty() ? folder / "err" : streams.errors).string();
    // O_NOCTTY: a terminal named for a stream does not become the program's controlling one.
    const int writing = O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY | O_NOCTTY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), writing, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), writing, 0600);
    // A session of its own: the program has no controlling terminal to ask on.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    started_ = std::chrono::steady_clock::now();
    const int rc = posix_spawn(&pid_, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (rc != 0) {
        pid_ = -1;
        throw std::runtime_error("cannot start " + program);
    }
}

StartedProgram::~StartedProgram() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

ProgramOutcome StartedProgram::wait() {
    ProgramOutcome outcome;
    if (pid_ > 0 && streams_.timeLimit.count() > 0 &&
        !endsBefore(pid_, started_ + streams_.timeLimit)) {
        ::kill(pid_, SIGKILL);
    }
    int status = 0;
    if (pid_ > 0 && ::waitpid(pid_, &status, 0) == pid_) {
        if (WIFEXITED(status)) {
            outcome.status = WEXITSTATUS(status);
        } else if (WIFSIGNALED(status)) {
            outcome.signal = WTERMSIG(status);
        }
    }
    pid_ = -1;
    if (streams_.output.empty()) {
        outcome.out = readFile(folder_ / "out");
    }
    if (streams_.errors.empty()) {
        outcome.err = readFile(folder_ / "err");
    }
    return outcome;
}

ProgramOutcome runProgram(const std::string& program, const std::vector<std::string>& arguments,
                          const std::filesystem::path& folder, const std::string& input) {
    StartedProgram started(program, arguments, folder, input);
    return started.wait();
}

ProgramOutcome runProgram(const std::string& program, const std::vector<std::string>& arguments,
                          const std::filesystem::path& folder, const ProgramStreams& streams) {
    StartedProgram started(program, arguments, folder, streams);
    return started.wait();
}

std::string builtProgram(const std::string& name) {
    const char* folder = std::getenv("UPDATE_TOOLS_DIR");
    if (folder == nullptr) {
        throw std::runtime_error("UPDATE_TOOLS_DIR is not set");
    }
    return std::string(folder) + "/" + name;
}

} // namespace testsupport

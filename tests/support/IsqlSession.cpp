/*
 * Runs isql-fb as a child process that stays attached to a database until the session ends. The
 * constructor forks, gives the child the read end of a pipe as its standard input, and then polls
 * MON$ATTACHMENTS through a separate connection until an attachment carrying the child's process
 * id appears. As long as the parent holds the write end open, isql-fb waits for input. The
 * destructor closes that end so isql-fb reads end of input, then waits up to thirty seconds before
 * killing it.
 */
#include "tests/support/IsqlSession.h"

#include "platform/db/Connection.h"
#include "platform/db/ConnectionString.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace testsupport {

namespace {

constexpr const char* kIsql = "/usr/bin/isql-fb";

// Counts the attachments whose remote process id is the child's. A DbError, for example while the
// database cannot be reached yet, counts as not attached, so the polling goes on.
bool attached(const std::string& connectionString, pid_t pid) {
    try {
        const auto connection = platform::db::openConnection(connectionString);
        const auto rows = connection->query(
            "SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$REMOTE_PID = " + std::to_string(pid));
        return !rows->eof() && rows->integer(0) > 0;
    } catch (const platform::db::DbError&) {
        return false;
    }
}

} // namespace

IsqlSession::IsqlSession(const std::string& location, const std::string& password,
                         const std::string& connectionString) {
    int pipe[2] = {-1, -1};
    // O_CLOEXEC keeps both ends out of any other program started later; dup2 in the child gives fd
    // 0 without the flag, so isql-fb keeps its input.
    if (::pipe2(pipe, O_CLOEXEC) != 0) {
        throw std::runtime_error("no pipe for isql-fb");
    }
    std::vector<std::string> arguments = {kIsql,       "-q",     "-user", "SYSDBA",
                                          "-password", password, location};
    // The argument array is built before fork, because allocating memory in the child is not
    // async-signal-safe.
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    // If the parent dies before prctl takes effect, the child's parent id changes, and the check
    // in the child makes it exit instead of running orphaned.
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ == 0) {
        // Only async-signal-safe calls between fork and exec.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) {
            ::_exit(127);
        }
        const int quiet = ::open("/dev/null", O_WRONLY);
        ::dup2(pipe[0], 0);
        ::dup2(quiet, 1);
        ::dup2(quiet, 2);
        ::execv(kIsql, argv.data());
        ::_exit(127);
    }
    ::close(pipe[0]);
    // The parent keeps only the write end; nothing is ever written to it.
    input_ = pipe[1];
    if (pid_ < 0) {
        ::close(input_);
        throw std::runtime_error("cannot start isql-fb");
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!attached(connectionString, pid_)) {
        int status = 0;
        // A child that has already exited is reaped here and reported, rather than polled until
        // the deadline.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            ::close(input_);
            throw std::runtime_error("isql-fb ended before it attached to " + location);
        }
        if (std::chrono::steady_clock::now() > deadline) {
            throw std::runtime_error("isql-fb did not attach to " + location + " within a minute");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

IsqlSession::~IsqlSession() {
    // Closing the input gives isql-fb end of file, which normally makes it detach and exit by
    // itself.
    if (input_ >= 0) {
        ::close(input_);
    }
    if (pid_ <= 0) {
        return;
    }
    // Checks every 20 ms; after thirty seconds the child is killed and reaped.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

} // namespace testsupport

/*
 * Runs a conversion library or a check of one in the separate library host program and turns what
 * that program reports and how it ends into a LibraryProcessEnd, then into log texts.
 * runHostProgram starts the program on one end of a socket pair, sends it the request with the
 * connection string, and loops: it polls a signal pipe and the socket, feeds arriving bytes to
 * Reports (stage, progress, result), waits for the program's end in steps, and calls onIdle in
 * quiet rounds. SignalTap diverts SIGINT and SIGTERM into that pipe for the wait. EndOnLeave kills
 * and reaps a program still running when an exception leaves the wait.
 */
#include "update/engine/LibraryProcess.h"

#include "platform/os/ChildProcess.h"
#include "platform/os/FileDescriptor.h"
#include "platform/os/Os.h"
#include "platform/text/Messages.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace update::engine {

namespace {

using libraryhost::Stage;

// A program still running when the wait is left by an exception is ended and reaped.
class EndOnLeave {
public:
    explicit EndOnLeave(platform::os::ChildProcess& child) : child_(child) {}
    // Runs whenever runHostProgram is left, including by CheckTimedOut thrown from
    // libraryLoadProblem's onIdle; SIGKILL then a wait of at most a minute reaps the program.
    ~EndOnLeave() {
        if (child_.running()) {
            ::kill(child_.pid(), SIGKILL);
            child_.wait(std::chrono::minutes(1));
        }
    }
    EndOnLeave(const EndOnLeave&) = delete;
    EndOnLeave& operator=(const EndOnLeave&) = delete;

private:
    platform::os::ChildProcess& child_;
};

// False when the program has gone before it read everything; its end then says why.
bool sendAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // MSG_NOSIGNAL makes a closed peer give EPIPE rather than raising SIGPIPE in the updater;
        // EINTR retries, and 0 or another error ends the send with false.
        const ssize_t sent = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        if (sent <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(sent);
    }
    return true;
}

class Reports {
public:
    Reports(LibraryProcessEnd& end, const std::function<void(double)>& onProgress)
        : end_(end), onProgress_(onProgress) {}

    // Reads what has arrived (waiting for it when `wait`); false once the program has closed
    // its side.
    bool read(int fd, bool wait) {
        char buffer[4096];
        for (;;) {
            // Only the first recv may block; after data has come, wait turns false, so the loop
            // drains the socket until EAGAIN (true) or until 0 or an error shows that the program
            // closed its side (false).
            const ssize_t got = ::recv(fd, buffer, sizeof buffer, wait ? 0 : MSG_DONTWAIT);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                return true;
            }
            if (got <= 0) {
                return false;
            }
            reader_.feed(buffer, static_cast<std::size_t>(got));
            handle();
            wait = false;
        }
    }

private:
    void handle() {
        // The reader may keep a partial report between feeds; only complete ones come out here,
        // and malformed is copied after each batch so it stays current.
        while (const auto report = reader_.next()) {
            switch (report->kind) {
            case libraryhost::Report::Kind::Stage:
                end_.stage = report->stage;
                break;
            case libraryhost::Report::Kind::Progress:
                onProgress_(report->percent);
                break;
            case libraryhost::Report::Kind::Result:
                end_.result = report->result;
                break;
            }
        }
        end_.malformed = reader_.malformed();
    }

    LibraryProcessEnd& end_;
    const std::function<void(double)>& onProgress_;
    libraryhost::ReportReader reader_;
};

// The write end of the pipe SIGINT and SIGTERM are reported to while a library runs.
int tapFd = -1;

extern "C" void tapSignal(int number) {
    // A signal handler: write is async-signal-safe, errno is restored for the interrupted code,
    // and the byte carries the signal number; the pipe is non-blocking, so a full pipe drops the
    // byte instead of hanging.
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(number);
    (void)!::write(tapFd, &byte, 1);
    errno = saved;
}

// SIGINT and SIGTERM as bytes on a pipe for the length of the wait; the previous handling
// comes back at the end.
class SignalTap {
public:
    SignalTap() {
        // When the pipe cannot be made, no handler is installed, fd() gives -1, which poll skips,
        // and taken() gives 0.
        if (::pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) {
            fds_[0] = fds_[1] = -1;
            return;
        }
        tapFd = fds_[1];
        struct sigaction action {};
        action.sa_handler = &tapSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        installed_ = ::sigaction(SIGINT, &action, &previousInt_) == 0 &&
                     ::sigaction(SIGTERM, &action, &previousTerm_) == 0;
    }
    ~SignalTap() {
        if (installed_) {
            ::sigaction(SIGINT, &previousInt_, nullptr);
            ::sigaction(SIGTERM, &previousTerm_, nullptr);
        }
        // The handlers are restored before tapFd is cleared and the pipe closed, so no handler
        // writes to a closed descriptor.
        tapFd = -1;
        for (int fd : fds_) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }
    SignalTap(const SignalTap&) = delete;
    SignalTap& operator=(const SignalTap&) = delete;

    int fd() const { return fds_[0]; }
    // The first signal taken over, or 0.
    int taken() {
        unsigned char byte = 0;
        // Reads a single byte from the non-blocking pipe: the first of several queued signals, or
        // 0 when none is waiting.
        if (fds_[0] >= 0 && ::read(fds_[0], &byte, 1) == 1) {
            return byte;
        }
        return 0;
    }

private:
    int fds_[2] = {-1, -1};
    bool installed_ = false;
    struct sigaction previousInt_ {};
    struct sigaction previousTerm_ {};
};

const char* stagePhrase(Stage stage) {
    switch (stage) {
    case Stage::Starting:
        return "before loading the library";
    case Stage::Loading:
        return "while loading";
    case Stage::SetCallBackPercent:
        return "inside SetCallBackPercent";
    case Stage::DoIt:
        return "inside DoIt";
    case Stage::GetErrorStr:
        return "inside GetErrorStr";
    case Stage::Unloading:
        return "while unloading";
    }
    return "";
}

std::string signalText(int number) {
    // sigdescr_np may give null for a number it has no description for.
    const char* description = sigdescr_np(number);
    return "signal " + std::to_string(number) + " (" +
           (description != nullptr ? description : "unknown signal") + ")";
}

} // namespace

std::string libraryHostProgram() {
    const std::string folder = platform::os::programFolder();
    const std::string beside = folder + libraryhost::kProgramName;
    // The program beside the running one wins when it is executable; otherwise the private
    // programs folder named at build time is used, without checking that it exists there.
    if (::access(beside.c_str(), X_OK) == 0) {
        return beside;
    }
    return folder + UPDATE_PRIVATE_PROGRAM_DIR_FROM_BIN + "/" + libraryhost::kProgramName;
}

bool LibraryProcessEnd::clean() const {
    // Every part must hold: a start, a readable result, no bad bytes and a normal exit with 0; a
    // result followed by a crash or a non-zero status is not clean.
    return startError == 0 && result && !malformed && WIFEXITED(waitStatus) &&
           WEXITSTATUS(waitStatus) == 0;
}

namespace {

// Starts the program with the arguments after its name and waits for its end, as
// runLibraryProcess says.
LibraryProcessEnd runHostProgram(const std::vector<std::string>& arguments,
                                 const std::string& connectionString,
                                 const std::function<void(double)>& onProgress,
                                 const std::function<void()>& onIdle) {
    LibraryProcessEnd end;
    end.program = libraryHostProgram();
    int pair[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        end.startError = errno;
        return end;
    }
    platform::os::FileDescriptor mine(pair[0]);
    platform::os::FileDescriptor theirs(pair[1]);
    platform::os::ChildProcess child;
    child.passDescriptor(theirs.get(), libraryhost::kChannelDescriptor);
    child.setOwnProcessGroup();
    std::vector<std::string> argv = {end.program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    end.startError = child.start(end.program, argv, "");
    // The updater drops its copy of the program's end once the program has been started, so recv
    // on mine sees 0 when the program closes or ends; with the copy kept open, open would never
    // turn false.
    theirs.close();
    if (end.startError != 0) {
        return end;
    }
    const EndOnLeave endOnLeave(child);
    SignalTap tap;
    // The request holds the updater's pid and the connection string; a failed send is not checked
    // here, because the program's end reports it below.
    sendAll(mine.get(), libraryhost::encodeRequest(::getpid(), connectionString));

    Reports reports(end, onProgress);
    bool open = true;
    for (;;) {
        bool reported = false;
        // Once the program has closed its side, its end is waited for below.
        pollfd watched[2] = {{tap.fd(), POLLIN, 0}, {mine.get(), POLLIN, 0}};
        // While the socket is open, poll watches both descriptors for up to kLibraryWaitStepMs and
        // the wait below does not block; once it is closed, only the tap is polled, without
        // blocking, and the step moves into child.wait.
        const int ready = ::poll(watched, open ? 2 : 1, open ? kLibraryWaitStepMs : 0);
        if (ready > 0 && watched[0].revents != 0) {
            // A signal ends the program at once: kill, reap, read what is left without waiting,
            // and keep the last reported stage for stoppedText.
            end.stopSignal = tap.taken();
            if (end.stopSignal != 0) {
                ::kill(child.pid(), SIGKILL);
                child.wait(std::chrono::minutes(1));
                reports.read(mine.get(), false);
                end.stopped = true;
                end.waitStatus = child.status();
                return end;
            }
        }
        if (ready > 0 && open && watched[1].revents != 0) {
            reported = true;
            open = reports.read(mine.get(), false);
        }
        const platform::os::WaitOutcome outcome =
            child.wait(std::chrono::milliseconds(open ? 0 : kLibraryWaitStepMs));
        if (outcome == platform::os::WaitOutcome::Ended) {
            // What the program wrote before its end, and a signal that came at the same time.
            if (open) {
                reports.read(mine.get(), false);
            }
            end.waitStatus = child.status();
            // A signal that came with the end is recorded, but stopped stays false, so the caller
            // logs the program's own end and then hands the signal on.
            end.stopSignal = tap.taken();
            return end;
        }
        if (outcome == platform::os::WaitOutcome::Failed) {
            ::kill(child.pid(), SIGKILL);
        }
        // onIdle runs after each round in which the socket brought nothing, at most one step apart
        // while the program is silent.
        if (!reported) {
            onIdle();
        }
    }
}

// A check that takes longer than this is taken for a library whose loading never ends.
constexpr auto kCheckLimit = std::chrono::seconds(60);

struct CheckTimedOut {};

} // namespace

LibraryProcessEnd runLibraryProcess(const std::string& path, const std::string& databaseType,
                                    const std::string& connectionString,
                                    const std::function<void(double)>& onProgress,
                                    const std::function<void()>& onIdle) {
    return runHostProgram({path, databaseType}, connectionString, onProgress, onIdle);
}

platform::text::Said libraryLoadProblem(const std::string& path, const std::string& databaseType) {
    using platform::text::tr;
    // The deadline is checked only in onIdle; its exception leaves runHostProgram, whose
    // EndOnLeave kills the program and whose SignalTap restores the handlers, leaving end at its
    // default, so handOnSignal below gets 0.
    const auto deadline = std::chrono::steady_clock::now() + kCheckLimit;
    LibraryProcessEnd end;
    bool timedOut = false;
    try {
        end = runHostProgram(
            {libraryhost::kCheckOption, path, databaseType}, "", [](double) {},
            [deadline] {
                if (std::chrono::steady_clock::now() > deadline) {
                    throw CheckTimedOut{};
                }
            });
    } catch (const CheckTimedOut&) {
        timedOut = true;
    }
    handOnSignal(end.stopSignal);
    return platform::text::sayInBoth([&]() -> std::string {
        if (timedOut) {
            return tr("it did not finish loading within %s seconds in the library host",
                      {std::to_string(kCheckLimit.count())});
        }
        if (end.startError != 0) {
            return tr("the library host %s cannot be started: %s",
                      {end.program, std::strerror(end.startError)});
        }
        if (!end.clean()) {
            return abnormalEndText(end);
        }
        // clean() has made sure a result is present.
        switch (end.result->outcome) {
        case libraryhost::Outcome::NotLoaded:
            return end.result->text.empty() ? tr("it cannot be loaded")
                                            : tr("it cannot be loaded: %s", {end.result->text});
        case libraryhost::Outcome::NoSetCallBackPercent:
            return tr("it exports no function SetCallBackPercent");
        case libraryhost::Outcome::NoDoIt:
            return tr("it exports no function DoIt");
        case libraryhost::Outcome::Loadable:
            return {};
        case libraryhost::Outcome::Returned:
        case libraryhost::Outcome::Threw:
            break;
        }
        // Returned or Threw means the program called DoIt although it was given the check option.
        return tr("the library host %s ran the library instead of checking it", {end.program});
    });
}

void handOnSignal(int number) {
    if (number == 0) {
        return;
    }
    sigset_t blocked;
    // When this thread blocks the signal, raise would only leave it pending here; kill sends it to
    // the process so that a thread which does not block it, such as one waiting for it, receives
    // it.
    pthread_sigmask(SIG_SETMASK, nullptr, &blocked);
    if (sigismember(&blocked, number) == 1) {
        ::kill(::getpid(), number);
    } else {
        ::raise(number);
    }
}

std::string stoppedText(const LibraryProcessEnd& end) {
    return "the library was ended: the updater received " + signalText(end.stopSignal) + " " +
           stagePhrase(end.stage);
}

std::string abnormalEndText(const LibraryProcessEnd& end) {
    // At Stage::Starting the library was not yet loaded, so the fault is laid to the host program
    // and an exit reads "ended with status"; after loading, it reads "called exit with status".
    const bool beforeLoading = end.stage == Stage::Starting;
    const std::string who = beforeLoading ? "the library host " + end.program : "the library";
    // Unreadable bytes are reported in place of how the program ended.
    if (end.malformed) {
        return "the library host " + end.program + " sent a report that cannot be read " +
               stagePhrase(end.stage);
    }
    std::string how;
    if (WIFSIGNALED(end.waitStatus)) {
        how = "ended with " + signalText(WTERMSIG(end.waitStatus));
    } else if (WIFEXITED(end.waitStatus)) {
        how = (beforeLoading ? "ended with status " : "called exit with status ") +
              std::to_string(WEXITSTATUS(end.waitStatus));
    } else {
        how = "ended";
    }
    return who + " " + how + " " + stagePhrase(end.stage);
}

} // namespace update::engine

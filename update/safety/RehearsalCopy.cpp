#include "update/safety/RehearsalCopy.h"

#include "platform/db/firebird/FirebirdLocation.h"
#include "platform/os/ChildProcess.h"
#include "platform/os/Os.h"
#include "platform/text/Messages.h"
#include "platform/text/Text.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

namespace update::safety {

namespace {

using platform::text::tr;

constexpr std::array kStopSignals{SIGINT, SIGTERM, SIGHUP};

constexpr const char* kSystemFirebirdConfig = "/etc/firebird/3.0/firebird.conf";

// The folder the signal handler removes: its path, and the previous handlers to restore.
char gFolder[4096];
struct sigaction gPrevious[kStopSignals.size()];

// Removes every file of gFolder and the folder, with async-signal-safe calls only; the files
// of the copy are plain files in one level.
void removeFolderUnsafeFree() {
    if (gFolder[0] == '\0') {
        return;
    }
    const int dir = ::open(gFolder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        // getdents64 would avoid opendir's allocation; the file names are known instead.
        for (const char* name : {"database.fdb", "database.fbk", "password"}) {
            ::unlinkat(dir, name, 0);
        }
        ::close(dir);
    }
    ::rmdir(gFolder);
}

extern "C" void onStopSignal(int signal) {
    removeFolderUnsafeFree();
    for (std::size_t i = 0; i < kStopSignals.size(); ++i) {
        if (kStopSignals[i] == signal) {
            ::sigaction(signal, &gPrevious[i], nullptr);
        }
    }
    ::raise(signal);
}

void installHandlers() {
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < kStopSignals.size(); ++i) {
        ::sigaction(kStopSignals[i], &action, &gPrevious[i]);
    }
}

void restoreHandlers() {
    for (std::size_t i = 0; i < kStopSignals.size(); ++i) {
        ::sigaction(kStopSignals[i], &gPrevious[i], nullptr);
    }
}

std::string systemReason(int error) {
    return std::strerror(error);
}

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Runs gbak to its end. Throws RehearsalError with cannotStart's message (given the system's
// reason) when it cannot start, with `failed` when it fails.
void runGbak(const std::vector<std::string>& arguments,
             const std::function<std::string(const std::string& reason)>& cannotStart,
             const std::string& failed) {
    platform::os::ChildProcess gbak;
    if (const int error = gbak.start("gbak", arguments, ""); error != 0) {
        throw RehearsalError(cannotStart(systemReason(error)));
    }
    while (gbak.wait(std::chrono::milliseconds(500)) == platform::os::WaitOutcome::TimedOut) {
    }
    if (gbak.running() || !WIFEXITED(gbak.status()) || WEXITSTATUS(gbak.status()) != 0) {
        throw RehearsalError(failed);
    }
}

} // namespace

std::string rehearsalFolder(const std::optional<std::string>& given) {
    if (given) {
        return *given;
    }
    const std::string tmp = platform::os::environment("TMPDIR").value_or("");
    return tmp.empty() ? "/tmp" : tmp;
}

std::string rehearsalStartLine(const std::string& location, bool fromBackup) {
    return fromBackup ? tr("Rehearsal on a temporary copy of %s (online backup and restore); the "
                           "original is not changed.",
                           {location})
                      : tr("Rehearsal on a temporary copy of %s (file copy); the original is not "
                           "changed.",
                           {location});
}

std::uint64_t freeSpace(const std::string& folder) {
    struct statvfs info {};
    if (::statvfs(folder.c_str(), &info) != 0) {
        throw RehearsalError(
            tr("cannot read the free space of %s: %s", {folder, systemReason(errno)}));
    }
    return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
}

std::string localFirebirdServer() {
    std::string port = platform::os::environment("UPDATE_FIREBIRD_PORT").value_or("");
    if (port.empty()) {
        // "RemoteServicePort = N" of the system's configuration; '#' starts a comment.
        std::ifstream config(kSystemFirebirdConfig);
        for (std::string line; std::getline(config, line);) {
            line = platform::text::trimBlanks(line.substr(0, line.find('#')));
            const auto equals = line.find('=');
            if (equals != std::string::npos &&
                platform::text::trimBlanks(line.substr(0, equals)) == "RemoteServicePort") {
                port = platform::text::trimBlanks(line.substr(equals + 1));
            }
        }
    }
    return "localhost/" + (port.empty() ? std::string("3050") : port);
}

void RehearsalCopy::makeFolder(const std::string& workFolder) {
    std::string pattern = (std::filesystem::path(workFolder) / "update-rehearsal-XXXXXX").string();
    if (pattern.size() >= sizeof gFolder || gFolder[0] != '\0') {
        throw RehearsalError(tr("cannot make a folder for the copy in %s", {workFolder}));
    }
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw RehearsalError(
            tr("cannot make a folder for the copy in %s: %s", {workFolder, systemReason(errno)}));
    }
    folder_ = pattern;
    path_ = folder_ + "/database.fdb";
    std::memcpy(gFolder, folder_.c_str(), folder_.size() + 1);
    installHandlers();
}

RehearsalCopy::RehearsalCopy(const std::string& location, const std::string& workFolder,
                             const std::string& user, const std::string& password) {
    const platform::db::firebird::FirebirdLocation where =
        platform::db::firebird::parseFirebirdLocation(location);
    if (where.onServer) {
        // The file lies on the server's machine: only its services can read it.
        makeFolder(workFolder);
        servedLocation_ = location;
        try {
            backupAndRestore(where.server, where.path, user, password);
        } catch (...) {
            remove();
            throw;
        }
        return;
    }
    const std::string& source = where.path;
    const Descriptor in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat status {};
    if (in.get() < 0 || ::fstat(in.get(), &status) != 0) {
        throw RehearsalError(
            tr("cannot read the database file %s: %s", {source, systemReason(errno)}));
    }
    if (!S_ISREG(status.st_mode)) {
        throw RehearsalError(tr("the database %s is not a plain file", {source}));
    }
    const auto size = static_cast<std::uint64_t>(status.st_size);
    if (const std::uint64_t free = freeSpace(workFolder); free < size) {
        throw RehearsalError(tr("the work folder %s has %s bytes free, less than the %s bytes of "
                                "the database file; give another with --work-dir",
                                {workFolder, std::to_string(free), std::to_string(size)}));
    }
    makeFolder(workFolder);
    try {
        if (::flock(in.get(), LOCK_EX | LOCK_NB) == 0) {
            copyFile(in.get());
            ::flock(in.get(), LOCK_UN);
        } else if (errno == EWOULDBLOCK) {
            servedLocation_ = localFirebirdServer() + ":" + source;
            backupAndRestore(localFirebirdServer(), source, user, password);
        } else {
            throw RehearsalError(
                tr("cannot lock the database file %s: %s", {source, systemReason(errno)}));
        }
    } catch (...) {
        remove();
        throw;
    }
}

RehearsalCopy::~RehearsalCopy() {
    remove();
}

void RehearsalCopy::copyFile(int sourceFd) {
    const Descriptor out(::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (out.get() < 0) {
        throw RehearsalError(tr("cannot make the copy %s: %s", {path_, systemReason(errno)}));
    }
    std::array<char, 1 << 16> buffer{};
    for (;;) {
        const ssize_t n = ::read(sourceFd, buffer.data(), buffer.size());
        if (n == 0) {
            break;
        }
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw RehearsalError(tr("cannot read the database file: %s", {systemReason(errno)}));
        }
        for (ssize_t done = 0; done < n;) {
            const ssize_t w =
                ::write(out.get(), buffer.data() + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR) {
                continue;
            }
            if (w <= 0) {
                throw RehearsalError(tr("cannot write the copy %s: %s",
                                        {path_, systemReason(w < 0 ? errno : ENOSPC)}));
            }
            done += w;
        }
    }
    if (::fsync(out.get()) != 0) {
        throw RehearsalError(tr("cannot write the copy %s: %s", {path_, systemReason(errno)}));
    }
}

void RehearsalCopy::backupAndRestore(const std::string& server, const std::string& source,
                                     const std::string& user, const std::string& password) {
    fromBackup_ = true;
    const std::string passwordFile = folder_ + "/password";
    {
        const Descriptor out(
            ::open(passwordFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (out.get() < 0 || ::write(out.get(), password.data(), password.size()) !=
                                 static_cast<ssize_t>(password.size())) {
            throw RehearsalError(tr("cannot write %s: %s", {passwordFile, systemReason(errno)}));
        }
    }
    const std::string backup = folder_ + "/database.fbk";
    // The server that has the database open reads it in one snapshot; its services write the
    // backup to gbak's standard output, which is this folder's file.
    const Descriptor backupFd(
        ::open(backup.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (backupFd.get() < 0) {
        throw RehearsalError(tr("cannot make %s: %s", {backup, systemReason(errno)}));
    }
    const int savedOut = ::dup(STDOUT_FILENO);
    ::dup2(backupFd.get(), STDOUT_FILENO);
    try {
        runGbak(
            {"gbak", "-b", "-se", server + ":service_mgr", "-user", user, "-fetch_password",
             passwordFile, source, "stdout"},
            [&](const std::string& reason) {
                return tr("cannot start gbak for the online backup of %s through the services "
                          "of the Firebird server %s: %s",
                          {source, server, reason});
            },
            tr("the online backup of %s through the services of the Firebird server %s by "
               "gbak failed (see its messages above)",
               {source, server}));
    } catch (...) {
        ::dup2(savedOut, STDOUT_FILENO);
        ::close(savedOut);
        throw;
    }
    ::dup2(savedOut, STDOUT_FILENO);
    ::close(savedOut);
    runGbak(
        {"gbak", "-c", "-user", user, "-fetch_password", passwordFile, backup, path_},
        [&](const std::string& reason) {
            return tr("cannot start gbak for the restore of the backup into %s: %s",
                      {path_, reason});
        },
        tr("the restore of the backup into %s by gbak failed (see its messages above)", {path_}));
    ::unlink(backup.c_str());
    ::unlink(passwordFile.c_str());
}

void RehearsalCopy::remove() noexcept {
    if (folder_.empty()) {
        return;
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
    restoreHandlers();
    gFolder[0] = '\0';
    folder_.clear();
}

} // namespace update::safety

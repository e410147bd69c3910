/*
 * Makes a temporary copy of a Firebird database in its own folder for a rehearsal run, and removes
 * it again. A local file that can be locked is copied directly. A file on a server, or a local
 * file that another process holds locked, is copied by an online backup and restore through a
 * server's services. The folder's path also goes into a fixed global buffer, so stop-signal
 * handlers can remove the folder's known files if the process is interrupted; remove puts the
 * earlier handlers back. Only one copy's folder can be registered in the process at a time.
 */
#include "update/safety/RehearsalCopy.h"

#include "platform/db/firebird/FirebirdLocation.h"
#include "platform/os/FileDescriptor.h"
#include "platform/os/Os.h"
#include "platform/text/Messages.h"
#include "platform/text/Text.h"
#include "update/safety/ServicesBackup.h"
#include "update/safety/StreamedCopy.h"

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
#include <unistd.h>

namespace update::safety {

namespace {

using platform::text::tr;

constexpr std::array kStopSignals{SIGINT, SIGTERM, SIGHUP};

constexpr const char* kSystemFirebirdConfig = "/etc/firebird/3.0/firebird.conf";

// The folder the signal handler removes: its path, and the previous handlers to restore.
char gFolder[4096];
// Holds the earlier handler of each signal of kStopSignals, at the same index.
struct sigaction gPrevious[kStopSignals.size()];

// Removes every file of gFolder and the folder, with async-signal-safe calls only; the files
// of the copy are plain files in one level.
void removeFolderUnsafeFree() {
    // An empty path means no copy owns a folder, either because remove has run or because no
    // folder was made.
    if (gFolder[0] == '\0') {
        return;
    }
    const int dir = ::open(gFolder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Only the three names the copy writes are unlinked: the database, the backup and the password
    // file. rmdir then succeeds only when nothing else is left in the folder.
    if (dir >= 0) {
        // getdents64 would avoid opendir's allocation; the file names are known instead.
        for (const char* name : {"database.fdb", "database.fbk", "password"}) {
            ::unlinkat(dir, name, 0);
        }
        ::close(dir);
    }
    ::rmdir(gFolder);
}

// Removes the folder, restores this signal's earlier disposition and raises the signal again, so
// the process reacts as it would have without this handler. The raised signal stays blocked while
// the handler runs, since sa_flags lacks SA_NODEFER, and is delivered on return.
extern "C" void onStopSignal(int signal) {
    removeFolderUnsafeFree();
    for (std::size_t i = 0; i < kStopSignals.size(); ++i) {
        if (kStopSignals[i] == signal) {
            ::sigaction(signal, &gPrevious[i], nullptr);
        }
    }
    ::raise(signal);
}

// Saves each earlier handler in gPrevious for restoreHandlers and onStopSignal.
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

} // namespace

// Example: with no folder given and TMPDIR unset or empty, the copy goes under /tmp.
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
    // Multiplies the blocks free to unprivileged users by the fragment size: 1000 blocks of 4096
    // bytes give 4096000 bytes.
    return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
}

// The environment variable wins. Otherwise the last RemoteServicePort line of the system
// configuration is used, with anything after # dropped: "RemoteServicePort = 3051 # x" gives
// localhost/3051. A missing file or setting falls back to port 3050.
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
    // Refuses a path that would not fit in gFolder with its terminator. It also refuses a second
    // copy while another copy's folder is registered, since the handlers know only one folder.
    if (pattern.size() >= sizeof gFolder || gFolder[0] != '\0') {
        throw RehearsalError(tr("cannot make a folder for the copy in %s", {workFolder}));
    }
    // mkdtemp replaces the XXXXXX in place and creates the folder with mode 0700.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw RehearsalError(
            tr("cannot make a folder for the copy in %s: %s", {workFolder, systemReason(errno)}));
    }
    folder_ = pattern;
    path_ = folder_ + "/database.fdb";
    // gFolder is filled before the handlers are installed, so a signal arriving right after
    // installation finds the path.
    std::memcpy(gFolder, folder_.c_str(), folder_.size() + 1);
    installHandlers();
}

RehearsalCopy::RehearsalCopy(const std::string& location, const std::string& workFolder,
                             const std::string& user, const std::string& password) {
    const platform::db::firebird::FirebirdLocation where =
        platform::db::firebird::parseFirebirdLocation(location);
    // A constructor that throws gets no destructor call, so each failure after makeFolder removes
    // the folder itself before rethrowing.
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
    const platform::os::FileDescriptor in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat status {};
    if (in.get() < 0 || ::fstat(in.get(), &status) != 0) {
        throw RehearsalError(
            tr("cannot read the database file %s: %s", {source, systemReason(errno)}));
    }
    if (!S_ISREG(status.st_mode)) {
        throw RehearsalError(tr("the database %s is not a plain file", {source}));
    }
    const auto size = static_cast<std::uint64_t>(status.st_size);
    // The free space is checked against the file's size before the folder is made.
    if (const std::uint64_t free = freeSpace(workFolder); free < size) {
        throw RehearsalError(tr("the work folder %s has %s bytes free, less than the %s bytes of "
                                "the database file; give another with --work-dir",
                                {workFolder, std::to_string(free), std::to_string(size)}));
    }
    makeFolder(workFolder);
    try {
        // If the lock is taken without waiting, the file is copied directly. EWOULDBLOCK means
        // another process holds it, so the copy goes through the local server's backup and restore
        // instead.
        if (::flock(in.get(), LOCK_EX | LOCK_NB) == 0) {
            copyFile(in.get(), source);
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

// Turns StreamError into RehearsalError so that callers catch only one kind of error.
void RehearsalCopy::copyFile(int sourceFd, const std::string& source) {
    try {
        streamCopy(sourceFd, source, path_);
    } catch (const StreamError& error) {
        throw RehearsalError(error.what());
    }
}

void RehearsalCopy::backupAndRestore(const std::string& server, const std::string& source,
                                     const std::string& user, const std::string& password) {
    // Set first, so it stays true even when the backup fails.
    fromBackup_ = true;
    const std::string passwordFile = folder_ + "/password";
    const std::string backup = folder_ + "/database.fbk";
    // On success the backup and password files are unlinked, leaving only the database. On failure
    // they stay until remove deletes the folder; the signal handler also knows their names.
    try {
        // The password reaches the backup and the restore as a file in the folder, not as an
        // argument.
        writePrivateFile(passwordFile, password);
        servicesBackup(server, source, user, passwordFile, backup);
        restoreBackupFile(backup, path_, user, passwordFile);
    } catch (const BackupError& error) {
        throw RehearsalError(error.what());
    }
    ::unlink(backup.c_str());
    ::unlink(passwordFile.c_str());
}

// Does nothing once folder_ is empty, so a second call, such as the destructor after a failed
// constructor, has no effect. remove_all with an error_code reports errors instead of throwing,
// which keeps noexcept. The folder is deleted before the handlers are restored and gFolder is
// cleared, so a stop signal during the deletion still finds the path.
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

#include "update/safety/ServicesBackup.h"

#include "platform/os/ChildProcess.h"
#include "platform/text/Messages.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace update::safety {

namespace {

using platform::text::tr;

// Runs gbak to its end, its standard output into standardOutput when one is given. Throws
// BackupError with cannotStart's message (given the system's reason) when it cannot start, with
// `failed` when it fails.
void runGbak(const std::vector<std::string>& arguments,
             const std::function<std::string(const std::string& reason)>& cannotStart,
             const std::string& failed, int standardOutput = -1) {
    platform::os::ChildProcess gbak;
    if (standardOutput >= 0) {
        gbak.passDescriptor(standardOutput, STDOUT_FILENO);
    }
    if (const int error = gbak.start("gbak", arguments, ""); error != 0) {
        throw BackupError(cannotStart(std::strerror(error)));
    }
    while (gbak.wait(std::chrono::milliseconds(500)) == platform::os::WaitOutcome::TimedOut) {
    }
    if (gbak.running() || !WIFEXITED(gbak.status()) || WEXITSTATUS(gbak.status()) != 0) {
        throw BackupError(failed);
    }
}

int makePrivate(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        throw BackupError(tr("cannot make %s: %s", {path, std::strerror(errno)}));
    }
    return fd;
}

} // namespace

void writePrivateFile(const std::string& path, const std::string& bytes) {
    const int fd = makePrivate(path);
    const bool written =
        ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    const int error = errno;
    ::close(fd);
    if (!written) {
        throw BackupError(tr("cannot write %s: %s", {path, std::strerror(error)}));
    }
}

void servicesBackup(const std::string& server, const std::string& source, const std::string& user,
                    const std::string& passwordFile, const std::string& backupFile) {
    // The services write the backup to gbak's standard output, which is the backup file.
    const int fd = makePrivate(backupFile);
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
               {source, server}),
            fd);
    } catch (...) {
        ::close(fd);
        throw;
    }
    const bool synced = ::fsync(fd) == 0;
    const int error = errno;
    ::close(fd);
    if (!synced) {
        throw BackupError(tr("cannot write %s: %s", {backupFile, std::strerror(error)}));
    }
}

void restoreBackupFile(const std::string& backupFile, const std::string& target,
                       const std::string& user, const std::string& passwordFile) {
    runGbak(
        {"gbak", "-c", "-user", user, "-fetch_password", passwordFile, backupFile, target},
        [&](const std::string& reason) {
            return tr("cannot start gbak for the restore of the backup into %s: %s",
                      {target, reason});
        },
        tr("the restore of the backup into %s by gbak failed (see its messages above)", {target}));
}

} // namespace update::safety

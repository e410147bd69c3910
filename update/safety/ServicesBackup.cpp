#include "update/safety/ServicesBackup.h"

#include "platform/os/ChildProcess.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace update::safety {

namespace {

void runGbak(const std::vector<std::string>& arguments, const std::string& what,
             int standardOutput = -1) {
    platform::os::ChildProcess gbak;
    if (standardOutput >= 0) {
        gbak.passDescriptor(standardOutput, STDOUT_FILENO);
    }
    if (const int error = gbak.start("gbak", arguments, ""); error != 0) {
        throw BackupError("cannot start gbak for the " + what + ": " + std::strerror(error));
    }
    while (gbak.wait(std::chrono::milliseconds(500)) == platform::os::WaitOutcome::TimedOut) {
    }
    if (gbak.running() || !WIFEXITED(gbak.status()) || WEXITSTATUS(gbak.status()) != 0) {
        throw BackupError("the " + what + " by gbak failed (see its messages above)");
    }
}

int makePrivate(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        throw BackupError("cannot make " + path + ": " + std::strerror(errno));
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
        throw BackupError("cannot write " + path + ": " + std::strerror(error));
    }
}

void servicesBackup(const std::string& server, const std::string& source, const std::string& user,
                    const std::string& passwordFile, const std::string& backupFile) {
    // The services write the backup to gbak's standard output, which is the backup file.
    const int fd = makePrivate(backupFile);
    try {
        runGbak({"gbak", "-b", "-se", server + ":service_mgr", "-user", user, "-fetch_password",
                 passwordFile, source, "stdout"},
                "online backup of " + source + " through the services of the Firebird server " +
                    server,
                fd);
    } catch (...) {
        ::close(fd);
        throw;
    }
    const bool synced = ::fsync(fd) == 0;
    const int error = errno;
    ::close(fd);
    if (!synced) {
        throw BackupError("cannot write " + backupFile + ": " + std::strerror(error));
    }
}

void restoreBackupFile(const std::string& backupFile, const std::string& target,
                       const std::string& user, const std::string& passwordFile) {
    runGbak({"gbak", "-c", "-user", user, "-fetch_password", passwordFile, backupFile, target},
            "restore of the backup into " + target);
}

} // namespace update::safety

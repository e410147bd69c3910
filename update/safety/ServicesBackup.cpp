/*
 * Runs gbak as a child process for three kinds of work: an online backup through a server's
 * services written into a local descriptor, a restore sent back from a local descriptor through
 * the services, and a plain local restore of a backup file. Every run goes through runGbak, which
 * maps chosen descriptors of this process onto gbak's, waits for gbak to end and turns a failed
 * start or an unsuccessful exit into BackupError. Files are made new with mode 0600 by
 * makePrivate, which refuses an existing path. servicesBackup closes the descriptor it opens on
 * every path, while servicesBackupInto and servicesRestore leave the caller's descriptors open.
 */
#include "update/safety/ServicesBackup.h"

#include "platform/os/ChildProcess.h"
#include "platform/text/Messages.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace update::safety {

namespace {

using platform::text::tr;

// Where gbak keeps the open file it is handed only to hold its lock.
constexpr int kHeldDescriptor = 3;

// Runs gbak to its end, with the descriptors passed (this program's, gbak's). Throws
// BackupError with cannotStart's message (given the system's reason) when it cannot start, with
// `failed` when it fails.
void runGbak(const std::vector<std::string>& arguments,
             const std::function<std::string(const std::string& reason)>& cannotStart,
             const std::string& failed, const std::vector<std::pair<int, int>>& passed = {}) {
    platform::os::ChildProcess gbak;
    // Each pair maps a descriptor of this process onto a number in gbak: {backupFd, STDOUT_FILENO}
    // makes the backup file gbak's standard output.
    for (const auto& [parentFd, childFd] : passed) {
        gbak.passDescriptor(parentFd, childFd);
    }
    // start reports an errno value, 0 when gbak started; strerror turns it into the reason handed
    // to cannotStart.
    if (const int error = gbak.start("gbak", arguments, ""); error != 0) {
        throw BackupError(cannotStart(std::strerror(error)));
    }
    // Waits in half-second steps until gbak ends, with no overall limit, so a gbak that never ends
    // keeps this call waiting.
    while (gbak.wait(std::chrono::milliseconds(500)) == platform::os::WaitOutcome::TimedOut) {
    }
    // Only a normal exit with status 0 counts as success; a gbak still reported running, one ended
    // by a signal, or a non-zero status all throw `failed`.
    if (gbak.running() || !WIFEXITED(gbak.status()) || WEXITSTATUS(gbak.status()) != 0) {
        throw BackupError(failed);
    }
}

int makePrivate(const std::string& path) {
    // O_EXCL makes the open fail when path already exists, so an old file is never reused or
    // truncated, and 0600 keeps the new file readable by its owner alone.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        throw BackupError(tr("cannot make %s: %s", {path, std::strerror(errno)}));
    }
    return fd;
}

} // namespace

void writePrivateFile(const std::string& path, const std::string& bytes) {
    const int fd = makePrivate(path);
    // One write must store all the bytes: a short write counts as a failure just like an error.
    const bool written =
        ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    // errno is saved before close, which could change it, so the message gives the write's reason.
    const int error = errno;
    ::close(fd);
    if (!written) {
        throw BackupError(tr("cannot write %s: %s", {path, std::strerror(error)}));
    }
}

void servicesBackup(const std::string& server, const std::string& source, const std::string& user,
                    const std::string& passwordFile, const std::string& backupFile) {
    // The backup file is created here, so an existing backupFile fails before gbak is ever
    // started.
    const int fd = makePrivate(backupFile);
    try {
        // The descriptor is closed before the BackupError goes on, and after success as well.
        servicesBackupInto(server, source, user, passwordFile, fd, backupFile);
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
}

void servicesBackupInto(const std::string& server, const std::string& source,
                        const std::string& user, const std::string& passwordFile, int backupFd,
                        const std::string& backupName) {
    // The services write the backup to gbak's standard output, which is the backup file.
    runGbak({"gbak", "-b", "-se", server + ":service_mgr", "-user", user, "-fetch_password",
             passwordFile, source, "stdout"},
            [&](const std::string& reason) {
                return tr("cannot start gbak for the online backup of %s through the services "
                          "of the Firebird server %s: %s",
                          {source, server, reason});
            },
            tr("the online backup of %s through the services of the Firebird server %s by "
               "gbak failed (see its messages above)",
               {source, server}),
            {{backupFd, STDOUT_FILENO}});
    // fsync puts the bytes gbak wrote on the disk before the caller relies on the backup; a fsync
    // failure counts as a failed write of backupName.
    if (::fsync(backupFd) != 0) {
        throw BackupError(tr("cannot write %s: %s", {backupName, std::strerror(errno)}));
    }
}

void servicesRestore(const std::string& server, const std::string& target, const std::string& user,
                     const std::string& passwordFile, int backupFd, int heldFd) {
    // Rewinds to offset 0 so gbak reads the whole backup, whatever reads or writes moved the
    // offset before.
    if (::lseek(backupFd, 0, SEEK_SET) != 0) {
        throw BackupError(tr("cannot read the backup for %s: %s", {target, std::strerror(errno)}));
    }
    // gbak reads the backup from its standard input and sends it to the services, which
    // write the database on the server.
    std::vector<std::pair<int, int>> passed = {{backupFd, STDIN_FILENO}};
    // heldFd becomes gbak's descriptor 3 only when given and distinct from backupFd, which gbak
    // already holds as its standard input.
    if (heldFd >= 0 && heldFd != backupFd) {
        passed.emplace_back(heldFd, kHeldDescriptor);
    }
    // -c -rep creates the database anew in place of target, and the literal "stdin" makes gbak
    // read the backup from descriptor 0.
    runGbak(
        {"gbak", "-c", "-rep", "-se", server + ":service_mgr", "-user", user, "-fetch_password",
         passwordFile, "stdin", target},
        [&](const std::string& reason) {
            return tr("cannot start gbak for the restore of %s through the services of the "
                      "Firebird server %s: %s",
                      {target, server, reason});
        },
        tr("the restore of %s through the services of the Firebird server %s by gbak failed "
           "(see its messages above)",
           {target, server}),
        passed);
}

void restoreBackupFile(const std::string& backupFile, const std::string& target,
                       const std::string& user, const std::string& passwordFile) {
    // A local restore with no -se and no -rep: gbak opens backupFile by name and creates target
    // itself, with no descriptors handed over.
    runGbak(
        {"gbak", "-c", "-user", user, "-fetch_password", passwordFile, backupFile, target},
        [&](const std::string& reason) {
            return tr("cannot start gbak for the restore of the backup into %s: %s",
                      {target, reason});
        },
        tr("the restore of the backup into %s by gbak failed (see its messages above)", {target}));
}

} // namespace update::safety

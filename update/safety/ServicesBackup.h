#pragma once

// Backups of a Firebird database read through the services of the server that holds it (gbak
// with -se): the online copy of a rehearsal and the snapshot of a database on a server. The
// server reads the database in one snapshot while others work on it; the backup travels to a
// local file, and a local backup file is restored into a local database file, or sent back to
// the server to replace the database there (the restore of a snapshot).

#include <stdexcept>
#include <string>

namespace update::safety {

// gbak could not be started or failed; what() says which work failed (gbak's own messages are
// on the standard error of the program).
class BackupError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes bytes into the new file path, mode 0600 (a password for gbak's -fetch_password).
// Throws BackupError.
void writePrivateFile(const std::string& path, const std::string& bytes);

// The online backup of the database source (its path or alias on the server) through the
// services of server ("host" or "host/port") into the new local file backupFile (mode 0600),
// logged in as user with the password in passwordFile. Throws BackupError.
void servicesBackup(const std::string& server, const std::string& source, const std::string& user,
                    const std::string& passwordFile, const std::string& backupFile);

// The same into an open file (its descriptor, named backupName in messages), from its current
// offset; gbak holds the descriptor while it runs, and with it a lock taken on it (flock), also
// after this program was killed. Throws BackupError.
void servicesBackupInto(const std::string& server, const std::string& source,
                        const std::string& user, const std::string& passwordFile, int backupFd,
                        const std::string& backupName);

// Restores a backup of this machine (the open file backupFd, read from its start) over the
// database target (its path or alias on the server) through the services of server: gbak
// sends the backup, the server writes the database anew (gbak -c -rep -se ... stdin). The
// server refuses while anyone is attached to target, which then stays as it was; a restore that
// fails once it has begun leaves no database worth keeping. heldFd (-1: none) is handed to gbak
// as one more open file, so that a lock (flock) held on it lasts as long as gbak runs, also
// after this program was killed. Throws BackupError.
void servicesRestore(const std::string& server, const std::string& target, const std::string& user,
                     const std::string& passwordFile, int backupFd, int heldFd);

// Restores the local backup file into the new local database file target. Throws BackupError.
void restoreBackupFile(const std::string& backupFile, const std::string& target,
                       const std::string& user, const std::string& passwordFile);

} // namespace update::safety

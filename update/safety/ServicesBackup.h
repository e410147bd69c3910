#pragma once

// Backups of a Firebird database read through the services of the server that holds it (gbak
// with -se): the online copy of a rehearsal and the snapshot of a database on a server. The
// server reads the database in one snapshot while others work on it; the backup travels to a
// local file, and a local backup file is restored into a local database file.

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

// Restores the local backup file into the new local database file target. Throws BackupError.
void restoreBackupFile(const std::string& backupFile, const std::string& target,
                       const std::string& user, const std::string& passwordFile);

} // namespace update::safety

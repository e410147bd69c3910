#pragma once

// What the restores of a snapshot share (Restore.h): the file locks that tell a running restore
// from one a kill interrupted, the refusal while others use the database, the check of a
// snapshot's checksum, and the name of the backup that keeps the replaced database of a restore
// through a server.

#include "platform/os/FileDescriptor.h"
#include "update/run/EngineConnections.h"
#include "update/safety/RunJournal.h"
#include "update/safety/Snapshot.h"

#include <optional>
#include <string>
#include <vector>

namespace update::safety {

// The file opened and locked as the engine locks a database file it opens (an exclusive
// flock()); an invalid descriptor when another process holds it (errno EWOULDBLOCK) or it cannot
// be opened.
platform::os::FileDescriptor lockedFile(const std::string& path, int flags);

// The file left by an interrupted restore, opened with flags and locked so that nobody takes it
// while the repair works. Throws LockRefused when a restore still holds it (it is running), and
// SnapshotError when it cannot be opened.
platform::os::FileDescriptor holdLeftFile(const std::string& path, int flags);

// Throws SnapshotError naming the others (as otherAttachments describes them) when there are.
void refuseWhileOthers(const std::vector<std::string>& others);

// Reads the open snapshot file from its current offset to its end and throws SnapshotError when
// its size or SHA-256 is not the one its description gives.
void checkSnapshotFile(int fd, const SnapshotInfo& snapshot);

// The BO_VERSION rows of the database of the connection string (of the type's dialect), on a
// connection of their own: what the verification of a restore compares. Throws
// platform::db::DbError.
std::vector<std::vector<std::string>> versionRowsOf(run::ConnectionFactory& factory,
                                                    const std::string& connectionString,
                                                    const std::string& databaseType);

// A new name in folder (a folder of this machine or a server's, ended by its delimiter) for the
// backup of the database that a restore replaces: it begins with "replaced-" so that the
// snapshots of the database and their clean-up never take it for one of theirs.
std::string keptBackupName(const std::string& folder, const std::string& identity,
                           const std::string& extension);

// The folder of a file, with its delimiter ('/' or a Windows server's '\').
std::string folderOf(const std::string& path);

// The records of the restore that the journal holds unfinished, read from its records.
struct UnfinishedRestore {
    std::optional<JournalRecord> started; // none: no unfinished restore
    std::optional<JournalRecord> replacing;
    bool verified = false;

    std::string method() const; // the snapshot's method, method::kFirebirdFile for old records
};
UnfinishedRestore unfinishedRestore(const std::vector<JournalRecord>& records);

} // namespace update::safety

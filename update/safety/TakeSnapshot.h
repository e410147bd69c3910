#pragma once

// Taking the snapshot of a database before the first change of its update (Snapshot.h), and
// the room it needs:
// - a Firebird database in a local file: the engine holds the file in its backup mode (ALTER
//   DATABASE BEGIN BACKUP: the file stays as it is and changes go to a delta file beside it),
//   the file is copied through bounded buffers, its checksum taken on the way, and the engine
//   merges the delta back (END BACKUP); the copy's header is set back to the normal state, as
//   "nbackup -F" does, and read-only, so that opening the copy to verify it leaves it as its
//   checksum says (SnapshotHeader.h). This holds whoever else has the database open, and needs
//   no server;
// - a Firebird database on a server: an online backup through the server's services (gbak),
//   verified by a restore into a temporary file;
// - MSSQL: BACKUP DATABASE ... WITH COPY_ONLY into the snapshot folder as the server sees it,
//   verified by the server (RESTORE VERIFYONLY, its file list against the database's pages);
// - Oracle: no snapshot; the run is refused unless the administrator says --no-snapshot.
// Every copy is verified: it opens, and its BO_VERSION rows and page count are the original's.

#include "update/run/EngineConnections.h"
#include "update/safety/Snapshot.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace update::safety {

// Tells the run journal of a step before it is taken; throws JournalError to stop it.
using JournalStep = std::function<void(const JournalRecord&)>;

// Takes the verified snapshot of the database of the connection string (of the type's
// dialect) into the folder of the settings, its description beside it; the steps that leave
// something to repair (the snapshot begun, the backup mode) go to journal first. A snapshot that
// fails leaves nothing of itself. Throws SnapshotError (the run is refused), JournalError.
SnapshotInfo takeSnapshot(run::ConnectionFactory& factory, const std::string& databaseType,
                          const std::string& connectionString, const SnapshotSettings& settings,
                          const JournalStep& journal);

// The room for a snapshot: the folder, the bytes it needs and the bytes free there (none for a
// folder on an MSSQL server, which this machine cannot see).
struct SnapshotRoom {
    std::string folder;
    std::uint64_t needed = 0;
    std::optional<std::uint64_t> available;

    bool enough() const { return !available || *available >= needed; }
};

// The room a snapshot of the database needs and has, read on a connection to it. Throws
// SnapshotError (an Oracle database, a folder whose free space cannot be read) and
// platform::db::DbError.
SnapshotRoom snapshotRoom(platform::db::Connection& connection, const std::string& databaseType,
                          const std::string& connectionString, const SnapshotSettings& settings);

// Ends the engine's backup mode of a Firebird database that a stopped snapshot left in it;
// false when it was not in it. Throws platform::db::DbError.
bool endBackupMode(run::ConnectionFactory& factory, const std::string& connectionString);

// Removes what a stopped snapshot left: the file being written, the files of its verification,
// and the snapshot itself when it has no description. A backup on an MSSQL server is left.
void discardUnfinishedSnapshot(const std::string& path, const std::string& partial,
                               const std::string& how);

// Removes the snapshots of the database beyond the newest settings.keep (removeOlderSnapshots),
// the backup files of MSSQL through the server. Returns what could not be removed.
std::vector<std::string> pruneSnapshots(run::ConnectionFactory& factory,
                                        const std::string& databaseType,
                                        const std::string& connectionString,
                                        const SnapshotSettings& settings,
                                        const SnapshotInfo& current);

// What a restore compares: the BO_VERSION rows (ID, BDVERSION, UPDATEUSER, UPDATEDATE) in
// order of ID, the version of the newest, and the database's pages (0 when not known).
struct DatabaseState {
    std::vector<std::vector<std::string>> versionRows;
    std::string version;
    std::uint64_t pages = 0;
};
// Throws platform::db::DbError.
DatabaseState readDatabaseState(platform::db::Connection& connection,
                                const std::string& databaseType);

} // namespace update::safety

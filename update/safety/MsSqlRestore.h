#pragma once

// Putting back the snapshot of an MSSQL database (Restore.h): the snapshot is a backup file the
// server wrote (BACKUP DATABASE ... COPY_ONLY) into a folder it sees, and the server restores
// it, on a connection to its master database:
// - refused while other sessions use the database (sys.dm_exec_sessions; the update lock's own
//   session left out);
// - the database as it is is kept first: a COPY_ONLY backup into the snapshot's folder
//   ("replaced-...");
// - RESTORE DATABASE [name] FROM DISK = N'snapshot' WITH REPLACE, CHECKSUM;
// - verified: the restored database's BO_VERSION rows are the snapshot's;
// - a restore that fails or does not verify restores the kept backup the same way; the kept
//   backup is removed (xp_delete_file) once the restored database is verified.
// The journal says when the server begins to replace the database: a start after a kill before
// then leaves the database, after it restores the kept backup over it unless the restored
// database had been verified.

#include "update/run/EngineConnections.h"
#include "update/safety/Restore.h"
#include "update/safety/RestoreSteps.h"

#include <functional>
#include <string>

namespace update::safety {

// Throws what restoreSnapshot throws.
void restoreMsSqlBackup(RunSafety& safety, run::ConnectionFactory& factory,
                        const SnapshotInfo& snapshot, const std::string& connectionString,
                        const RestoreProgress& progress);

// Throws what repairInterruptedRestore throws.
RestoreRepair repairMsSqlRestore(const UnfinishedRestore& restore, run::ConnectionFactory& factory,
                                 const std::string& connectionString,
                                 const std::function<void(const JournalRecord&)>& journal);

} // namespace update::safety

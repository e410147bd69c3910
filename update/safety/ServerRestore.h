#pragma once

// Putting back the snapshot of a Firebird database on a server (Restore.h): the snapshot is a
// backup through the server's services kept on this machine (TakeSnapshot.h), and the restore
// sends it back to the services, which write the database anew (gbak -c -rep -se, the backup
// read from this machine).
//
// Refused while others are attached (the server would refuse to replace the database anyway).
// First the database as it is is kept: its online backup through the services into the
// snapshot's folder ("replaced-..."), locked (flock) by this process and by every gbak it starts,
// so that a start that finds the journal can tell a running restore from an interrupted one.
// Then the snapshot is restored over the database and verified (it opens under the update lock,
// its BO_VERSION rows are the snapshot's); a restore that fails or does not verify restores the
// kept backup over the database, unless the server never replaced it (the database's creation
// time is the one it had). The kept backup goes once the restored database is verified.
//
// The journal says when the server begins to replace the database (the kept backup's SHA-256
// and the database's creation time): a start after a kill before then removes the kept backup
// and leaves the database; after it, it restores the kept backup over the database unless the
// restored database had been verified.

#include "update/run/EngineConnections.h"
#include "update/safety/Restore.h"
#include "update/safety/RestoreSteps.h"

#include <functional>
#include <string>

namespace update::safety {

// Throws what restoreSnapshot throws.
void restoreThroughServices(RunSafety& safety, run::ConnectionFactory& factory,
                            const SnapshotInfo& snapshot, const std::string& connectionString,
                            const RestoreProgress& progress);

// Throws what repairInterruptedRestore throws.
RestoreRepair repairServicesRestore(const UnfinishedRestore& restore,
                                    run::ConnectionFactory& factory,
                                    const std::string& connectionString,
                                    const std::function<void(const JournalRecord&)>& journal);

} // namespace update::safety

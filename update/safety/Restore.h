#pragma once

// Putting a snapshot back (update-db --restore), in the way its database is reached:
// - a Firebird database in a local file: the snapshot (Snapshot.h) replaces the database file
//   (below);
// - a Firebird database on a server: the snapshot, a backup through the server's services, is
//   sent back to the server's services, which write the database anew (ServerRestore.h);
// - MSSQL: the server restores its backup file (MsSqlRestore.h).
// Each is refused while others use the database, runs under the update lock and the run journal
// of the restore (RunSafety, entered for an update), keeps the replaced database until the
// restored one is verified (its BO_VERSION rows are the snapshot's), puts it back when the
// restore fails, and journals each step so that the next start repairs a restore that a kill
// interrupted (repairInterruptedRestore).
//
// A local file: the snapshot is copied beside the database (its checksum checked on the way)
// while nobody else is attached. Then the lock's own connection ends, this process takes the
// file's lock (the exclusive flock() the engine takes on a file it opens), and the two files swap
// names: the database becomes the replaced one, the copy becomes the database. The replaced
// database stays until the restored one has been opened under the update lock and found to hold
// the snapshot's BO_VERSION rows and pages; then it is removed. A restore that fails puts the
// replaced database back.
//
// While it runs the restoring process holds the lock of the copy or of the replaced database
// (or both), or the update lock, so that a start that finds its journal can tell a running
// restore from one that a kill interrupted; the start repairs an interrupted one before anything
// opens the database: the database as it was before the restore, or, when the restored one had
// been verified, the restored one without the replaced.

#include "update/run/EngineConnections.h"
#include "update/safety/RunJournal.h"
#include "update/safety/Snapshot.h"

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace update::safety {

class RunSafety;

// A restore that began and failed; the database is as it was before it. what() says why.
class RestoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What a restore tells while it works: what it does, and the bytes of the snapshot copied of
// all of them.
struct RestoreProgress {
    std::function<void(const std::string&)> tell;
    std::function<void(std::uint64_t done, std::uint64_t total)> copied;

    // Tells what the restore does now, to whoever listens.
    void say(const std::string& text) const {
        if (tell) {
            tell(text);
        }
    }
};

// Puts the snapshot back over the database of the connection string (of the type's dialect);
// safety has entered that database for an update. Throws SnapshotError (the restore is refused
// and nothing changed: others attached, the snapshot damaged or of another kind), RestoreError,
// JournalError, LockRefused. A restore whose replaced database could not be put back leaves the
// journal unfinished (RunSafety::leaveUnfinished), for the next start to try again.
void restoreSnapshot(RunSafety& safety, run::ConnectionFactory& factory,
                     const SnapshotInfo& snapshot, const std::string& databaseType,
                     const std::string& connectionString, const RestoreProgress& progress);

// What the repair of an interrupted restore found and did.
struct RestoreRepair {
    bool interrupted = false;       // the journal holds a restore that began and did not end
    std::string snapshot;           // its snapshot
    bool putBack = false;           // the database as it was before the restore came back
    bool restoredKept = false;      // the restored database had been verified: it stays
    bool databaseUntouched = false; // the restore had not swapped the files yet
};

// Repairs what a restore that a kill interrupted left (the records of an unfinished journal),
// before the update lock is taken (the database may be missing or half written until then); a
// local file without opening the database, a server's database through the server, reached by
// the connection string of the start; nothing when the journal holds no unfinished restore.
// The repair ends the restore in the journal through `journal` before it removes the backup of
// the replaced database. Throws LockRefused when the restoring process still runs (it holds its
// files), SnapshotError when the database cannot be put right, JournalError.
RestoreRepair repairInterruptedRestore(const std::vector<JournalRecord>& records,
                                       run::ConnectionFactory& factory,
                                       const std::string& connectionString,
                                       const std::function<void(const JournalRecord&)>& journal);

// The other attachments of a Firebird database, as the connection sees them (the update lock's
// holder and the connection itself left out): "user (process, since time)" each. Throws
// platform::db::DbError.
std::vector<std::string> otherAttachments(platform::db::Connection& connection);

} // namespace update::safety

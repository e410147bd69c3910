#pragma once

// Putting a snapshot back (update-db --restore): the snapshot of a Firebird database in a
// local file (Snapshot.h) replaces the database file.
//
// Under the update lock and the run journal of the restore (RunSafety, entered for an update)
// the snapshot is copied beside the database (its checksum checked on the way) while nobody
// else is attached. Then the lock's own connection ends, this process takes the file's lock
// (the exclusive flock() the engine takes on a file it opens), and the two files swap names:
// the database becomes the replaced one, the copy becomes the database. The replaced database
// stays until the restored one has been opened under the update lock and found to hold the
// snapshot's BO_VERSION rows and pages; then it is removed. A restore that fails puts the
// replaced database back.
//
// While it runs the restoring process holds the lock of the copy or of the replaced database
// (or both), or the update lock, so that a start that finds its journal can tell a running
// restore from one that a kill interrupted; the start repairs an interrupted one before anything
// opens the database (repairInterruptedRestore): the database as it was before the restore, or,
// when the restored one had been verified, the restored one without the replaced.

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
};

// Puts the snapshot back over the database of the connection string (a Firebird database in a
// local file); safety has entered that database for an update. Throws SnapshotError (the
// restore is refused and nothing changed: others attached, the snapshot damaged or of another
// kind), RestoreError, JournalError, LockRefused.
void restoreSnapshot(RunSafety& safety, run::ConnectionFactory& factory,
                     const SnapshotInfo& snapshot, const std::string& connectionString,
                     const RestoreProgress& progress);

// What the repair of an interrupted restore found and did.
struct RestoreRepair {
    bool interrupted = false;       // the journal holds a restore that began and did not end
    std::string snapshot;           // its snapshot
    bool putBack = false;           // the database as it was before the restore came back
    bool restoredKept = false;      // the restored database had been verified: it stays
    bool databaseUntouched = false; // the restore had not swapped the files yet
};

// Repairs the files of a restore that a kill interrupted (the records of an unfinished
// journal), without opening the database; nothing when the journal holds no unfinished
// restore. Throws LockRefused when the restoring process still runs (it holds its files), and
// SnapshotError when the files cannot be put right.
RestoreRepair repairInterruptedRestore(const std::vector<JournalRecord>& records);

// The other attachments of a Firebird database, as the connection sees them (the update lock's
// holder and the connection itself left out): "user (process, since time)" each. Throws
// platform::db::DbError.
std::vector<std::string> otherAttachments(platform::db::Connection& connection);

} // namespace update::safety

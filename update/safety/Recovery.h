#pragma once

// The recovery of an interrupted run, from its journal (RunJournal.h): what the run left to put
// back, putting it back, and the report of it for the administrator.

#include "update/safety/Restore.h"
#include "update/safety/RunJournal.h"
#include "update/safety/Snapshot.h"

#include <optional>
#include <string>
#include <vector>

namespace update::safety {

// What an unfinished journal says about its run.
struct InterruptedRun {
    std::string started;             // local time
    std::string user;                // who ran it
    std::string host;                // on which machine
    std::string pid;                 // its process
    std::string program;             // update or update-db
    int kind = -1;                   // the update kind that had started and not ended, -1 none
    std::string item;                // the item (its file) that had started and not ended
    bool inBulkWrites = false;       // forced writes were off (the BLOB filling)
    bool fastUpdate = false;         // ... for the whole database update (with its snapshot)
    bool registryReplaced = false;   // the saved connection was replaced and not put back
    int signal = 0;                  // the signal that stopped it, 0 when it was killed
    bool backupMode = false;         // the engine's backup mode, begun for a snapshot, not ended
    bool snapshotUnfinished = false; // a snapshot begun, neither finished nor failed
    std::string snapshotPath;        // its name, the file being written, its method
    std::string snapshotPartial;
    std::string snapshotMethod;
    std::optional<SnapshotInfo> snapshot; // the run's finished snapshot
    bool restoring = false;               // a restore began and did not end
    bool connectionLost = false;          // it ended after its connection to the database was lost
};

// Reads the run out of the records of an unfinished journal.
InterruptedRun interruptedRun(const std::vector<JournalRecord>& records);

// The registry values a journal saved, as records "registry-key" and "registry-value"
// (RunJournal.h). Puts them back exactly as they were: a value that was absent is removed, a key
// the run made is removed again when nothing else lies in it. Throws
// platform::registry::StoreError.
void restoreRegistryRecords(const std::vector<JournalRecord>& records);

// The records that save the product's saved connection as it stands now in the registry store.
// Throws platform::registry::StoreError.
std::vector<JournalRecord> savedConnectionRecords();

// What was recovered, for the report.
struct Recovered {
    bool forcedWrites = false; // forced writes put back on
    // Why what was written without them could not be flushed to the disk from here; empty when
    // it was, or nothing was put back on.
    std::string notFlushed;
    bool registry = false;        // the saved connection put back
    bool backupMode = false;      // the engine's backup mode ended
    bool snapshotRemoved = false; // the unfinished snapshot removed
    RestoreRepair restore;        // the files of an interrupted restore put right
};

// The report of an interrupted run and its recovery, in the user's language (the programs' own
// messages), or (russian) in Russian whatever the user's language (the window's box): it says
// that the last run was interrupted ("interrupted", "прерван"), when, by whom, where it stopped and
// what was recovered.
std::string describeRecovery(const InterruptedRun& run, const Recovered& recovered, bool russian);

} // namespace update::safety

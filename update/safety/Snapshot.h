#pragma once

// Snapshots: the copy of a database taken before the first change of a database update and
// verified, so that the database can be put back as it was with one command (Restore.h). A
// snapshot is a file in the snapshot folder (the state folder's "snapshots/", or the folder the
// administrator gives) named after its database (databaseFileStem) and the time it was taken,
// and a description beside it (the same name and ".info", written last: a snapshot without
// one is unfinished). The description holds what a restore checks: the SHA-256 of the file, the
// database's version, page count and BO_VERSION rows when it was taken.
//
// An MSSQL snapshot is a backup file that the server writes into a folder as the server sees
// it; its description stays in the state folder's "snapshots/".

#include "update/console/RunReport.h"
#include "update/safety/RunJournal.h"
#include "update/safety/UpdateLock.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace update::safety {

// A snapshot that cannot be taken, verified or found. The run it was for is refused for the
// database's safety (exit status 5) and changes nothing; what() says why.
class SnapshotError : public SafetyRefusal {
public:
    using SafetyRefusal::SafetyRefusal;
};

// How a snapshot was made.
namespace method {
// A Firebird database file copied while the engine held it in backup mode, then fixed up.
inline constexpr const char* kFirebirdFile = "firebird-file";
// A Firebird database on a server, an online backup through the server's services (gbak).
inline constexpr const char* kFirebirdServices = "firebird-services";
// An MSSQL database, BACKUP DATABASE ... WITH COPY_ONLY by the server.
inline constexpr const char* kMsSqlBackup = "mssql-backup";
} // namespace method

struct SnapshotInfo {
    std::string path;         // the snapshot (for MSSQL as the server sees it)
    std::string method;       // see above
    std::string identity;     // databaseIdentity of its database
    std::string databaseType; // FIREBIRD, INTRBASE or MSSQL
    std::string connection;   // the database's connection string without its password
    std::string taken;        // local time, "YYYY-MM-DD HH:MM:SS"
    std::uint64_t size = 0;   // bytes
    std::string sha256;       // of the file; empty for MSSQL (the server's own page checksums)
    std::string version;      // the database's version (its newest BO_VERSION row)
    std::uint64_t pages = 0;  // the database's pages; 0 where a backup cannot tell them
    std::vector<std::vector<std::string>> versionRows; // ID, BDVERSION, UPDATEUSER, UPDATEDATE

    bool operator==(const SnapshotInfo&) const = default;
};

// What the administrator says of snapshots.
struct SnapshotSettings {
    bool take = true;                  // false with --no-snapshot
    std::optional<std::string> folder; // --snapshot-dir
    int keep = 1;                      // --keep-snapshots: the newest kept of a database
};

// A new name made of stem, the local time, a counter of three digits and extension
// ("STEM-20240506-070809-001.fdb"): the first for which taken(name) is false, so that the names
// of one stem sort in the order they were made.
std::string newTimedName(const std::string& stem, const std::string& extension,
                         const std::function<bool(const std::string&)>& taken);

// The description file of a snapshot in folder: the snapshot's file name and ".info".
std::string infoFileOf(const std::string& folder, const std::string& snapshotPath);

// The local folder of the snapshots (with a trailing '/'): the one given, else the state
// folder's "snapshots/"; MSSQL keeps its descriptions in the state folder's one always.
std::string snapshotFolder(const std::optional<std::string>& given);
// The folder made (mode 0700, its parents too) when missing. Throws SnapshotError.
std::string prepareSnapshotFolder(const std::optional<std::string>& given);

// Writes the description (replacing the file atomically, mode 0600). Throws SnapshotError.
void writeSnapshotInfo(const SnapshotInfo& info, const std::string& infoFile);
// Reads a description. Throws SnapshotError naming the file.
SnapshotInfo readSnapshotInfo(const std::string& infoFile);

// The finished snapshots of the database in folder, the newest first. Descriptions that
// cannot be read are passed over.
std::vector<SnapshotInfo> snapshotsOf(const std::string& folder, const std::string& identity);

// The snapshot a restore puts back: the one at path (its description beside it, or for MSSQL
// in the state folder's "snapshots/"), or with an empty path the newest of the database in
// folder. Throws SnapshotError when there is none, or it belongs to another database.
SnapshotInfo findSnapshot(const std::string& path, const std::string& folder,
                          const std::string& identity);

// Removes the finished snapshots of the database in folder beyond the newest keep, and the
// unfinished ones (files of the database without a description) but the one at current. A
// backup file on an MSSQL server is removed by removeServerFile (which throws what it cannot).
// Returns what it could not remove, one line each.
std::vector<std::string>
removeOlderSnapshots(const std::string& folder, const std::string& identity, int keep,
                     const std::string& current,
                     const std::function<void(const std::string&)>& removeServerFile = {});

// The command that puts the snapshot back:
// "update-db --restore 'PATH' --connection 'CONNECTION'" (quoted for a POSIX shell).
std::string restoreCommand(const SnapshotInfo& info);

// The connection string without its password.
std::string connectionWithoutPassword(const std::string& connectionString);

// What a report of a run or a restore says of the snapshot.
console::SnapshotSummary snapshotSummary(const SnapshotInfo& info);

// The journal record of a finished snapshot (event::kSnapshotTaken) and back.
JournalRecord snapshotRecord(const SnapshotInfo& info);
SnapshotInfo snapshotOfRecord(const JournalRecord& record);

} // namespace update::safety

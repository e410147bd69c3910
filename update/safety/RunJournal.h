#pragma once

// The run journal: one file per database in the state folder (StateFolder.h), mode 0600, in which
// a run writes, before each step that leaves something to repair, what the repair needs: the
// saved registry values before they are overwritten, a switch of forced writes, the start and end
// of each kind and item. Each record replaces the whole file atomically and reaches the disk
// before the step is taken. A run that ends (in any way but a kill or a lost connection) closes
// its journal with an "ended" record; a journal without one belongs to a run that was
// interrupted, or to a run that is still going.
//
// The file is text: a first line "korvel-update-journal 1", then one record per line, its event
// name and its fields separated by tabs; bytes below 0x20, 0x7F and '%' in a field are written as
// '%' and two hexadecimal digits.

#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace update::safety {

// A journal that cannot be read or written; what() names the file and the reason.
class JournalError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Events of the records and their fields.
namespace event {
inline constexpr const char* kDatabase = "database";        // identity of the database
inline constexpr const char* kStarted = "started";          // time, user, host, process id, program
inline constexpr const char* kRegistryKey = "registry-key"; // key path, "present" or "absent"
inline constexpr const char* kRegistryValue = "registry-value";       // key path, name, type or
                                                                      // "absent", data in hex
inline constexpr const char* kRegistryRestored = "registry-restored"; // time
inline constexpr const char* kForcedWritesOff = "forced-writes-off";  // time[, "update"]
inline constexpr const char* kForcedWritesOn = "forced-writes-on";    // time
inline constexpr const char* kKindStarted = "kind-started";           // kind, time
inline constexpr const char* kKindEnded = "kind-ended";               // kind, "ok"/"failed", time
inline constexpr const char* kItemStarted = "item-started";           // file, time
inline constexpr const char* kItemEnded = "item-ended";               // file, "ok"/"failed", time
inline constexpr const char* kSignal = "signal";                      // signal number, time
inline constexpr const char* kConnectionLost = "connection-lost";     // time, how the run ended
inline constexpr const char* kRecovered = "recovered";                // time, what was done
inline constexpr const char* kEnded = "ended";                        // time, how
// A snapshot (Snapshot.h): begun (its path, the unfinished file, method, time), the engine's
// backup mode switched for it ("begin" before, "end" after, time), finished (snapshotRecord),
// failed (reason, time).
inline constexpr const char* kSnapshotStarted = "snapshot-started";
inline constexpr const char* kBackupMode = "backup-mode";
inline constexpr const char* kSnapshotTaken = "snapshot-taken";
inline constexpr const char* kSnapshotFailed = "snapshot-failed";
// A restore (Restore.h): begun (snapshot, database file, the new file being written, the name
// the replaced database takes, time, and how: the snapshot's method, a local file when none),
// the files swapped, the restored database verified, ended ("restored", "failed" or "put back",
// time). A restore through a server (a Firebird server's services, MSSQL) keeps a backup of the
// replaced database instead of its file, and says before the server begins to replace the
// database (the backup's SHA-256 when it is a file of this machine, the database's creation
// time, time).
inline constexpr const char* kRestoreStarted = "restore-started";
inline constexpr const char* kRestoreSwapped = "restore-swapped";
inline constexpr const char* kRestoreReplacing = "restore-replacing";
inline constexpr const char* kRestoreVerified = "restore-verified";
inline constexpr const char* kRestoreEnded = "restore-ended";
} // namespace event

// The second field of event::kForcedWritesOff when they went off for the whole database update
// (the fast update); the BLOB filling's switch has none.
inline constexpr const char* kForcedWritesForUpdate = "update";

struct JournalRecord {
    std::string event;
    std::vector<std::string> fields;

    // The field at index, or the empty text.
    std::string field(std::size_t index) const {
        return index < fields.size() ? fields[index] : std::string();
    }
    bool operator==(const JournalRecord&) const = default;
};

// The text of a journal and back. parseJournal throws JournalError naming file.
std::string formatJournal(const std::vector<JournalRecord>& records);
std::vector<JournalRecord> parseJournal(const std::string& text, const std::string& file);

// The same text form under another first line (the description of a snapshot uses it), and
// back. parseRecordFile throws JournalError with the message cannotRead (an English pattern of
// the catalogue, marked with trNoop) given the file and why.
std::string formatRecordFile(const std::string& header, const std::vector<JournalRecord>& records);
std::vector<JournalRecord> parseRecordFile(const std::string& text, const std::string& header,
                                           const std::string& file, const char* cannotRead);

// The stem of the file names that belong to a database (its journal, its snapshots): the last
// part of its identity in characters every file system takes, and a hash of the whole identity.
std::string databaseFileStem(const std::string& databaseIdentity);

// The journal file of a database in the state folder (a name made of the database's identity).
std::string journalFileOf(const std::string& stateFolder, const std::string& databaseIdentity);

// The records of a journal file; nothing when there is none. Throws JournalError naming the file
// when it cannot be read or is not a journal.
std::optional<std::vector<JournalRecord>> readJournal(const std::string& file);

// True when the records hold no "ended" record.
bool unfinished(const std::vector<JournalRecord>& records);

// The current local time as the journal writes it ("YYYY-MM-DD HH:MM:SS").
std::string journalTime();

// A journal being written. Safe to use from the thread that handles signals as well.
class RunJournal {
public:
    // Writes a new journal of the records at file, replacing what was there (mode 0600).
    // Throws JournalError.
    RunJournal(std::string file, std::vector<JournalRecord> records);

    const std::string& file() const { return file_; }
    std::vector<JournalRecord> records() const;

    // Adds a record and writes the journal; it is on the disk when this returns. Throws
    // JournalError (the record is then not kept).
    void append(JournalRecord record);
    // Appends the "ended" record; later calls do nothing. Throws JournalError.
    void close(const std::string& how);
    bool closed() const;

private:
    void write(const std::vector<JournalRecord>& records) const;

    std::string file_;
    mutable std::mutex mutex_;
    std::vector<JournalRecord> records_;
    bool closed_ = false;
};

} // namespace update::safety

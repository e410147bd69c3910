#pragma once

// What the fault trials of the update lock and the run journal share: a generated release package
// long enough to reach the BLOB filling, a run of a built program that is killed at a chosen point
// of its work, and the checks of a database after it.

#include "platform/db/Connection.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace safetytest {

// Where a run is killed (SIGKILL, or the signal runKilledAt is given): after the given line of its
// standard output, once it has opened the given number of data files of the watched folder (the
// BLOB filling reads one per row), once its journal (journalFile, in the watched folder) holds a
// record of journalEvent (with journalField as its first field, when given), or once it has
// made a file whose name ends with createdSuffix in the watched folder. The kill comes as soon
// as the test sees the point; the run may have gone on a little by then.
struct KillPoint {
    int afterLine = 0;
    int afterDataFiles = 0;
    std::string journalEvent;
    std::string journalField;
    std::filesystem::path journalFile;
    std::string createdSuffix;

    static KillPoint afterOutputLine(int line);
    static KillPoint afterDataFile(int count);
    static KillPoint afterJournalRecord(const std::filesystem::path& journal,
                                        const std::string& event, const std::string& field = "");
    static KillPoint onceMade(const std::string& suffix);
    std::string describe() const;
};

struct KilledRun {
    bool reached = false; // the point came before the program ended, and it was killed there
    int status = -1;      // exit status when it ended by itself
    std::string out;      // standard output up to the kill
    std::string err;
};

// Runs program with arguments, its standard error in folder/err, killed at point (a point of
// zero lines and zero files and no event or suffix: never); watchFolder is the folder of the data
// files, of the journal or of the made file. A run that takes longer than limit is killed and
// counts as not reached.
KilledRun runKilledAt(const std::string& program, const std::vector<std::string>& arguments,
                      const std::filesystem::path& folder, const KillPoint& point,
                      const std::filesystem::path& watchFolder,
                      std::chrono::seconds limit = std::chrono::seconds(120), int signal = 9);

// A started program whose standard output is read line by line.
class WatchedProgram {
public:
    WatchedProgram(const std::string& program, const std::vector<std::string>& arguments,
                   const std::filesystem::path& folder);
    ~WatchedProgram();
    WatchedProgram(const WatchedProgram&) = delete;
    WatchedProgram& operator=(const WatchedProgram&) = delete;

    pid_t pid() const { return pid_; }
    // Reads its output until a line holding text has come; false when it ended (or the limit
    // passed) before.
    bool waitForLine(const std::string& text, std::chrono::seconds limit);
    // Reads the rest of its output and waits for its end; the exit status, -1 after a signal.
    int wait(std::chrono::seconds limit);
    const std::string& out() const { return out_; }
    std::string err() const;

private:
    pid_t pid_ = -1;
    int pipe_ = -1;
    std::string out_;
    std::size_t scanned_ = 0;
    std::filesystem::path folder_;
};

// A release package for the sample database (4.1 to 4.2): script files of many small statements,
// one of them with a BLOB group filling `blobs` rows from data files of `blobSize` bytes. With
// gate, the second script file begins with a statement that waits until the table T_GATE (which
// the test makes) holds a row: a run stays there, in its scripts, until the test opens the gate.
void writeLongPackage(const std::filesystem::path& folder, int blobs, std::size_t blobSize,
                      bool gate = false);

// A release package for the sample database (4.1 to 4.2) whose one script file changes the
// schema and the data (a new table with rows, a new column, changed and deleted rows, a new
// index, a generator moved on), then fails with STOP_ON_EXCEPTION: the update ends with errors
// halfway, leaving its changes and no new version.
void writeHalfwayPackage(const std::filesystem::path& folder);

// Adds a table of BLOB values, megabytes in all, to the database: a database whose copy takes a
// while.
void addBulk(const std::string& database, int megabytes);

// Makes the table T_GATE in the database, and opens it (a row, committed).
void makeGate(const std::string& database);
void openGate(const std::string& database);

// The output of "gfix -v -full" on the database, and whether it found no error (warnings of
// orphan pages allowed).
struct Validation {
    bool clean = false;
    std::string report;
};
// The database is a file or a server's location; SYSDBA logs in with the password.
Validation validateDatabase(const std::string& database, const std::filesystem::path& folder,
                            const std::string& password = "masterkey");

// Every row of every table of the database (the BLOB values of T_BULK by their lengths) and the
// values of its generators: what a restore must give back.
std::string databaseDump(platform::db::Connection& connection);

// The schema of the database (a file or a server's location) as "isql-fb -x" extracts it,
// SYSDBA logged in with the password; its streams in folder. Empty when isql-fb fails.
std::string extractedSchema(const std::string& database, const std::string& password,
                            const std::filesystem::path& folder);

// The number of the environment variable, or fallback when it is not set.
int trialCount(const char* variable, int fallback);

} // namespace safetytest

#pragma once

// What the fault trials of the update lock and the run journal share: a generated release package
// long enough to reach the BLOB filling, a run of a built program that is killed at a chosen point
// of its work, and the checks of a database after it.

#include <chrono>
#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace safetytest {

// Where a run is killed (SIGKILL, or the signal runKilledAt is given): after the given line of its
// standard output, or once it has opened the given number of data files of a folder (the BLOB
// filling reads one per row).
struct KillPoint {
    int afterLine = 0;
    int afterDataFiles = 0;
    std::string describe() const;
};

struct KilledRun {
    bool reached = false; // the point came before the program ended, and it was killed there
    int status = -1;      // exit status when it ended by itself
    std::string out;      // standard output up to the kill
    std::string err;
};

// Runs program with arguments, its standard error in folder/err, killed at point (a point of
// zero lines and zero files: never). A run that takes longer than limit is killed and counts as
// not reached.
KilledRun runKilledAt(const std::string& program, const std::vector<std::string>& arguments,
                      const std::filesystem::path& folder, const KillPoint& point,
                      const std::filesystem::path& dataFolder,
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

// Makes the table T_GATE in the database, and opens it (a row, committed).
void makeGate(const std::string& database);
void openGate(const std::string& database);

// The output of "gfix -v -full" on the database, and whether it found no error (warnings of
// orphan pages allowed).
struct Validation {
    bool clean = false;
    std::string report;
};
Validation validateDatabase(const std::string& database, const std::filesystem::path& folder);

// The number of the environment variable, or fallback when it is not set.
int trialCount(const char* variable, int fallback);

} // namespace safetytest

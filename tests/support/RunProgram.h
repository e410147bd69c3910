#pragma once

// Runs a built program as a user would, with its standard streams in files of a folder of the
// test, and gives back its exit status and what it wrote.

#include <chrono>
#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace testsupport {

struct ProgramOutcome {
    int status = -1; // the exit status; -1 when the program ended by a signal
    int signal = 0;  // the signal that ended it, 0 when it exited
    std::string out; // empty when standard output went to a file named in ProgramStreams
    std::string err; // likewise for standard error
};

// What a program reads and where it writes; by default the files "in", "out" and "err" of the
// folder given with it.
struct ProgramStreams {
    std::string input;
    // Another file or device for standard output, such as /dev/full; what goes there is not read
    // back.
    std::filesystem::path output;
    // Another file or device for standard error, such as a terminal; not read back either.
    std::filesystem::path errors;
    // When not zero, a program still running after this long is killed, so that a program that
    // hangs fails its test instead of stopping the whole suite.
    std::chrono::milliseconds timeLimit{0};
};

// A started program whose streams are files in folder ("in", "out", "err").
class StartedProgram {
public:
    StartedProgram(const std::string& program, const std::vector<std::string>& arguments,
                   const std::filesystem::path& folder, const std::string& input = "");
    StartedProgram(const std::string& program, const std::vector<std::string>& arguments,
                   const std::filesystem::path& folder, const ProgramStreams& streams);
    ~StartedProgram();
    StartedProgram(const StartedProgram&) = delete;
    StartedProgram& operator=(const StartedProgram&) = delete;

    pid_t pid() const { return pid_; }
    // Waits for the end (or for the time limit, then kills the program).
    ProgramOutcome wait();

private:
    std::filesystem::path folder_;
    ProgramStreams streams_;
    std::chrono::steady_clock::time_point started_;
    pid_t pid_ = -1;
};

// Starts the program and waits for its end.
ProgramOutcome runProgram(const std::string& program, const std::vector<std::string>& arguments,
                          const std::filesystem::path& folder, const std::string& input = "");
ProgramOutcome runProgram(const std::string& program, const std::vector<std::string>& arguments,
                          const std::filesystem::path& folder, const ProgramStreams& streams);

// The path of a program of the build, from the folder in UPDATE_TOOLS_DIR; throws when that is
// not set.
std::string builtProgram(const std::string& name);

} // namespace testsupport

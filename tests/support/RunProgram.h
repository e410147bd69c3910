#pragma once

// Runs a built program as a user would, with its standard streams in files of a folder of the
// test, and gives back its exit status and what it wrote.

#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace testsupport {

struct ProgramOutcome {
    int status = -1; // the exit status; -1 when the program ended by a signal
    int signal = 0;  // the signal that ended it, 0 when it exited
    std::string out;
    std::string err;
};

// A started program whose streams are files in folder ("in", "out", "err").
class StartedProgram {
public:
    StartedProgram(const std::string& program, const std::vector<std::string>& arguments,
                   const std::filesystem::path& folder, const std::string& input = "");
    ~StartedProgram();
    StartedProgram(const StartedProgram&) = delete;
    StartedProgram& operator=(const StartedProgram&) = delete;

    pid_t pid() const { return pid_; }
    // Waits for the end.
    ProgramOutcome wait();

private:
    std::filesystem::path folder_;
    pid_t pid_ = -1;
};

// Starts the program and waits for its end.
ProgramOutcome runProgram(const std::string& program, const std::vector<std::string>& arguments,
                          const std::filesystem::path& folder, const std::string& input = "");

} // namespace testsupport

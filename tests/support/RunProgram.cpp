/*
 * Runs a program through posix_spawn with its standard input, output and error redirected to the
 * files in, out and err of a given folder. StartedProgram starts the program, wait() reaps it and
 * reads both output files, and the destructor kills and reaps a program that was never waited for.
 * runProgram starts a program and waits for it in one call. Because the output goes to files
 * instead of pipes, a program that writes a lot cannot block on a full pipe.
 */
#include "tests/support/RunProgram.h"

#include "tests/support/TempDir.h"

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>

// Passed to posix_spawn so that the child inherits this process's environment.
extern char** environ;

namespace testsupport {

StartedProgram::StartedProgram(const std::string& program,
                               const std::vector<std::string>& arguments,
                               const std::filesystem::path& folder, const std::string& input)
    : folder_(folder) {
    std::filesystem::create_directories(folder);
    // The input is complete before the program starts, so the program reads all of it and then end
    // of file.
    writeFile(folder / "in", input);
    const std::string in = (folder / "in").string();
    const std::string out = (folder / "out").string();
    const std::string err = (folder / "err").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    // O_TRUNC clears the output of an earlier run in the same folder.
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // A session of its own: the program has no controlling terminal to ask on.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    // The pointers point into program and arguments, which outlive the posix_spawn call; the child
    // does not change them through argv.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    // posix_spawn does not search PATH, so program must be a path to the file.
    const int rc = posix_spawn(&pid_, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (rc != 0) {
        pid_ = -1;
        throw std::runtime_error("cannot start " + program);
    }
}

StartedProgram::~StartedProgram() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

ProgramOutcome StartedProgram::wait() {
    ProgramOutcome outcome;
    int status = 0;
    // A program stopped by a signal sets signal instead of status; if pid_ is not positive, the
    // outcome keeps its defaults.
    if (pid_ > 0 && ::waitpid(pid_, &status, 0) == pid_) {
        if (WIFEXITED(status)) {
            outcome.status = WEXITSTATUS(status);
        } else if (WIFSIGNALED(status)) {
            outcome.signal = WTERMSIG(status);
        }
    }
    // Cleared so that the destructor does not kill or wait for a process already reaped.
    pid_ = -1;
    // The files are read even when nothing was reaped, so whatever the program wrote is still
    // returned.
    outcome.out = readFile(folder_ / "out");
    outcome.err = readFile(folder_ / "err");
    return outcome;
}

ProgramOutcome runProgram(const std::string& program, const std::vector<std::string>& arguments,
                          const std::filesystem::path& folder, const std::string& input) {
    StartedProgram started(program, arguments, folder, input);
    return started.wait();
}

} // namespace testsupport

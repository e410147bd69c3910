// What every tool does alike: --version, --help on standard output that fails when it cannot
// be written, and one style of usage error.

#include "tests/support/TempDir.h"

#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

// Passing environ to posix_spawn gives each tool the test's environment.
extern char** environ;

namespace {

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs a tool from UPDATE_TOOLS_DIR with stdin on /dev/null and stdout and stderr in files of a
// fresh TempDir. Given outFile (such as /dev/full), stdout goes there and out stays empty. status
// is -1 when the tool was not started or ended by a signal.
Outcome runTool(const std::string& tool, const std::vector<std::string>& args,
                const std::string& outFile = "") {
    testsupport::TempDir tmp;
    const char* dir = std::getenv("UPDATE_TOOLS_DIR");
    // EXPECT instead of ASSERT: a missing variable is reported and the run still tries "." so the
    // test goes on.
    EXPECT_NE(dir, nullptr) << "UPDATE_TOOLS_DIR is not set";
    const std::string program = std::string(dir ? dir : ".") + "/" + tool;
    const std::string out = outFile.empty() ? (tmp / "out").string() : outFile;
    const std::string err = (tmp / "err").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The char pointers point into program and args, which outlive the spawn call; argv[0] is the
    // full path.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    Outcome outcome;
    if (rc != 0) {
        ADD_FAILURE() << "cannot start " << program;
        return outcome;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // Both files are read before tmp is removed on return.
    outcome.out = outFile.empty() ? testsupport::readFile(out) : "";
    outcome.err = testsupport::readFile(err);
    return outcome;
}

const char* const kTools[] = {"update-reg",    "update-cipher", "update-sample-site",
                              "update-notify", "update-db",     "update"};

} // namespace

// Writing to /dev/full always fails with ENOSPC, so each tool must notice the failed write of
// --help or --version and end with status 1. UPDATE_VERSION is a string literal joined at compile
// time.
TEST(ToolConventions, VersionAndHelpGoToStandardOutputAndFailWhenItCannotBeWritten) {
    for (const std::string tool : kTools) {
        SCOPED_TRACE(tool);
        const Outcome version = runTool(tool, {"--version"});
        EXPECT_EQ(version.status, 0);
        EXPECT_EQ(version.out, tool + " " UPDATE_VERSION "\n");
        EXPECT_EQ(version.err, "");
        const Outcome help = runTool(tool, {"--help"});
        EXPECT_EQ(help.status, 0);
        // rfind(..., 0) == 0 means the output starts with "Usage: <tool>".
        EXPECT_EQ(help.out.rfind("Usage: " + tool, 0), 0u) << help.out;
        for (const char* option : {"--help", "--version"}) {
            const Outcome full = runTool(tool, {option}, "/dev/full");
            EXPECT_EQ(full.status, 1) << option;
            EXPECT_EQ(full.err,
                      tool + ": cannot write to standard output: No space left on device\n")
                << option;
        }
    }
}

TEST(ToolConventions, BadUsageEndsWithStatusTwoAndThePointerToHelp) {
    for (const std::string tool : kTools) {
        SCOPED_TRACE(tool);
        // The unknown option carries an escape sequence that clears a terminal, to check that the
        // tool escapes it in its message.
        const Outcome o = runTool(tool, {"--no-such-option\x1b[2J"});
        EXPECT_EQ(o.status, 2);
        EXPECT_EQ(o.out, "");
        const std::string tail = "\nTry '" + tool + " --help'.\n";
        // Asserting the length first keeps the substr below from starting before the text.
        ASSERT_GT(o.err.size(), tail.size()) << o.err;
        EXPECT_EQ(o.err.substr(o.err.size() - tail.size()), tail) << o.err;
        EXPECT_EQ(o.err.rfind(tool + ": ", 0), 0u) << o.err;
        EXPECT_EQ(o.err.find('\x1b'), std::string::npos) << "a control character shown raw";
    }
}

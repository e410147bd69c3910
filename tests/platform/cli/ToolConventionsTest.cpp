// What every tool does alike: --version, --help on standard output that fails when it cannot
// be written, and one style of usage error.

#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

using testsupport::ProgramOutcome;

// Runs the tool; its standard output goes to outFile when one is named.
ProgramOutcome runTool(const std::string& tool, const std::vector<std::string>& args,
                       const std::string& outFile = "") {
    testsupport::TempDir tmp;
    testsupport::ProgramStreams streams;
    streams.output = outFile;
    return testsupport::runProgram(testsupport::builtProgram(tool), args, tmp.path(), streams);
}

const char* const kTools[] = {"update-reg",    "update-cipher", "update-sample-site",
                              "update-notify", "update-db",     "update"};

} // namespace

TEST(ToolConventions, VersionAndHelpGoToStandardOutputAndFailWhenItCannotBeWritten) {
    for (const std::string tool : kTools) {
        SCOPED_TRACE(tool);
        const ProgramOutcome version = runTool(tool, {"--version"});
        EXPECT_EQ(version.status, 0);
        EXPECT_EQ(version.out, tool + " " UPDATE_VERSION "\n");
        EXPECT_EQ(version.err, "");
        const ProgramOutcome help = runTool(tool, {"--help"});
        EXPECT_EQ(help.status, 0);
        EXPECT_EQ(help.out.rfind("Usage: " + tool, 0), 0u) << help.out;
        for (const char* option : {"--help", "--version"}) {
            const ProgramOutcome full = runTool(tool, {option}, "/dev/full");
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
        // update's window ignores what it does not know; its headless update is strict.
        std::vector<std::string> args = {"--no-such-option\x1b[2J"};
        if (tool == "update") {
            args.insert(args.begin(), "--headless");
        }
        const ProgramOutcome o = runTool(tool, args);
        EXPECT_EQ(o.status, 2);
        EXPECT_EQ(o.out, "");
        const std::string tail = "\nTry '" + tool + " --help'.\n";
        ASSERT_GT(o.err.size(), tail.size()) << o.err;
        EXPECT_EQ(o.err.substr(o.err.size() - tail.size()), tail) << o.err;
        EXPECT_EQ(o.err.rfind(tool + ": ", 0), 0u) << o.err;
        EXPECT_EQ(o.err.find('\x1b'), std::string::npos) << "a control character shown raw";
    }
}

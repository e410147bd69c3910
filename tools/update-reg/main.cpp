// update-reg: the administrator's tool for the registry store of the update program.

#include "platform/cli/ToolIo.h"
#include "platform/cli/ToolOptions.h"
#include "tools/update-reg/Arguments.h"
#include "tools/update-reg/Commands.h"

#include <sstream>

int main(int argc, char** argv) {
    using namespace tools::reg;
    const std::string program = "update-reg";
    return platform::cli::runTool(program, [&] {
        // argv[0] is the program path, so only the arguments after it are parsed.
        const Arguments args = parseArguments(std::vector<std::string>(argv + 1, argv + argc));
        // Help and version are answered before any command runs.
        if (args.help) {
            return platform::cli::writeInformation(program, usageText());
        }
        if (args.version) {
            return platform::cli::writeInformation(program,
                                                   platform::cli::versionLine(program) + "\n");
        }
        // runCommand writes into a buffer that reaches standard output only after it returns, so a
        // command that throws leaves standard output empty.
        std::ostringstream out;
        runCommand(args, out);
        platform::cli::writeStandardOutput(out.str());
        return platform::cli::kExitSuccess;
    });
}

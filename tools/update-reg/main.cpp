// update-reg: the administrator's tool for the registry store of the update program.

#include "tools/common/ToolIo.h"
#include "tools/common/ToolOptions.h"
#include "tools/update-reg/Arguments.h"
#include "tools/update-reg/Commands.h"

#include <sstream>

int main(int argc, char** argv) {
    using namespace tools::reg;
    const std::string program = "update-reg";
    return tools::common::runTool(program, [&] {
        const Arguments args = parseArguments(std::vector<std::string>(argv + 1, argv + argc));
        if (args.help) {
            return tools::common::writeInformation(program, usageText());
        }
        if (args.version) {
            return tools::common::writeInformation(program,
                                                   tools::common::versionLine(program) + "\n");
        }
        std::ostringstream out;
        runCommand(args, out);
        tools::common::writeStandardOutput(out.str());
        return tools::common::kExitSuccess;
    });
}

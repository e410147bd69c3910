#include "tests/support/SmallFileSystem.h"

namespace testsupport {

std::optional<ProgramOutcome>
runOnSmallFileSystem(const std::filesystem::path& folder, const std::string& size,
                     const std::string& program, const std::vector<std::string>& arguments,
                     const std::filesystem::path& callFolder, const ProgramStreams& streams) {
    // The size, the folder and the program's own arguments reach the shell as its positional
    // parameters: none of them is ever read as shell text.
    std::vector<std::string> call = {
        "-m",
        "sh",
        "-c",
        "mount -t tmpfs -o size=\"$1\" tmpfs \"$2\" && shift 2 && exec \"$@\"",
        "sh",
        size,
        folder.string(),
        program};
    call.insert(call.end(), arguments.begin(), arguments.end());
    ProgramOutcome outcome = runProgram("/usr/bin/unshare", call, callFolder, streams);
    if (outcome.err.find("unshare failed") != std::string::npos ||
        outcome.err.find("mount: ") == 0) {
        return std::nullopt;
    }
    return outcome;
}

} // namespace testsupport

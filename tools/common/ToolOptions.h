#pragma once

// The command lines of the administrator tools. Every tool parses its options with
// getopt_long: options and operands may come in any order, "--" ends the options (so an operand
// may begin with '-'), "-" is an operand (standard input or output where a file is named), and
// "--opt=value" and "--opt value" both work. A wrong command line is reported as
// "TOOL: MESSAGE" followed by "Try 'TOOL --help'." and ends with kExitUsage.

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tools::common {

// Exit statuses of the tools.
inline constexpr int kExitSuccess = 0;
// The work failed: a key that does not exist, a store that is refused or locked, output that
// cannot be written.
inline constexpr int kExitFailure = 1;
// Bad usage, or an input that cannot be used: a value on the command line that is not valid,
// a file to read that cannot be read or is malformed.
inline constexpr int kExitUsage = 2;

// A command line that cannot be run; the message is followed by the pointer to --help.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An input that cannot be used (a value given on the command line, a file to read); only the
// message is shown, and the tool ends with kExitUsage.
class InputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One option a tool takes. id is what the parsed option carries: the short letter for an
// option that has one (shortName), any number from 256 on for one that has not.
struct OptionSpec {
    const char* name; // the long name without "--"
    bool takesArgument;
    int id;
    char shortName = 0;
};

struct ParsedOption {
    int id;
    std::string name; // "--name", as messages show it
    std::string argument;
};

struct CommandLine {
    std::vector<ParsedOption> options; // in the order given
    std::vector<std::string> operands; // in the order given

    bool has(int id) const;
    // The argument of an option, or nothing when it was not given.
    std::optional<std::string> argument(int id) const;
};

// Parses the arguments (without the program name). With stopAtOperand, the options end at the
// first operand (for a tool whose operands may begin with '-'). Throws UsageError for an
// unknown option, a missing argument, an argument given to an option that takes none, and an
// option given twice.
CommandLine parseCommandLine(const std::vector<std::string>& arguments,
                             const std::vector<OptionSpec>& options, bool stopAtOperand = false);

// "PROGRAM VERSION", the line --version writes.
std::string versionLine(const std::string& program);

} // namespace tools::common

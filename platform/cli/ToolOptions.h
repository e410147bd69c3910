#pragma once

// The command lines of the programs. Every program parses its options here, with getopt_long:
// "--" ends the options (so an operand may begin with '-'), "-" is an operand (standard input
// or output where a file is named), "--opt=value" and "--opt value" both work, and a long
// option may be shortened to any unambiguous beginning. A wrong command line is reported as
// "PROGRAM: MESSAGE" followed by "Try 'PROGRAM --help'." and ends with kExitUsage.

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform::cli {

// Exit statuses of the programs.
inline constexpr int kExitSuccess = 0;
// The work failed: a key that does not exist, a store that is refused or locked, output that
// cannot be written, an update that ran with errors or was aborted.
inline constexpr int kExitFailed = 1;
// Bad usage, or an input that cannot be used: a value on the command line that is not valid,
// a file to read that cannot be read or is malformed, an unusable package.
inline constexpr int kExitUsage = 2;
// The database cannot be opened, or the login is refused.
inline constexpr int kExitRefused = 3;
// Nothing to run: no kind of update is offered, or the version gating refuses the database.
inline constexpr int kExitNothingToRun = 4;
// Refused for the database's safety: another update holds it, its BO_VERSION is empty, or an
// interrupted run left something that could not be put back.
inline constexpr int kExitRefusedForSafety = 5;

// A command line that cannot be run; the message is followed by the pointer to --help.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An option the program does not know (a UsageError of its own kind, so that a program can add
// a hint of its own to the message).
class UnknownOptionError : public UsageError {
public:
    using UsageError::UsageError;
};

// An input that cannot be used (a value given on the command line, a file to read); only the
// message is shown, and the program ends with kExitUsage.
class InputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One option a program takes. id is what the parsed option carries: the short letter for an
// option that has one (shortName), any number from 256 on for one that has not.
struct OptionSpec {
    const char* name; // the long name without "--"
    bool takesArgument;
    int id;
    char shortName = 0;
};

struct ParsedOption {
    int id;
    std::string name;    // "--name", as messages show it
    std::string written; // the argument it was written in: "--name", "--na=x", "-n"
    std::string argument;
};

// An argument a program does not know, kept when the rules say so (ParseRules::keepUnknown).
struct UnknownArgument {
    std::string argument; // the operand, or the option as the message names it
    std::string problem;  // what refusing it says: "unknown option '-x'", "unexpected argument 'y'"
    // A known option given a value it does not take ("option '--plan' takes no argument").
    bool takesNoArgument = false;
};

struct CommandLine {
    std::vector<ParsedOption> options;    // in the order given
    std::vector<std::string> operands;    // in the order given
    std::vector<UnknownArgument> unknown; // in the order given, with ParseRules::keepUnknown

    bool has(int id) const;
    // The argument of an option (the last one given), or nothing when it was not given.
    std::optional<std::string> argument(int id) const;
};

// How a program's command line departs from the conventions of the administrator tools.
struct ParseRules {
    // The options end at the first operand (for a program whose operands may begin with '-').
    bool stopAtOperand = false;
    // An option may be given again (the last one counts); otherwise that is a UsageError.
    bool repeatsAllowed = false;
    // The messages of update and its helpers: an option is named as it was written ("option
    // '--pack' needs a value"; a letter of a group of short options alone, "-x"), and an
    // argument given to an option that takes none makes it an unknown option ("unknown option
    // '--plan=1'"). Otherwise an option is named by its long name ("option '--package' needs an
    // argument", "option '--plan' takes no argument").
    bool namesAsWritten = false;
    // Unknown options and operands do not end the parse: each is kept in CommandLine::unknown,
    // in the order given, with the message that would refuse it ("unexpected argument" for an
    // operand, also after "--"), and the options after it are still read. A missing argument
    // is still a UsageError.
    bool keepUnknown = false;
};

// Called with each option as it is read, before the options after it are read; false ends
// the reading there (the rest of the command line is not looked at, its operands are not
// collected). What it throws ends the parse.
using OptionHandler = std::function<bool(const ParsedOption&)>;

// Parses the arguments (without the program name). Throws UnknownOptionError for an unknown
// option, UsageError for a missing argument, an argument given to an option that takes none,
// and (unless the rules allow it) an option given twice.
CommandLine parseCommandLine(const std::vector<std::string>& arguments,
                             const std::vector<OptionSpec>& options, const ParseRules& rules = {},
                             const OptionHandler& onOption = {});

// "PROGRAM VERSION", the line --version writes.
std::string versionLine(const std::string& program);

} // namespace platform::cli

#pragma once

// The command line of update-reg.

#include "platform/cli/ToolOptions.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tools::reg {

// A command line that cannot be run (exit status 2, with the pointer to --help).
using platform::cli::UsageError;
// A key, name, type or data on the command line, or a file to import, that cannot be used
// (exit status 2).
using platform::cli::InputError;

// A command that fails (exit status 1); only the message is shown.
class ToolError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Arguments {
    bool help = false;
    bool version = false;
    std::string command;               // query, add, delete, import, export
    std::vector<std::string> operands; // KEY, FILE
    std::optional<std::string> value;  // --value NAME ("" for --default)
    std::optional<std::string> type;   // --type
    std::optional<std::string> data;   // --data
    bool recursive = false;            // --recursive
};

// Throws UsageError for an unknown command or option, an option the command does not take,
// a missing option argument, an option given twice or the wrong number of operands.
Arguments parseArguments(const std::vector<std::string>& args);

// The text of --help.
std::string usageText();

} // namespace tools::reg

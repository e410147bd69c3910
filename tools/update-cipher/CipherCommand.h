#pragma once

// The commands of update-cipher, apart from the process around them.

#include "platform/cli/ToolOptions.h"

#include <functional>
#include <string>
#include <vector>

namespace tools::cipher {

// The command line is wrong: the message is shown with a pointer to --help (status 2).
using platform::cli::UsageError;
// A value cannot be used: not a stored form, not a text, a text whose stored form would not
// read back as it (status 2).
using platform::cli::InputError;

// Takes a remark on the value read, one line without a line break (the program writes it to
// standard error).
using NoteSink = std::function<void(const std::string&)>;

std::string cipherUsage();

// Runs a command line (without the program name) and returns its result line (without a line
// break); a text given as "-" is read from standard input. The --help and --version texts are
// results too. Throws UsageError for a wrong command line, InputError for a value that cannot
// be used, platform::text::TextError for text that windows-1251 cannot hold,
// update::connect::ShiftKeyTableError for a site key table that cannot be used. read tells
// note each group of a stored value that it skips or reads otherwise than store writes it.
std::string runCipherCommand(const std::vector<std::string>& args, const NoteSink& note);

} // namespace tools::cipher

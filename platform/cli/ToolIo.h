#pragma once

// What the programs read, write and show: files named on the command line ("-" standing for
// standard input or output), their results on standard output, messages on standard error with
// every control character escaped, and the width of the terminal they write to.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace platform::cli {

// The text as a terminal may show it: control characters (U+0000 to U+001F, U+007F to U+009F)
// become \t, \n, \r, \xHH or \u00HH, and bytes that are not UTF-8 become \xHH; everything else
// stays as it is (backslashes too).
std::string shownText(std::string_view text);

// Writes all bytes to standard output. Throws std::runtime_error with the system's reason.
void writeStandardOutput(std::string_view bytes);

// The whole content of the file at path, or of standard input for "-": a regular file (or, for
// "-", whatever standard input is) of at most limit bytes. Throws InputError naming the file
// and the system's reason, "not a regular file", or that it is larger than limitText.
std::string readInput(const std::string& path, std::size_t limit, const std::string& limitText);

// Writes bytes to the file at path (created or truncated), or to standard output for "-".
// Throws std::runtime_error naming the file and the system's reason.
void writeOutput(const std::string& path, std::string_view bytes);

// "PROGRAM: MESSAGE" on standard error, the message shown as shownText shows it.
void reportError(const std::string& program, std::string_view message);

// Writes --help or --version text to standard output: kExitSuccess, or kExitFailed after a
// message when it cannot be written.
int writeInformation(const std::string& program, std::string_view text);

// Runs the body of a tool's main and turns its exceptions into a message and an exit status:
// UsageError with the pointer to --help and InputError give kExitUsage, any other
// std::exception kExitFailed. Before the body the program takes the user's language for its
// messages (platform::text::useUserLanguage).
int runTool(const std::string& program, const std::function<int()>& body);

// The number of columns of the terminal on standard output; 80 when it is not a terminal or
// does not tell.
int terminalWidth();

} // namespace platform::cli

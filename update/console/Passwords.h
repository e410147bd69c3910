#pragma once

// Where the console programs take passwords from, so that a password never has to stand on a
// command line: a file, an environment variable, or a question on the terminal without echo.

#include <optional>
#include <stdexcept>
#include <string>

namespace update::console {

// A password source that cannot be used (a file that cannot be read); what() says which and
// why.
class PasswordError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The first line of the file, without its line break; "-" reads standard input. Throws
// PasswordError naming the file.
std::string readPasswordFile(const std::string& path);

// Asks on the terminal (/dev/tty) with echo switched off; nothing when there is no terminal.
std::optional<std::string> promptPassword(const std::string& prompt);

// The password from the file when one is named, else from the environment variable, else by
// the prompt; nothing when none of them gives one.
std::optional<std::string> passwordFrom(const std::optional<std::string>& file,
                                        const char* variable, const std::string& prompt);

} // namespace update::console

/*
 * Gets a password from a file, an environment variable or a question on the terminal. passwordFrom
 * tries them in that order and stops at the first that gives a value; EchoOff keeps echo off only
 * while the question is open.
 */
#include "update/console/Passwords.h"

#include "platform/os/File.h"
#include "platform/os/Os.h"
#include "platform/text/Messages.h"

#include <cstdio>
#include <fcntl.h>
#include <iostream>
#include <iterator>
#include <termios.h>
#include <unistd.h>

namespace update::console {

namespace {

std::string firstLine(std::string text) {
    // Only the text before the first CR or LF is kept, so "secret\r\n" gives "secret".
    if (const auto end = text.find_first_of("\r\n"); end != std::string::npos) {
        text.erase(end);
    }
    return text;
}

// Restores the terminal's settings when the question ends, however it ends.
class EchoOff {
public:
    explicit EchoOff(int fd) : fd_(fd) {
        if (tcgetattr(fd_, &saved_) == 0) {
            termios quiet = saved_;
            quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
            // TCSAFLUSH also discards input typed before the question; changed_ records whether
            // the old settings must be put back.
            changed_ = tcsetattr(fd_, TCSAFLUSH, &quiet) == 0;
        }
    }
    ~EchoOff() {
        if (changed_) {
            tcsetattr(fd_, TCSAFLUSH, &saved_);
        }
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    int fd_;
    termios saved_{};
    bool changed_ = false;
};

} // namespace

std::string readPasswordFile(const std::string& path) {
    if (path == "-") {
        return firstLine(std::string(std::istreambuf_iterator<char>(std::cin),
                                     std::istreambuf_iterator<char>()));
    }
    try {
        return firstLine(platform::os::readWholeFile(path));
    } catch (const platform::os::FileError& error) {
        throw PasswordError(
            platform::text::tr("cannot read the password file %s: %s", {path, error.what()}));
    }
}

std::optional<std::string> promptPassword(const std::string& prompt) {
    // Opening the terminal directly lets the question work while standard input and output are
    // redirected; O_NOCTTY keeps it from becoming the controlling terminal.
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    std::string answer;
    bool complete = false;
    {
        EchoOff quiet(fd);
        const std::string question = prompt + ": ";
        if (::write(fd, question.data(), question.size()) < 0) {
            ::close(fd);
            return std::nullopt;
        }
        char c = 0;
        // Reads one byte at a time up to the line break; end of input or a read error also ends
        // the loop.
        while (::read(fd, &c, 1) == 1) {
            if (c == '\n') {
                complete = true;
                break;
            }
            answer.push_back(c);
        }
        const char newline = '\n';
        (void)!::write(fd, &newline, 1);
    }
    ::close(fd);
    // End of input before any character gives nothing; a partial line followed by end of input is
    // kept.
    if (!complete && answer.empty()) {
        return std::nullopt;
    }
    return firstLine(answer);
}

std::optional<std::string> passwordFrom(const std::optional<std::string>& file,
                                        const char* variable, const std::string& prompt) {
    if (file) {
        return readPasswordFile(*file);
    }
    if (auto value = platform::os::environment(variable)) {
        return value;
    }
    return promptPassword(prompt);
}

} // namespace update::console

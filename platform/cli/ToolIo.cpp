/*
 * Moves the bytes of command-line tools between files, standard input and standard output.
 * readInput reads "-" as standard input or a regular file by path, growing its buffer up to a byte
 * limit and throwing InputError on failure. writeOutput writes to "-" or to a created or truncated
 * file, throwing std::runtime_error on failure. runTool runs a tool's body and turns each error
 * into an exit code. Messages pass through shownText, which escapes control characters and bytes
 * that are not valid UTF-8.
 */
#include "platform/cli/ToolIo.h"

#include "platform/cli/ToolOptions.h"
#include "platform/text/Messages.h"
#include "platform/text/Text.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::cli {

namespace {

using platform::text::tr;

// Writes two uppercase hex digits after the prefix; for example, 0x1B with "\\x" gives "\x1B".
std::string hexByte(unsigned value, const char* prefix) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%s%02X", prefix, value);
    return buffer;
}

// Writes everything to fd; false with errno set when it cannot.
bool writeAll(int fd, std::string_view bytes) {
    // Loops over partial writes and retries after EINTR. A write of zero bytes is reported as EIO,
    // so errno is always meaningful on false.
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            if (n == 0) {
                errno = EIO;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Reads fd to its end, refusing more than limit bytes.
std::string readAll(int fd, std::size_t limit, const std::string& name,
                    const std::string& limitText, std::size_t expected) {
    const auto tooLarge = [&] {
        return InputError(
            tr("cannot read %s: larger than %s, the most that is read", {name, limitText}));
    };
    // The buffer holds one byte more than expected. Filling that slot is what reveals more data
    // than expected, or more than the limit.
    std::string bytes(std::min(expected, limit) + 1, '\0');
    std::size_t got = 0;
    for (;;) {
        if (got == bytes.size()) {
            if (bytes.size() > limit) {
                throw tooLarge();
            }
            // The buffer doubles but never beyond limit + 1. With limit 10 and expected 4, it
            // grows 5 → 10 → 11, and filling all 11 bytes throws without reading further.
            bytes.resize(std::min(bytes.size() * 2, limit + 1));
        }
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            throw InputError(tr("cannot read %s: %s", {name, std::strerror(errno)}));
        }
        if (n == 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    // This catches input that ends inside the extra byte: got is limit + 1 and the buffer was
    // never found full.
    if (got > limit) {
        throw tooLarge();
    }
    bytes.resize(got);
    return bytes;
}

} // namespace

std::string shownText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = pos;
        char32_t cp = 0;
        if (!platform::text::decodeUtf8(text, pos, cp)) {
            out += hexByte(static_cast<unsigned char>(text[start]), "\\x");
            pos = start + 1;
            continue;
        }
        if (cp == '\t') {
            out += "\\t";
        } else if (cp == '\n') {
            out += "\\n";
        } else if (cp == '\r') {
            out += "\\r";
        } else if (cp < 0x20 || cp == 0x7F) {
            out += hexByte(static_cast<unsigned>(cp), "\\x");
        } else if (cp >= 0x80 && cp <= 0x9F) {
            out += hexByte(static_cast<unsigned>(cp), "\\u00");
        } else {
            out.append(text.substr(start, pos - start));
        }
    }
    return out;
}

void writeStandardOutput(std::string_view bytes) {
    // Flushes the stream first, so text already buffered in std::cout comes out before these
    // bytes, which go straight to the descriptor.
    std::cout.flush();
    if (!writeAll(STDOUT_FILENO, bytes)) {
        throw std::runtime_error(tr("cannot write to standard output: %s", {std::strerror(errno)}));
    }
}

std::string readInput(const std::string& path, std::size_t limit, const std::string& limitText) {
    if (path == "-") {
        // Standard input has no known size, so the first buffer allows 4096 bytes.
        return readAll(STDIN_FILENO, limit, tr("standard input"), limitText, 4096);
    }
    // Without O_NONBLOCK, opening a named pipe waits for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        throw InputError(tr("cannot read %s: %s", {path, std::strerror(errno)}));
    }
    try {
        struct stat st {};
        if (::fstat(fd, &st) != 0) {
            throw InputError(tr("cannot read %s: %s", {path, std::strerror(errno)}));
        }
        // A folder, a device or a pipe that might never end is refused before it is read.
        if (!S_ISREG(st.st_mode)) {
            throw InputError(tr("cannot read %s: not a regular file", {path}));
        }
        // The file's reported size is used as the first buffer size. A file that grows after fstat
        // is still read to the limit.
        std::string bytes =
            readAll(fd, limit, path, limitText, static_cast<std::size_t>(st.st_size));
        ::close(fd);
        return bytes;
    } catch (...) {
        ::close(fd);
        throw;
    }
}

void writeOutput(const std::string& path, std::string_view bytes) {
    if (path == "-") {
        writeStandardOutput(bytes);
        return;
    }
    const auto failure = [&] {
        return std::runtime_error(tr("cannot write %s: %s", {path, std::strerror(errno)}));
    };
    // Creates or truncates the file. Mode 0666 is reduced by the process umask.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) {
        throw failure();
    }
    if (!writeAll(fd, bytes)) {
        // Builds the message before close, so the errno from the failed write is not replaced by
        // close's.
        const auto error = failure();
        ::close(fd);
        throw error;
    }
    // A failing close is reported too, so the caller does not treat the output as written.
    if (::close(fd) != 0) {
        throw failure();
    }
}

void reportError(const std::string& program, std::string_view message) {
    std::cerr << program << ": " << shownText(message) << '\n';
    std::cerr.flush();
}

// Unlike writeStandardOutput, this reports a write failure and returns an exit code instead of
// throwing.
int writeInformation(const std::string& program, std::string_view text) {
    try {
        writeStandardOutput(text);
    } catch (const std::exception& e) {
        reportError(program, e.what());
        return kExitFailed;
    }
    return kExitSuccess;
}

int runTool(const std::string& program, const std::function<int()>& body) {
    // Selects the user's language before the body runs, so every message from tr, including those
    // built here, is translated.
    platform::text::useUserLanguage();
    try {
        // UsageError and InputError are caught before std::exception, so each keeps its own exit
        // code. Only a UsageError adds the hint about --help.
        return body();
    } catch (const UsageError& e) {
        reportError(program, e.what());
        std::cerr << tr("Try '%s --help'.", {program}) << '\n';
        return kExitUsage;
    } catch (const InputError& e) {
        reportError(program, e.what());
        return kExitUsage;
    } catch (const std::exception& e) {
        reportError(program, e.what());
        return kExitFailed;
    }
}

// Falls back to 80 columns when standard output is not a terminal or reports a width of zero.
int terminalWidth() {
    winsize size{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        return size.ws_col;
    }
    return 80;
}

} // namespace platform::cli

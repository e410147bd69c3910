/*
 * Thin wrappers over POSIX and the C library for the running program's location, environment
 * variables, path text, file tests, the host name and the local time. Each function stands alone
 * and no state is shared between calls.
 */
#include "platform/os/Os.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::os {

std::string programPath() {
    std::string buffer(256, '\0');
    for (;;) {
        // readlink writes no terminating zero and returns the byte count, and a count equal to the
        // buffer size may mean a cut path. For example, a 300-byte path first gives 256, so the
        // buffer grows to 512, and the retry gives 300, which is kept.
        const ssize_t got = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (got < 0) {
            throw std::runtime_error(std::string("Cannot determine the program's folder: ") +
                                     std::strerror(errno));
        }
        if (static_cast<std::size_t>(got) < buffer.size()) {
            buffer.resize(static_cast<std::size_t>(got));
            return buffer;
        }
        buffer.resize(buffer.size() * 2); // the path may have been cut: try a larger buffer
    }
}

std::string programFolder() {
    const std::string path = programPath();
    const auto slash = path.rfind('/');
    // "/opt/app/bin/tool" gives "/opt/app/bin/"; a path without any '/' gives "/".
    return slash == std::string::npos ? std::string("/") : path.substr(0, slash + 1);
}

std::optional<std::string> environment(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) {
        return std::nullopt;
    }
    return std::string(value);
}

std::string withTrailingDelimiter(std::string folder) {
    if (folder.empty() || folder.back() != '/') {
        folder.push_back('/');
    }
    return folder;
}

std::string nativePath(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

bool fileExists(const std::string& path) {
    struct stat info {};
    // The empty path is answered false without a system call; stat follows links, lstat in
    // pathExists does not.
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool pathExists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

std::string hostName() {
    char name[256] = {};
    // One byte less than the buffer is passed, so the zero-filled last byte keeps the name
    // terminated even when it is cut.
    if (::gethostname(name, sizeof name - 1) != 0) {
        return {};
    }
    return name;
}

std::string localTimeText(const char* format) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // The reentrant form fills a local tm, so concurrent calls do not share the library's static
    // result.
    localtime_r(&now, &local);
    char text[64] = {};
    std::strftime(text, sizeof text, format, &local);
    return text;
}

} // namespace platform::os

#include "platform/os/File.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::os {

FileError::FileError(int error, bool opening)
    : std::runtime_error(std::strerror(error)), error_(error), opening_(opening) {}

std::string readWholeFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throw FileError(errno, true);
    }
    std::string bytes;
    // The size known beforehand spares growing the string step by step.
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        bytes.reserve(static_cast<std::size_t>(st.st_size));
    }
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            const int error = errno;
            ::close(fd);
            throw FileError(error, false);
        }
        if (got == 0) {
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return bytes;
}

std::string followLinks(const std::string& path) {
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            return current;
        }
        std::string target(PATH_MAX, '\0');
        const ssize_t length = ::readlink(current.c_str(), target.data(), target.size());
        if (length < 0) {
            throw FileError(errno, true);
        }
        target.resize(static_cast<std::size_t>(length));
        const std::size_t slash = current.rfind('/');
        if (target.front() != '/' && slash != std::string::npos) {
            target = current.substr(0, slash + 1) + target;
        }
        current = target;
    }
    throw FileError(ELOOP, true);
}

namespace {

void writeAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw FileError(errno, false);
        }
        done += static_cast<std::size_t>(n);
    }
}

// Flushes a folder, so that a rename in it reaches the disk. A system that cannot flush a
// folder still renamed the file: that is no failure.
void syncFolder(const std::string& folder) {
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

void writeInPlace(const std::string& target, const std::string& bytes) {
    const int fd = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        throw FileError(errno, true);
    }
    try {
        writeAll(fd, bytes);
    } catch (...) {
        ::close(fd);
        throw;
    }
    if (::close(fd) != 0) {
        throw FileError(errno, false);
    }
}

// Gives the new file the owner and group of the file it replaces, as far as the system allows,
// and returns the mode it is to take: the old file's, without the group's rights when the group
// could not be kept, so that what the old file's group could do does not pass to another group.
mode_t keptMode(int fd, const struct stat& old) {
    struct stat made {};
    if (::fstat(fd, &made) != 0) {
        throw FileError(errno, false);
    }
    if ((made.st_uid != old.st_uid || made.st_gid != old.st_gid) &&
        ::fchown(fd, old.st_uid, old.st_gid) != 0) {
        // Someone else's file: the owner cannot change hands, the group may.
        [[maybe_unused]] const int ignored = ::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
        if (::fstat(fd, &made) != 0) {
            throw FileError(errno, false);
        }
    } else {
        made.st_gid = old.st_gid;
    }
    mode_t mode = old.st_mode & 07777;
    if (made.st_gid != old.st_gid) {
        mode &= ~static_cast<mode_t>(S_IRWXG | S_ISGID);
    }
    return mode;
}

} // namespace

void replaceWholeFile(const std::string& path, const std::string& bytes,
                      std::optional<unsigned> newFileMode) {
    const std::string target = followLinks(path);
    const std::size_t slash = target.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    struct stat old {};
    const bool replacing = ::stat(target.c_str(), &old) == 0;
    if (replacing && S_ISDIR(old.st_mode)) {
        throw FileError(EISDIR, true);
    }
    if (replacing && !S_ISREG(old.st_mode)) {
        // A device, a pipe or a socket is written to, never replaced: renaming a new file over
        // /dev/full or a FIFO would put a plain file where the system's node was.
        writeInPlace(target, bytes);
        return;
    }
    // A file whose mode is set afterwards starts private: opened with the umask's mode, it could
    // be opened by another user before fchmod narrows it, and read through that descriptor
    // once the bytes are in.
    const mode_t createMode = replacing || newFileMode ? 0600 : 0666;
    std::random_device random;
    std::string temp;
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        temp = folder + "." + name + ".tmp-" + std::to_string(random());
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, createMode);
        if (fd < 0 && (errno != EEXIST || attempt == 100)) {
            throw FileError(errno, true);
        }
    }
    try {
        if (replacing) {
            if (::fchmod(fd, keptMode(fd, old)) != 0) {
                throw FileError(errno, false);
            }
        } else if (newFileMode && ::fchmod(fd, static_cast<mode_t>(*newFileMode)) != 0) {
            throw FileError(errno, false);
        }
        writeAll(fd, bytes);
        if (::fsync(fd) != 0) {
            throw FileError(errno, false);
        }
        const int fdToClose = fd;
        fd = -1;
        if (::close(fdToClose) != 0) {
            throw FileError(errno, false);
        }
        if (::rename(temp.c_str(), target.c_str()) != 0) {
            throw FileError(errno, false);
        }
    } catch (...) {
        if (fd >= 0) {
            ::close(fd);
        }
        ::unlink(temp.c_str());
        throw;
    }
    syncFolder(folder);
}

} // namespace platform::os

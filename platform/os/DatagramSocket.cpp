/*
 * Binds a nonblocking Unix datagram socket to a file path with SO_PASSCRED on, so that the kernel
 * attaches the sender's credentials to each datagram. The constructor builds the address, creates
 * and binds the socket, replaces a socket file whose program has ended, narrows the file's mode
 * and records its inode. The destructor compares that inode so that it removes only the file it
 * made. receive reads one datagram into buffer_, which is reused across calls, and closes any
 * descriptors sent along with it.
 */
#include "platform/os/DatagramSocket.h"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform::os {
namespace {

sockaddr_un addressOf(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path must also hold the terminating NUL (the memcpy copies size + 1 bytes), so a path
    // exactly as long as sun_path is refused too.
    if (path.size() >= sizeof address.sun_path) {
        throw SocketError("The socket path " + path + " is too long", ENAMETOOLONG);
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

[[noreturn]] void fail(const std::string& what, const std::string& path, int error) {
    throw SocketError("Cannot " + what + " the socket " + path + ": " + std::strerror(error),
                      error);
}

// True when a socket file is left by a program that has ended: nobody reads it.
bool isStaleSocket(const sockaddr_un& address) {
    struct stat st {};
    // lstat keeps a symbolic link to a socket from being taken as stale; a missing path or a file
    // of another kind is not stale either, which gives EADDRINUSE in the constructor.
    if (::lstat(address.sun_path, &st) != 0 || !S_ISSOCK(st.st_mode)) {
        return false;
    }
    const int probe = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (probe < 0) {
        return false;
    }
    const int connected =
        ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    // errno is saved before close, which may change it.
    const int error = errno;
    ::close(probe);
    // ECONNREFUSED means the file exists with nothing bound to it; a successful connect means a
    // live reader, and any other error is not taken as stale.
    return connected != 0 && error == ECONNREFUSED;
}

} // namespace

// A path too long for a socket address gives false instead of an exception.
bool isStaleSocket(const std::string& path) {
    try {
        return isStaleSocket(addressOf(path));
    } catch (const SocketError&) {
        return false;
    }
}

SocketError::SocketError(const std::string& message, int error)
    : std::runtime_error(message), error_(error) {}

DatagramSocket::DatagramSocket(std::string path) : path_(std::move(path)) {
    const sockaddr_un address = addressOf(path_);
    fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd_ < 0) {
        fail("create", path_, errno);
    }
    try {
        const int on = 1;
        // This is what makes the SCM_CREDENTIALS message that receive reads arrive with each
        // datagram.
        if (::setsockopt(fd_, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0) {
            fail("set up", path_, errno);
        }
        auto bindOnce = [&] {
            return ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        };
        if (bindOnce() != 0) {
            const int error = errno;
            // Only an EADDRINUSE caused by a stale socket leads to the unlink and a second bind;
            // ENOENT from unlink means the file is already gone and is accepted.
            if (error != EADDRINUSE || !isStaleSocket(address) ||
                (::unlink(path_.c_str()) != 0 && errno != ENOENT) || bindOnce() != 0) {
                // When the first bind failed with something other than EADDRINUSE, nothing else
                // has run, so errno still holds that bind's error.
                fail("bind", path_, error == EADDRINUSE ? EADDRINUSE : errno);
            }
        }
        // Only this user may send; the folder is private besides.
        if (::chmod(path_.c_str(), 0600) != 0) {
            const int error = errno;
            ::unlink(path_.c_str());
            fail("set up", path_, error);
        }
        struct stat st {};
        if (::stat(path_.c_str(), &st) == 0) {
            inode_ = st.st_ino;
        }
    } catch (...) {
        ::close(fd_);
        throw;
    }
}

DatagramSocket::~DatagramSocket() {
    struct stat st {};
    // The file is removed only when it is still a socket with the inode recorded at bind, so a
    // socket bound at the same path by another program since then is left alone.
    if (::lstat(path_.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_ino == inode_) {
        ::unlink(path_.c_str());
    }
    ::close(fd_);
}

std::optional<Datagram> DatagramSocket::receive(std::size_t limit) {
    // With MSG_TRUNC, recvmsg returns the datagram's full length even when the buffer is shorter.
    // Example: limit 100 and a 150-byte datagram give got 150, truncated true and 100 bytes kept.
    buffer_.resize(limit == 0 ? 1 : limit);
    iovec part{buffer_.data(), buffer_.size()};
    // Room for one credentials message and up to 16 passed descriptors.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred)) + CMSG_SPACE(16 * sizeof(int))];
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t got = -1;
    do {
        // MSG_CMSG_CLOEXEC marks received descriptors close-on-exec as they arrive, before the
        // loop below closes them.
        got = ::recvmsg(fd_, &message, MSG_DONTWAIT | MSG_TRUNC | MSG_CMSG_CLOEXEC);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        return std::nullopt; // EAGAIN: nothing pending (any other error: nothing readable)
    }
    Datagram datagram;
    const std::size_t length = static_cast<std::size_t>(got);
    datagram.truncated = length > limit || (message.msg_flags & MSG_TRUNC) != 0;
    datagram.bytes.assign(buffer_.data(), std::min(length, limit));
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS &&
            c->cmsg_len >= CMSG_LEN(sizeof(ucred))) {
            ucred credentials{};
            std::memcpy(&credentials, CMSG_DATA(c), sizeof credentials);
            // When no credentials message arrives, fromThisUser stays false.
            datagram.fromThisUser = credentials.uid == ::geteuid();
        } else if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS) {
            // Descriptors sent along are not wanted: close them.
            const std::size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            for (std::size_t k = 0; k < count; ++k) {
                int fd = -1;
                std::memcpy(&fd, CMSG_DATA(c) + k * sizeof(int), sizeof fd);
                ::close(fd);
            }
        }
    }
    return datagram;
}

} // namespace platform::os

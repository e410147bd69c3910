#include "update/safety/StreamedCopy.h"

#include "platform/os/FileDescriptor.h"
#include "platform/text/Messages.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <nettle/sha2.h>
#include <unistd.h>
#include <vector>

namespace update::safety {

namespace {

using platform::text::tr;

// message: the English pattern of the failure, with the file and the system's reason.
[[noreturn]] void fail(const char* message, const std::string& file, int error) {
    throw StreamError(tr(message, {file, std::strerror(error)}));
}

class Sha256 {
public:
    Sha256() { sha256_init(&context_); }
    void add(const char* data, std::size_t size) {
        sha256_update(&context_, size, reinterpret_cast<const std::uint8_t*>(data));
    }
    std::string hex() {
        std::uint8_t digest[SHA256_DIGEST_SIZE];
        sha256_digest(&context_, sizeof digest, digest);
        static const char* const digits = "0123456789abcdef";
        std::string text;
        for (const std::uint8_t byte : digest) {
            text += digits[byte >> 4];
            text += digits[byte & 0x0F];
        }
        return text;
    }

private:
    sha256_ctx context_{};
};

// Reads up to size bytes; 0 at the end. Throws StreamError.
std::size_t readSome(int fd, char* data, std::size_t size, const std::string& name) {
    for (;;) {
        const ssize_t n = ::read(fd, data, size);
        if (n >= 0) {
            return static_cast<std::size_t>(n);
        }
        if (errno != EINTR) {
            fail(platform::text::trNoop("cannot read %s: %s"), name, errno);
        }
    }
}

void writeAll(int fd, const char* data, std::size_t size, const std::string& name) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            fail(platform::text::trNoop("cannot write %s: %s"), name, n < 0 ? errno : ENOSPC);
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

} // namespace

Streamed streamCopy(int sourceFd, const std::string& sourceName, const std::string& target,
                    const StreamOptions& options) {
    const platform::os::FileDescriptor out(
        ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!out.valid()) {
        fail(platform::text::trNoop("cannot make %s: %s"), target, errno);
    }
    try {
        return streamCopy(sourceFd, sourceName, out.get(), target, options);
    } catch (...) {
        ::unlink(target.c_str());
        throw;
    }
}

Streamed streamCopy(int sourceFd, const std::string& sourceName, int targetFd,
                    const std::string& target, const StreamOptions& options) {
    std::vector<char> buffer(kStreamBufferBytes);
    Sha256 sum;
    Streamed done;
    for (;;) {
        // A whole buffer at a time where the source gives it, so that an edit sees the header
        // of a database in one block.
        std::size_t filled = 0;
        while (filled < buffer.size()) {
            const std::size_t n =
                readSome(sourceFd, buffer.data() + filled, buffer.size() - filled, sourceName);
            if (n == 0) {
                break;
            }
            filled += n;
        }
        if (filled == 0) {
            break;
        }
        if (options.edit) {
            options.edit(done.bytes, buffer.data(), filled);
        }
        if (options.checksum) {
            sum.add(buffer.data(), filled);
        }
        writeAll(targetFd, buffer.data(), filled, target);
        done.bytes += filled;
        if (options.progress) {
            options.progress(done.bytes);
        }
        if (filled < buffer.size()) {
            break;
        }
    }
    if (::fsync(targetFd) != 0) {
        fail(platform::text::trNoop("cannot write %s: %s"), target, errno);
    }
    if (options.checksum) {
        done.sha256 = sum.hex();
    }
    return done;
}

std::string sha256OfFile(const std::string& path) {
    const platform::os::FileDescriptor in(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) {
        fail(platform::text::trNoop("cannot read %s: %s"), path, errno);
    }
    return sha256Of(in.get(), path).sha256;
}

Streamed sha256Of(int fd, const std::string& name) {
    std::vector<char> buffer(kStreamBufferBytes);
    Sha256 sum;
    Streamed read;
    for (;;) {
        const std::size_t n = readSome(fd, buffer.data(), buffer.size(), name);
        if (n == 0) {
            read.sha256 = sum.hex();
            return read;
        }
        sum.add(buffer.data(), n);
        read.bytes += n;
    }
}

void syncFolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const platform::os::FileDescriptor fd(
        ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0 || ::fsync(fd.get()) != 0) {
        fail(platform::text::trNoop("cannot sync the folder %s: %s"), folder, errno);
    }
}

} // namespace update::safety

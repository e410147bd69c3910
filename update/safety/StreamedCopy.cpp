#include "update/safety/StreamedCopy.h"

#include "platform/os/FileDescriptor.h"
#include "platform/text/Messages.h"
#include "platform/text/Text.h"
#include "update/safety/CopyPipeline.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <nettle/sha2.h>
#include <string>
#include <unistd.h>
#include <utility>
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
        return platform::text::hexOfBytes(
            std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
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

// Writes to a target file past the page cache (O_DIRECT) where the file system takes it, through
// the page cache otherwise: a block that is not a whole number of kDirectAlignment (the end of a
// file) and every write once the file system has refused a direct one. The final fsync makes
// both last. The file's own flags come back when the writes end.
class TargetWrites {
public:
    TargetWrites(int fd, std::string name) : fd_(fd), name_(std::move(name)) {
        flags_ = ::fcntl(fd_, F_GETFL);
        const off_t at = ::lseek(fd_, 0, SEEK_CUR);
        direct_ = flags_ >= 0 && at >= 0 && at % static_cast<off_t>(kDirectAlignment) == 0 &&
                  ::fcntl(fd_, F_SETFL, flags_ | O_DIRECT) == 0;
    }
    ~TargetWrites() { throughCache(); }
    TargetWrites(const TargetWrites&) = delete;
    TargetWrites& operator=(const TargetWrites&) = delete;

    // data: aligned to kDirectAlignment.
    void write(const char* data, std::size_t size) {
        while (size > 0) {
            if (size % kDirectAlignment != 0) {
                throughCache();
            }
            const ssize_t n = ::write(fd_, data, size);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0 && errno == EINVAL && direct_) {
                throughCache();
                continue;
            }
            if (n <= 0) {
                fail(platform::text::trNoop("cannot write %s: %s"), name_, n < 0 ? errno : ENOSPC);
            }
            data += n;
            size -= static_cast<std::size_t>(n);
        }
    }

private:
    void throughCache() {
        if (direct_) {
            ::fcntl(fd_, F_SETFL, flags_);
            direct_ = false;
        }
    }

    int fd_;
    std::string name_;
    int flags_ = -1;
    bool direct_ = false;
};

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
    ::posix_fadvise(sourceFd, 0, 0, POSIX_FADV_SEQUENTIAL);
    const off_t sourceStart = std::max<off_t>(::lseek(sourceFd, 0, SEEK_CUR), 0);
    // The checksum of the bytes as read sees each block before the edit, which then runs
    // with the write.
    const bool editBeforeChecksum = options.checksum != Checksum::OfRead;
    const auto edit = [&options](Block& block) {
        if (options.edit) {
            options.edit(block.offset, block.data, block.size);
        }
    };
    Sha256 sum;
    std::vector<CopyPipeline::Stage> stages;
    if (options.checksum != Checksum::None) {
        stages.emplace_back([&sum](Block& block) { sum.add(block.data, block.size); });
    }
    Streamed done;
    {
        TargetWrites writes(targetFd, target);
        stages.emplace_back([&](Block& block) {
            if (!editBeforeChecksum) {
                edit(block);
            }
            writes.write(block.data, block.size);
        });
        CopyPipeline pipeline(kStreamBuffers, kStreamBufferBytes);
        done.bytes = pipeline.run(
            [&](std::uint64_t offset, char* data, std::size_t capacity) {
                // A whole buffer at a time where the source gives it, so that an edit sees the
                // header of a database in one block.
                std::size_t filled = 0;
                while (filled < capacity) {
                    const std::size_t n =
                        readSome(sourceFd, data + filled, capacity - filled, sourceName);
                    if (n == 0) {
                        break;
                    }
                    filled += n;
                }
                if (options.dropSource && filled > 0) {
                    // All that has been read: the kernel drops only the pages (large folios of
                    // up to a few MiB) wholly inside the range, so that one block's range
                    // alone would leave the pages that straddle its edges.
                    ::posix_fadvise(sourceFd, sourceStart, static_cast<off_t>(offset + filled),
                                    POSIX_FADV_DONTNEED);
                }
                if (editBeforeChecksum && filled > 0) {
                    Block block{offset, data, filled};
                    edit(block);
                }
                return filled;
            },
            stages, options.progress);
    }
    if (::fsync(targetFd) != 0) {
        fail(platform::text::trNoop("cannot write %s: %s"), target, errno);
    }
    if (options.checksum != Checksum::None) {
        done.sha256 = sum.hex();
    }
    return done;
}

std::string sha256OfFile(const std::string& path) {
    const platform::os::FileDescriptor in(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in.valid()) {
        fail(platform::text::trNoop("cannot read %s: %s"), path, errno);
    }
    return sha256Of(in.get(), path).sha256;
}

Streamed sha256Of(int fd, const std::string& name) {
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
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

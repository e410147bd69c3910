#pragma once

// Files copied and checked by streaming them through one buffer of a fixed size, so that a
// database of any size costs the same memory: the snapshot of a database and its restore, the
// rehearsal's copy, and the SHA-256 checksums that prove a snapshot unchanged.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

namespace update::safety {

// A copy or a checksum that failed; what() names the file and the system's reason.
class StreamError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The one buffer of a copy or a checksum.
inline constexpr std::size_t kStreamBufferBytes = std::size_t{1} << 20;

struct Streamed {
    std::uint64_t bytes = 0;
    std::string sha256; // lower-case hexadecimal; empty when no checksum was asked for
};

struct StreamOptions {
    bool checksum = false; // the SHA-256 of the bytes as written
    // Called with each block before it is written (its offset in the file, the block), which
    // it may change: the fix-up of a database header in a copy.
    std::function<void(std::uint64_t offset, char* data, std::size_t size)> edit;
    // Called after each block written with the bytes copied so far.
    std::function<void(std::uint64_t done)> progress;
};

// Copies what sourceFd holds from its current offset to its end into the new file target (made
// with mode 0600, never over an existing file), which is on the disk when this returns. On
// failure the target is removed. Throws StreamError naming sourceName or target.
Streamed streamCopy(int sourceFd, const std::string& sourceName, const std::string& target,
                    const StreamOptions& options = {});
// The same into a file the caller has made and opened for writing (targetFd, named target in
// messages); on failure the caller removes it.
Streamed streamCopy(int sourceFd, const std::string& sourceName, int targetFd,
                    const std::string& target, const StreamOptions& options = {});

// The SHA-256 of a file's content, in lower-case hexadecimal. Throws StreamError.
std::string sha256OfFile(const std::string& path);
// The bytes and their SHA-256 of an open file from its current offset to its end (named name in
// messages). Throws StreamError.
Streamed sha256Of(int fd, const std::string& name);

// The folder of path is synced, so that a file made or renamed in it lasts. Throws StreamError.
void syncFolderOf(const std::string& path);

} // namespace update::safety

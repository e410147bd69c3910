#pragma once

// Files copied and checked by streaming them through a few buffers of a fixed size, so that a
// database of any size costs the same memory: the snapshot of a database and its restore, the
// rehearsal's copy, and the SHA-256 checksums that prove a snapshot unchanged. A copy reads, takes
// its checksum and writes on three threads at once (CopyPipeline.h), and writes past the page
// cache where the file system allows it (O_DIRECT): a copy as large as the machine's memory
// neither pushes the databases' own pages out of the cache nor leaves a gigabyte of dirty pages
// for its final fsync to wait for.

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

// The buffers of a copy (a block each in flight) and their size.
inline constexpr std::size_t kStreamBuffers = 8;
inline constexpr std::size_t kStreamBufferBytes = std::size_t{1} << 20;

struct Streamed {
    std::uint64_t bytes = 0;
    std::string sha256; // lower-case hexadecimal; empty when no checksum was asked for
};

// The SHA-256 a copy takes: none, of the bytes as written (after the edit), or of the bytes
// as read (before it).
enum class Checksum { None, OfWritten, OfRead };

struct StreamOptions {
    Checksum checksum = Checksum::None;
    // Called with each block before it is written (its offset in the file, the block), which
    // it may change: the edit of a database header in a copy. It may throw StreamError.
    std::function<void(std::uint64_t offset, char* data, std::size_t size)> edit;
    // Called on the copying thread as blocks are written, with the bytes written so far.
    std::function<void(std::uint64_t done)> progress;
    // The source's pages leave the page cache once read: a file read once (a snapshot by its
    // restore) does not stay there, to be dropped page by page when it is removed.
    bool dropSource = false;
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

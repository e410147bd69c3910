#pragma once

// The blocks of a streamed copy (StreamedCopy.h) in flight: a ring of a few buffers of one
// size, filled in the file's order on the calling thread and passed through the later stages
// (the checksum, the write) in that order, each stage on a thread of its own. Reading,
// checksumming and writing overlap, and the memory stays that of the ring whatever the size of
// the file.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace update::safety {

// The buffers' start and size are multiples of this, as writes that bypass the page cache
// (O_DIRECT) need them.
inline constexpr std::size_t kDirectAlignment = 4096;

struct Block {
    std::uint64_t offset = 0; // in the file
    char* data = nullptr;
    std::size_t size = 0;
};

class CopyPipeline {
public:
    // Fills data (capacity bytes at most) with what the file holds at offset; returns the bytes
    // filled, fewer than capacity only at the end of the file.
    using Fill = std::function<std::size_t(std::uint64_t offset, char* data, std::size_t capacity)>;
    // Does its part to a block; a later stage sees what an earlier one changed.
    using Stage = std::function<void(Block&)>;
    // Told on the calling thread, now and then and at the end, of the bytes through every stage.
    using Passed = std::function<void(std::uint64_t bytes)>;

    // slots buffers of bytes each (a multiple of kDirectAlignment).
    CopyPipeline(std::size_t slots, std::size_t bytes);
    ~CopyPipeline();
    CopyPipeline(const CopyPipeline&) = delete;
    CopyPipeline& operator=(const CopyPipeline&) = delete;

    // Fills blocks until the end of the file and passes each through the stages in order.
    // Returns the bytes of the file. The first exception of fill or of a stage stops every
    // stage and comes out of run once they have stopped.
    std::uint64_t run(const Fill& fill, const std::vector<Stage>& stages, const Passed& passed);

private:
    struct Buffer {
        void operator()(char* data) const;
    };

    std::size_t bytes_;
    std::vector<std::unique_ptr<char, Buffer>> buffers_;
};

} // namespace update::safety

// The streamed copy on real files: every size around the edges of its buffers and of direct
// writes, on the disk and on a tmpfs, the copy and its checksum against the coreutils' own
// sha256sum; an edit seen before or after the checksum as asked; and failures of the reading,
// the writing and the edit, which come out of the copy (on whichever thread they happen) and
// leave no copy behind.

#include "update/safety/StreamedCopy.h"

#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace update::safety;
using testsupport::TempDir;

constexpr std::size_t kMiB = kStreamBufferBytes;

// Bytes that differ from block to block and within each, so that a block written twice, left
// out or out of order shows.
std::string patterned(std::size_t size) {
    std::string bytes(size, '\0');
    std::uint32_t x = 2463534242U;
    for (char& c : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x);
    }
    return bytes;
}

std::string sha256sum(const fs::path& file) {
    const TempDir streams;
    const auto sum = testsupport::runProgram("/usr/bin/sha256sum", {file.string()}, streams.path());
    EXPECT_EQ(sum.status, 0) << sum.err;
    return sum.out.substr(0, 64);
}

int openRead(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0) << file;
    return fd;
}

// A folder on a tmpfs, where there is one, removed afterwards.
class MemoryFolder {
public:
    MemoryFolder() {
        std::string pattern = "/dev/shm/streamed-copy-XXXXXX";
        if (fs::is_directory("/dev/shm") && ::mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
        }
    }
    ~MemoryFolder() {
        if (path_) {
            std::error_code ignored;
            fs::remove_all(*path_, ignored);
        }
    }
    MemoryFolder(const MemoryFolder&) = delete;
    MemoryFolder& operator=(const MemoryFolder&) = delete;

    const std::optional<fs::path>& path() const { return path_; }

private:
    std::optional<fs::path> path_;
};

TEST(StreamedCopy, EverySizeIsCopiedWholeWithTheChecksumOfSha256sum) {
    const TempDir disk;
    const MemoryFolder memory;
    std::vector<fs::path> folders = {disk.path()};
    if (memory.path()) {
        folders.push_back(*memory.path());
    }
    // Empty, short, around a direct write's alignment, around one buffer, and more blocks than
    // there are buffers, ending off the alignment.
    const std::vector<std::size_t> sizes = {0,
                                            1,
                                            4095,
                                            4096,
                                            4097,
                                            kMiB - 1,
                                            kMiB,
                                            kMiB + 1,
                                            (kStreamBuffers + 3) * kMiB,
                                            (kStreamBuffers + 3) * kMiB + 4096 + 123};
    for (const fs::path& folder : folders) {
        for (const std::size_t size : sizes) {
            SCOPED_TRACE(folder.string() + ", " + std::to_string(size) + " bytes");
            const fs::path source = folder / "source";
            const fs::path target = folder / "target";
            testsupport::writeFile(source, patterned(size));
            std::vector<std::uint64_t> told;
            StreamOptions options;
            options.checksum = Checksum::OfWritten;
            options.progress = [&told](std::uint64_t done) { told.push_back(done); };
            const int in = openRead(source);
            const Streamed copied = streamCopy(in, source.string(), target.string(), options);
            ::close(in);

            EXPECT_EQ(copied.bytes, size);
            EXPECT_EQ(testsupport::readFile(target), testsupport::readFile(source));
            EXPECT_EQ(copied.sha256, sha256sum(source));
            EXPECT_EQ(sha256OfFile(target.string()), copied.sha256);
            EXPECT_EQ(fs::status(target).permissions(),
                      fs::perms::owner_read | fs::perms::owner_write);
            // The progress grows to the whole file.
            EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
            EXPECT_EQ(told.empty() ? 0 : told.back(), size);
            fs::remove(source);
            fs::remove(target);
        }
    }
}

TEST(StreamedCopy, AFileTheCallerOpenedIsWrittenFromWhereItStandsAndKeepsItsFlags) {
    const TempDir tmp;
    const fs::path source = tmp / "source";
    const fs::path target = tmp / "target";
    const std::string bytes = patterned(3 * kMiB + 77);
    testsupport::writeFile(source, bytes);
    // Written from an offset that direct writes cannot start at.
    const std::string before = "a prefix of 100 bytes" + std::string(79, '.');
    for (const bool atStart : {true, false}) {
        SCOPED_TRACE(atStart ? "from the start" : "after a prefix");
        testsupport::writeFile(target, before);
        const int out = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | (atStart ? O_TRUNC : 0));
        ASSERT_GE(out, 0);
        if (!atStart) {
            ASSERT_EQ(::lseek(out, 0, SEEK_END), static_cast<off_t>(before.size()));
        }
        const int flags = ::fcntl(out, F_GETFL);
        const int in = openRead(source);
        const Streamed copied = streamCopy(in, source.string(), out, target.string());
        ::close(in);
        EXPECT_EQ(::fcntl(out, F_GETFL), flags) << "the descriptor's flags are as they were";
        ::close(out);
        EXPECT_EQ(copied.bytes, bytes.size());
        EXPECT_EQ(copied.sha256, "") << "no checksum asked for";
        EXPECT_EQ(testsupport::readFile(target), atStart ? bytes : before + bytes);
    }
}

TEST(StreamedCopy, TheChecksumIsOfTheBytesWrittenOrOfTheBytesReadAsAsked) {
    const TempDir tmp;
    const fs::path source = tmp / "source";
    testsupport::writeFile(source, patterned(3 * kMiB + 5));
    struct Case {
        Checksum checksum;
        bool ofTarget; // the checksum is the copy's, else the source's
    };
    for (const Case& c : {Case{Checksum::OfWritten, true}, Case{Checksum::OfRead, false}}) {
        SCOPED_TRACE(c.ofTarget ? "of the bytes written" : "of the bytes read");
        const fs::path target = tmp / "target";
        std::vector<std::pair<std::uint64_t, std::size_t>> seen;
        StreamOptions options;
        options.checksum = c.checksum;
        // The first and the last byte of every block changed.
        options.edit = [&seen](std::uint64_t offset, char* data, std::size_t size) {
            seen.emplace_back(offset, size);
            data[0] = static_cast<char>(~data[0]);
            data[size - 1] = static_cast<char>(~data[size - 1]);
        };
        const int in = openRead(source);
        const Streamed copied = streamCopy(in, source.string(), target.string(), options);
        ::close(in);

        const auto expected = std::vector<std::pair<std::uint64_t, std::size_t>>{
            {0, kMiB}, {kMiB, kMiB}, {2 * kMiB, kMiB}, {3 * kMiB, 5}};
        EXPECT_EQ(seen, expected) << "every block once, in order, whole";
        std::string edited = testsupport::readFile(source);
        for (const auto& [offset, size] : expected) {
            edited[offset] = static_cast<char>(~edited[offset]);
            edited[offset + size - 1] = static_cast<char>(~edited[offset + size - 1]);
        }
        EXPECT_EQ(testsupport::readFile(target), edited);
        EXPECT_NE(sha256sum(target), sha256sum(source));
        EXPECT_EQ(copied.sha256, sha256sum(c.ofTarget ? target : source));
        fs::remove(target);
    }
}

TEST(StreamedCopy, AFailureOnAnyThreadEndsTheCopyWithItsReasonAndNoCopy) {
    const TempDir tmp;
    const fs::path source = tmp / "source";
    testsupport::writeFile(source, patterned((kStreamBuffers + 2) * kMiB));
    const fs::path target = tmp / "target";
    struct Case {
        const char* name;
        fs::path from;         // the source
        std::string to;        // the target, made by the copy unless it exists
        Checksum checksum;     // where the edit runs: with the reading, or with the write
        std::uint64_t failsAt; // the edit throws at this offset; none when beyond the file
        const char* reason;    // part of what() of the failure
    };
    const std::uint64_t never = ~std::uint64_t{0};
    const std::vector<Case> cases = {
        {"a source that cannot be read", tmp.path(), target.string(), Checksum::OfRead, never,
         "cannot read "},
        {"a target with no room", source, "/dev/full", Checksum::OfWritten, never,
         "cannot write /dev/full: "},
        {"an edit with the reading", source, target.string(), Checksum::OfWritten, 5 * kMiB,
         "the edit refuses"},
        {"an edit with the write", source, target.string(), Checksum::OfRead, 5 * kMiB,
         "the edit refuses"},
        {"an edit of the first block", source, target.string(), Checksum::OfRead, 0,
         "the edit refuses"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StreamOptions options;
        options.checksum = c.checksum;
        options.edit = [&c](std::uint64_t offset, char*, std::size_t) {
            if (offset == c.failsAt) {
                throw StreamError("the edit refuses block " + std::to_string(offset));
            }
        };
        const int in = openRead(c.from);
        try {
            if (fs::exists(c.to)) {
                const int out = ::open(c.to.c_str(), O_WRONLY | O_CLOEXEC);
                ASSERT_GE(out, 0);
                const auto close = [out] { ::close(out); };
                try {
                    streamCopy(in, c.from.string(), out, c.to, options);
                } catch (...) {
                    close();
                    throw;
                }
                close();
            } else {
                streamCopy(in, c.from.string(), c.to, options);
            }
            ADD_FAILURE() << "the copy succeeded";
        } catch (const StreamError& error) {
            EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos) << error.what();
        }
        ::close(in);
        EXPECT_FALSE(fs::exists(target)) << "the copy it made is removed";
    }
}

} // namespace

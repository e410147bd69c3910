#include "update/safety/SnapshotHeader.h"

#include "platform/text/Messages.h"
#include "update/safety/StreamedCopy.h"

namespace update::safety {

namespace {

using platform::text::tr;

// Where the header page (ODS 12 and 13) keeps its flags, and the flags a snapshot changes: the
// state of the engine's backup mode, and read-only (what "gfix -mode read_only" sets).
constexpr std::size_t kHeaderFlagsOffset = 42;
constexpr unsigned kBackupStateMask = 0xC00;
constexpr unsigned kBackupStalled = 0x400;
constexpr unsigned kReadOnly = 0x20;

unsigned flagsOf(const char* data, std::size_t size) {
    if (size < kHeaderFlagsOffset + 2) {
        throw StreamError(tr("the database file is too short for a database header"));
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    return bytes[kHeaderFlagsOffset] | (bytes[kHeaderFlagsOffset + 1] << 8U);
}

void setFlags(char* data, unsigned flags) {
    auto* bytes = reinterpret_cast<unsigned char*>(data);
    bytes[kHeaderFlagsOffset] = static_cast<unsigned char>(flags & 0xFFU);
    bytes[kHeaderFlagsOffset + 1] = static_cast<unsigned char>(flags >> 8U);
}

} // namespace

void editSnapshotHeader(std::uint64_t offset, char* data, std::size_t size) {
    if (offset != 0) {
        return;
    }
    const unsigned flags = flagsOf(data, size);
    if ((flags & kBackupStateMask) != kBackupStalled) {
        throw StreamError(
            tr("the database file is not in the engine's backup state while it is copied"));
    }
    // The database itself is read-write: the engine refuses its backup mode to a read-only one.
    setFlags(data, (flags & ~kBackupStateMask) | kReadOnly);
}

void editRestoredHeader(std::uint64_t offset, char* data, std::size_t size) {
    if (offset != 0) {
        return;
    }
    setFlags(data, flagsOf(data, size) & ~kReadOnly);
}

} // namespace update::safety

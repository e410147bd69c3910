#pragma once

// The header page of a Firebird database file (its first page) as the copies of a snapshot
// change it on their way (StreamOptions::edit, with the block at offset 0; other blocks pass
// unchanged).
//
// The snapshot's copy is taken while the engine holds the database in its backup mode, whose
// state the header of the file says ("stalled"): the copy's header is set back to the normal
// state, as "nbackup -F" does, and marked read-only, so that the engine opening the snapshot (to
// verify it, or anyone who looks into it) writes nothing to it and the file stays as its
// checksum, taken while it was written, says. The restore's copy is read-write again. A snapshot
// taken before snapshots were read-only restores alike.

#include <cstddef>
#include <cstdint>

namespace update::safety {

// Throws StreamError when the block is not the header of a database in the engine's backup
// mode.
void editSnapshotHeader(std::uint64_t offset, char* data, std::size_t size);

// Throws StreamError when the block is too short for a database header.
void editRestoredHeader(std::uint64_t offset, char* data, std::size_t size);

} // namespace update::safety

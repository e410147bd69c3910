/*
 * Steps shared by the restore kinds: taking files under a non-blocking exclusive flock, telling a
 * running restore from an interrupted one, refusing while others are attached, checking a snapshot
 * against its description, reading BO_VERSION rows, naming kept backups, and finding in the
 * journal a restore that started and did not end.
 */
#include "update/safety/RestoreSteps.h"

#include "platform/os/Os.h"
#include "platform/text/Messages.h"
#include "update/safety/StreamedCopy.h"
#include "update/safety/TakeSnapshot.h"
#include "update/safety/UpdateLock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>

namespace update::safety {

using platform::os::FileDescriptor;
using platform::text::tr;

// LOCK_NB makes a held lock fail at once instead of waiting. On failure the descriptor is closed
// with errno saved and restored, so callers can still test for EWOULDBLOCK; mode 0600 counts only
// when O_CREAT creates the file.
FileDescriptor lockedFile(const std::string& path, int flags) {
    FileDescriptor fd(::open(path.c_str(), flags | O_CLOEXEC, 0600));
    if (fd.valid() && ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        fd.close();
        errno = error;
    }
    return fd;
}

// Three outcomes: the lock, taken and returned; LockRefused when another process holds it, its
// message built through sayInBoth; SnapshotError for any other failure, such as a file that cannot
// be opened.
FileDescriptor holdLeftFile(const std::string& path, int flags) {
    FileDescriptor fd = lockedFile(path, flags);
    if (fd.valid()) {
        return fd;
    }
    if (errno == EWOULDBLOCK) {
        throw LockRefused(platform::text::sayInBoth([&] {
                              return tr("a restore of this database is running (it holds %s); "
                                        "nothing was changed. Start again when it has ended.",
                                        {path});
                          }),
                          {});
    }
    throw SnapshotError(
        tr("cannot open %s left by an interrupted restore: %s", {path, std::strerror(errno)}));
}

// Joins the attachment lines with "; " into one message.
void refuseWhileOthers(const std::vector<std::string>& others) {
    if (others.empty()) {
        return;
    }
    std::string list;
    for (const std::string& other : others) {
        list += (list.empty() ? "" : "; ") + other;
    }
    throw SnapshotError(tr("others are attached to the database: %s; nothing was changed. Restore "
                           "when they have ended",
                           {list}));
}

// sha256Of reads the whole descriptor; both the checksum and the byte count must equal the
// description, and StreamError is reworded as SnapshotError.
void checkSnapshotFile(int fd, const SnapshotInfo& snapshot) {
    Streamed read;
    try {
        read = sha256Of(fd, snapshot.path);
    } catch (const StreamError& error) {
        throw SnapshotError(error.what());
    }
    if (read.sha256 != snapshot.sha256 || read.bytes != snapshot.size) {
        throw SnapshotError(tr("the snapshot %s is damaged: its SHA-256 is %s (%s bytes), its "
                               "description says %s (%s bytes); nothing was changed",
                               {snapshot.path, read.sha256, std::to_string(read.bytes),
                                snapshot.sha256, std::to_string(snapshot.size)}));
    }
}

// Only the BO_VERSION rows are returned, moved out of the state; the connection is closed before
// returning.
std::vector<std::vector<std::string>> versionRowsOf(run::ConnectionFactory& factory,
                                                    const std::string& connectionString,
                                                    const std::string& databaseType) {
    const auto connection = factory.open(connectionString);
    DatabaseState state = readDatabaseState(*connection, databaseType);
    connection->close();
    return std::move(state.versionRows);
}

std::string keptBackupName(const std::string& folder, const std::string& identity,
                           const std::string& extension) {
    // A folder on a server cannot be looked into: the time keeps its names apart.
    return newTimedName(folder + "replaced-" + databaseFileStem(identity), extension,
                        [](const std::string& name) { return platform::os::pathExists(name); });
}

// Splits at the last '/' or '\\' and keeps the separator: "C:\\db\\a.fdb" gives "C:\\db\\", and
// "a.fdb" gives an empty string.
std::string folderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string UnfinishedRestore::method() const {
    // A started record whose method field (position 5) is empty counts as a restore of a local
    // file.
    const std::string how = started ? started->field(5) : std::string();
    return how.empty() ? std::string(method::kFirebirdFile) : how;
}

// Walks the records in order. Each started record begins a new candidate and each ended record
// clears it, so only a restore after the last ended record counts, and replacing or verified apply
// only to the latest start. Without any started record, started stays empty and the result means
// no restore.
UnfinishedRestore unfinishedRestore(const std::vector<JournalRecord>& records) {
    UnfinishedRestore found;
    for (const JournalRecord& r : records) {
        if (r.event == event::kRestoreStarted) {
            found = UnfinishedRestore{r, std::nullopt, false};
        } else if (r.event == event::kRestoreReplacing) {
            found.replacing = r;
        } else if (r.event == event::kRestoreVerified) {
            found.verified = true;
        } else if (r.event == event::kRestoreEnded) {
            found = UnfinishedRestore{};
        }
    }
    return found;
}

} // namespace update::safety

/*
 * Puts a snapshot back over a database, choosing the way by dialect and snapshot method: MSSQL
 * backups and Firebird databases on a server go to their own routines, while a Firebird database
 * in a local file is restored here. restoreFile checks for other attachments and free room,
 * streams the snapshot into a staging file beside the database, swaps the two names under the
 * file's flock, then reopens the database and compares its BO_VERSION rows and pages with the
 * snapshot's, putting the replaced file back when that fails. Each step goes to the run journal
 * through RunSafety, in an order the repair of an interrupted restore depends on: the started
 * record names staging and replaced before either exists, the swapped record follows the renames,
 * and the verified record comes before the replaced file is removed. repairInterruptedRestore
 * reads the journal and picks the repair by the recorded method.
 */
#include "update/safety/Restore.h"

#include "platform/db/Connection.h"
#include "platform/db/ConnectionString.h"
#include "platform/db/firebird/FirebirdLocation.h"
#include "platform/os/FileDescriptor.h"
#include "platform/os/Os.h"
#include "platform/text/Messages.h"
#include "platform/text/Text.h"
#include "update/engine/RunDialect.h"
#include "update/safety/MsSqlRestore.h"
#include "update/safety/RehearsalCopy.h"
#include "update/safety/RestoreSteps.h"
#include "update/safety/RunSafety.h"
#include "update/safety/ServerRestore.h"
#include "update/safety/SnapshotHeader.h"
#include "update/safety/StreamedCopy.h"
#include "update/safety/TakeSnapshot.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace update::safety {

namespace {

using platform::db::DbError;
using platform::os::FileDescriptor;
using platform::text::tr;

// Leaves out system attachments, this connection, and any attachment that has set the
// KORVEL_UPDATE_LOCK context variable. otherAttachments reads the columns by position: 0 user, 1
// process, 2 pid, 3 address, 4 timestamp.
constexpr const char* kOtherAttachments =
    "SELECT A.MON$USER, A.MON$REMOTE_PROCESS, A.MON$REMOTE_PID, A.MON$REMOTE_ADDRESS, "
    "A.MON$TIMESTAMP FROM MON$ATTACHMENTS A WHERE A.MON$SYSTEM_FLAG = 0 AND "
    "A.MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND NOT EXISTS (SELECT 1 FROM "
    "MON$CONTEXT_VARIABLES V WHERE V.MON$ATTACHMENT_ID = A.MON$ATTACHMENT_ID AND "
    "V.MON$VARIABLE_NAME = 'KORVEL_UPDATE_LOCK')";

// Must run right after the failing call; callers save it in a local before abandon() or ended()
// make further calls that can change errno.
std::string reason() {
    return std::strerror(errno);
}

// A StreamError from the folder sync is swallowed, so a sync that fails never turns renames that
// are already done into a failed restore.
void syncFolder(const std::string& path) {
    try {
        syncFolderOf(path);
    } catch (const StreamError&) {
        // The renames are done; only their lasting through a crash is not assured.
    }
}

// A value of the monitoring tables, without the blanks that pad their CHAR columns.
std::string text(const platform::db::Query& rows, int column) {
    // NULL becomes an empty string, so the empty checks in otherAttachments treat a NULL column
    // and a blank one alike.
    return rows.isNull(column) ? std::string() : platform::text::trimControls(rows.text(column));
}

} // namespace

std::vector<std::string> otherAttachments(platform::db::Connection& connection) {
    std::vector<std::string> others;
    for (const auto rows = connection.query(kOtherAttachments); !rows->eof(); rows->next()) {
        std::string process = text(*rows, 1);
        if (const std::string pid = text(*rows, 2); !pid.empty()) {
            process += (process.empty() ? "" : ", ") + tr("process %s", {pid});
        }
        if (const std::string address = text(*rows, 3); !address.empty()) {
            process += (process.empty() ? "" : ", ") + address;
        }
        const std::string who =
            tr("%s (%s, since %s)", {text(*rows, 0), process.empty() ? tr("embedded") : process,
                                     text(*rows, 4).substr(0, 19)});
        others.push_back(who);
    }
    return others;
}

namespace {

// The snapshot of a local file put back (see Restore.h).
void restoreFile(RunSafety& safety, run::ConnectionFactory& factory, const SnapshotInfo& snapshot,
                 const std::string& connectionString, const std::string& database,
                 const RestoreProgress& progress) {
    // The check runs on a connection of its own that is closed before anything is written. Only
    // DbError becomes the "cannot be read" error; the SnapshotError from refuseWhileOthers passes
    // through unchanged.
    try {
        const auto connection = factory.open(connectionString);
        const std::vector<std::string> others = otherAttachments(*connection);
        connection->close();
        refuseWhileOthers(others);
    } catch (const DbError& error) {
        throw SnapshotError(tr("the database's attachments cannot be read: %s; nothing was "
                               "changed",
                               {error.what()}));
    }

    // The snapshot is opened and the database stat'ed before any file is made, so either failure
    // stops the restore with nothing written and nothing journaled.
    const FileDescriptor source(::open(snapshot.path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat original {};
    if (!source.valid()) {
        throw SnapshotError(tr("cannot read the snapshot %s: %s", {snapshot.path, reason()}));
    }
    if (::stat(database.c_str(), &original) != 0) {
        throw SnapshotError(tr("cannot read the database file %s: %s", {database, reason()}));
    }
    // Keeps the trailing slash. For a bare name such as "db.fdb", rfind gives npos, npos + 1 wraps
    // to 0, and the empty result makes freeSpace look at ".".
    const std::string folder = database.substr(0, database.rfind('/') + 1);
    std::uint64_t free = 0;
    try {
        free = freeSpace(folder.empty() ? "." : folder);
    } catch (const RehearsalError& error) {
        throw SnapshotError(error.what());
    }
    // The replaced database stays on disk until the restored one is verified, so the folder must
    // hold a full extra snapshot.size bytes.
    if (free < snapshot.size) {
        throw SnapshotError(tr("no room for the restore: the folder of the database has %s bytes "
                               "free, the snapshot needs %s; nothing was changed",
                               {std::to_string(free), std::to_string(snapshot.size)}));
    }

    // The copy is made beside the database, so that it can take the database's name. The
    // journal names it before it is made: a start after a kill removes it.
    const std::string staging = database + ".restoring";
    // A leftover staging file that this process can flock belongs to no running restore and is
    // removed. If lockedFile fails for any reason, the restore stops before anything is journaled.
    if (platform::os::pathExists(staging)) {
        // Left by a restore that is over (the start repairs an interrupted one first).
        if (const FileDescriptor old = lockedFile(staging, O_RDONLY); !old.valid()) {
            throw SnapshotError(tr("another restore of this database is writing %s", {staging}));
        }
        ::unlink(staging.c_str());
    }
    // Spaces in the journal time become '-' and colons become '.', so the name has neither; "a
    // b:c" becomes "a-b.c".
    std::string replaced = database + ".replaced-" + journalTime();
    for (char& c : replaced) {
        c = c == ' ' ? '-' : c == ':' ? '.' : c;
    }
    // The fields (snapshot, database, staging, replaced, time, method) sit at positions 0 to 5,
    // which repairFileRestore and UnfinishedRestore::method read by position. The record is
    // written before the staging file is created, so after a kill at any later point the journal
    // names every file to clean up.
    safety.journalStep(
        {event::kRestoreStarted,
         {snapshot.path, database, staging, replaced, journalTime(), method::kFirebirdFile}});
    // The RestoreEnded record closes the restore; unfinishedRestore treats everything before it as
    // finished.
    const auto ended = [&safety](const char* how) {
        safety.journalStep({event::kRestoreEnded, {how, journalTime()}});
    };
    // O_EXCL makes the copy a new file, and its flock, held for the whole restore, is what
    // holdLeftFile reads as a running restore. A failure here still closes the journal with
    // "failed".
    FileDescriptor copy = lockedFile(staging, O_WRONLY | O_CREAT | O_EXCL);
    if (!copy.valid()) {
        const std::string why = reason();
        ended("failed");
        throw SnapshotError(tr("cannot make %s: %s; nothing was changed", {staging, why}));
    }
    // A failure before the restored database is in place: the copy goes, the database stays.
    const auto abandon = [&] {
        ::unlink(staging.c_str());
        ended("failed");
    };
    progress.say(tr("restoring the snapshot %s (version %s, taken %s) over %s",
                    {snapshot.path, snapshot.version, snapshot.taken, database}));
    try {
        StreamOptions options;
        // The checksum is of the snapshot as it rests; the copy becomes read-write.
        options.checksum = Checksum::OfRead;
        options.edit = editRestoredHeader;
        options.dropSource = true;
        if (progress.copied) {
            // Reports the bytes copied against snapshot.size; progress and snapshot are
            // parameters, so the references outlive streamCopy.
            options.progress = [&progress, &snapshot](std::uint64_t done) {
                progress.copied(done, snapshot.size);
            };
        }
        const Streamed streamed =
            streamCopy(source.get(), snapshot.path, copy.get(), staging, options);
        // Both checksum and byte count must match the description. The SnapshotError thrown here
        // reaches catch (...), which removes the staging file and journals "failed".
        if (streamed.sha256 != snapshot.sha256 || streamed.bytes != snapshot.size) {
            throw SnapshotError(tr("the snapshot %s is damaged: its SHA-256 is %s (%s bytes), "
                                   "its description says %s (%s bytes); nothing was changed",
                                   {snapshot.path, streamed.sha256, std::to_string(streamed.bytes),
                                    snapshot.sha256, std::to_string(snapshot.size)}));
        }
        // The restored database is the database's file for everyone who used it.
        ::fchmod(copy.get(), original.st_mode & 07777);
        // If the ownership change fails, the copy stays owned by this process and the restore goes
        // on.
        if (::fchown(copy.get(), original.st_uid, original.st_gid) != 0) {
            // Another owner is the administrator's (only root may give it).
        }
    } catch (const StreamError& error) {
        // StreamError is reworded; any other exception, including the damaged-snapshot error
        // above, is rethrown as it is after abandon().
        abandon();
        throw SnapshotError(
            tr("the copy of the snapshot failed: %s; nothing was changed", {error.what()}));
    } catch (...) {
        abandon();
        throw;
    }

    // The swap, under the file's lock: the lock's own connection ends first.
    safety.suspendLock();
    // The lock follows the inode: after the first rename it is on the replaced file and holds it
    // until the function leaves, so a repair started meanwhile meets LockRefused.
    const FileDescriptor held = lockedFile(database, O_RDONLY);
    if (!held.valid()) {
        // EWOULDBLOCK means some other holder of the flock; any other errno is reported as it is.
        const std::string why = errno == EWOULDBLOCK ? tr("another program opened it") : reason();
        abandon();
        throw SnapshotError(tr("the database file %s cannot be locked for the swap (%s); nothing "
                               "was changed",
                               {database, why}));
    }
    // If this rename fails, the database still has its name and is untouched.
    if (::rename(database.c_str(), replaced.c_str()) != 0) {
        const std::string why = reason();
        abandon();
        throw SnapshotError(tr("cannot rename %s: %s; nothing was changed", {database, why}));
    }
    // If the second rename fails, the first is undone so the database keeps its name before the
    // copy is abandoned.
    if (::rename(staging.c_str(), database.c_str()) != 0) {
        const std::string why = reason();
        ::rename(replaced.c_str(), database.c_str());
        abandon();
        throw SnapshotError(tr("cannot rename %s: %s; nothing was changed", {staging, why}));
    }
    // Flushes the renames before the journal records the swap.
    syncFolder(database);
    safety.journalStep({event::kRestoreSwapped, {journalTime()}});

    // The restored database is opened (by the engine, which takes its lock) and checked.
    copy.close();
    try {
        // resumeLock sits inside the try, so a failure to take the update lock on the restored
        // file also puts the replaced file back.
        safety.resumeLock();
        const auto connection = factory.open(connectionString);
        const DatabaseState state = readDatabaseState(*connection, "FIREBIRD");
        connection->close();
        if (state.versionRows != snapshot.versionRows || state.pages != snapshot.pages) {
            throw RestoreError(
                tr("the restored database does not hold the snapshot's BO_VERSION rows and "
                   "pages"));
        }
    } catch (const std::exception& error) {
        // The restored file must be released by the lock's connection before the rename replaces
        // it with the replaced database.
        safety.suspendLock();
        if (::rename(replaced.c_str(), database.c_str()) != 0) {
            // Keeps the journal open without an ended record, so the next start's repair tries
            // again to put the replaced database back.
            safety.leaveUnfinished();
            throw RestoreError(tr("the restored database could not be verified (%s) and the "
                                  "replaced database could not be put back: %s; it is %s",
                                  {error.what(), reason(), replaced}));
        }
        syncFolder(database);
        ended("put back");
        throw RestoreError(tr("the restored database could not be verified: %s; the database is "
                              "as it was before the restore",
                              {error.what()}));
    }
    // Written before the replaced file is unlinked: a kill between the two leaves a verified
    // record, and the repair then removes the replaced file and keeps the restored one.
    safety.journalStep({event::kRestoreVerified, {journalTime()}});
    ::unlink(replaced.c_str());
    syncFolder(database);
    ended("restored");
}

// The files of a local file's restore put right (see Restore.h).
RestoreRepair repairFileRestore(const UnfinishedRestore& restore) {
    // Decides only from the journal and which files exist, without opening the database.
    RestoreRepair repair;
    repair.interrupted = true;
    repair.snapshot = restore.started->field(0);
    const std::string database = restore.started->field(1);
    const std::string staging = restore.started->field(2);
    const std::string replaced = restore.started->field(3);
    // A restore that still runs holds the lock of its copy or of the replaced database.
    std::vector<FileDescriptor> held;
    // holdLeftFile throws LockRefused when the running restore holds either file; the descriptors
    // stay in held until the function returns.
    for (const std::string& file : {staging, replaced}) {
        if (platform::os::pathExists(file)) {
            held.push_back(holdLeftFile(file, O_RDONLY));
        }
    }
    // Once the restore was verified, the database under its own name is the restored one, so only
    // the replaced file goes.
    if (restore.verified) {
        ::unlink(replaced.c_str());
        repair.restoredKept = true;
    } else if (platform::os::pathExists(replaced)) {
        if (::rename(replaced.c_str(), database.c_str()) != 0) {
            throw SnapshotError(tr("cannot put the replaced database %s back as %s: %s",
                                   {replaced, database, reason()}));
        }
        repair.putBack = true;
    } else {
        // With no replaced file, the kill came before the swap, and only the staging file remains
        // to remove.
        repair.databaseUntouched = true;
    }
    ::unlink(staging.c_str());
    syncFolder(database);
    return repair;
}

} // namespace

// MSSQL takes only a kMsSqlBackup snapshot. Firebird takes a file snapshot only for a local
// location and a services snapshot only for a server location. Any other pairing is refused before
// anything is touched.
void restoreSnapshot(RunSafety& safety, run::ConnectionFactory& factory,
                     const SnapshotInfo& snapshot, const std::string& databaseType,
                     const std::string& connectionString, const RestoreProgress& progress) {
    if (engine::dialectOf(databaseType) == engine::Dialect::MsSql &&
        snapshot.method == method::kMsSqlBackup) {
        restoreMsSqlBackup(safety, factory, snapshot, connectionString, progress);
        return;
    }
    const auto where = platform::db::firebird::parseFirebirdLocation(
        platform::db::connectionValue(connectionString, "Location"));
    if (engine::dialectOf(databaseType) == engine::Dialect::Firebird) {
        if (snapshot.method == method::kFirebirdFile && !where.onServer) {
            restoreFile(safety, factory, snapshot, connectionString, where.path, progress);
            return;
        }
        if (snapshot.method == method::kFirebirdServices && where.onServer) {
            restoreThroughServices(safety, factory, snapshot, connectionString, progress);
            return;
        }
    }
    throw SnapshotError(tr("the snapshot %s (%s) cannot be put back over this database: it was "
                           "taken in another way than this database is reached",
                           {snapshot.path, snapshot.method}));
}

RestoreRepair repairInterruptedRestore(const std::vector<JournalRecord>& records,
                                       run::ConnectionFactory& factory,
                                       const std::string& connectionString,
                                       const std::function<void(const JournalRecord&)>& journal) {
    const UnfinishedRestore restore = unfinishedRestore(records);
    // An empty started record means no restore, or the last one has an ended record: nothing to
    // repair.
    if (!restore.started) {
        return {};
    }
    const std::string how = restore.method();
    // For a local file, "recovered" is journaled after the files are put right; the other kinds
    // get journal and write their own records.
    if (how == method::kFirebirdFile) {
        RestoreRepair repair = repairFileRestore(restore);
        journal({event::kRestoreEnded, {"recovered", journalTime()}});
        return repair;
    }
    if (how == method::kFirebirdServices) {
        return repairServicesRestore(restore, factory, connectionString, journal);
    }
    if (how == method::kMsSqlBackup) {
        return repairMsSqlRestore(restore, factory, connectionString, journal);
    }
    throw SnapshotError(tr("the journal names a restore of an unknown kind (%s)", {how}));
}

} // namespace update::safety

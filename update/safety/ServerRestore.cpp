/*
 * Puts a snapshot back over a Firebird database on a server through the server's services, and
 * repairs such a restore that a kill interrupted. restoreThroughServices checks the snapshot and
 * the database, keeps an online backup of the database, journals each stage (started, replacing,
 * verified, ended) and restores the snapshot with the lock suspended. When that fails or its
 * BO_VERSION rows differ, the kept backup is restored, unless an unchanged creation time shows the
 * server never replaced the database. repairServicesRestore reads the same journal records at the
 * next start to decide between nothing, removing the backup, or putting it back.
 */
#include "update/safety/ServerRestore.h"

#include "platform/db/Connection.h"
#include "platform/db/ConnectionString.h"
#include "platform/db/firebird/FirebirdLocation.h"
#include "platform/os/Os.h"
#include "platform/text/Messages.h"
#include "update/safety/RehearsalCopy.h"
#include "update/safety/RunSafety.h"
#include "update/safety/ServicesBackup.h"
#include "update/safety/StreamedCopy.h"
#include "update/safety/TakeSnapshot.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace update::safety {

namespace {

using platform::db::connectionValue;
using platform::db::DbError;
using platform::os::FileDescriptor;
using platform::text::tr;

// To the ten-thousandth of a second: a restore within the second of the one before it still
// changes it.
constexpr const char* kCreatedQuery =
    "SELECT CAST(MON$CREATION_DATE AS VARCHAR(32)) FROM MON$DATABASE";
// The database's size in bytes, which the kept backup's folder must have free: 10000 pages of 8192
// bytes need 81,920,000 bytes.
constexpr const char* kBytesQuery = "SELECT MON$PAGES * MON$PAGE_SIZE FROM MON$DATABASE";

// Who logs in to the server's services, and the database there (its path or alias).
struct ServerLogin {
    std::string server;
    std::string database;
    std::string user;
    std::string password;
};

// The Location value is split into server and path; user and password come from User Id and
// Password.
ServerLogin loginOf(const std::string& connectionString) {
    const auto where = platform::db::firebird::parseFirebirdLocation(
        connectionValue(connectionString, "Location"));
    return {where.server, where.path, connectionValue(connectionString, "User Id"),
            connectionValue(connectionString, "Password")};
}

// The password for gbak's -fetch_password in a private file for as long as it lives.
class PasswordFile {
public:
    // A file left at the path by a killed gbak is unlinked first, so writePrivateFile makes a new
    // one; the destructor removes it whether the services call returns or throws.
    PasswordFile(std::string path, const std::string& password) : path_(std::move(path)) {
        ::unlink(path_.c_str());
        writePrivateFile(path_, password);
    }
    ~PasswordFile() { ::unlink(path_.c_str()); }
    PasswordFile(const PasswordFile&) = delete;
    PasswordFile& operator=(const PasswordFile&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// The backup (the open file backupFd) restored over the database through the services; gbak
// holds heldFd too. Throws BackupError.
void restoreOver(const ServerLogin& login, const std::string& passwordFile, int backupFd,
                 int heldFd) {
    const PasswordFile password(passwordFile, login.password);
    servicesRestore(login.server, login.database, login.user, password.path(), backupFd, heldFd);
}

// The time the database was created, which a restore sets anew; empty when it does not open.
std::string creationTime(run::ConnectionFactory& factory, const std::string& connectionString) {
    try {
        const auto connection = factory.open(connectionString);
        const auto rows = connection->query(kCreatedQuery);
        // No row gives an empty text, as a failed open or query does; callers compare it with the
        // time recorded before, so an unreadable database counts as replaced.
        return rows->eof() ? std::string() : rows->text(0);
    } catch (const DbError&) {
        return {};
    }
}

// What the database is before the restore.
struct Before {
    std::vector<std::vector<std::string>> versionRows;
    std::string created;
    std::uint64_t bytes = 0;
};

Before readBefore(run::ConnectionFactory& factory, const std::string& connectionString) {
    Before before;
    try {
        const auto connection = factory.open(connectionString);
        // Other attachments are checked before the version rows, creation time and size are read,
        // and before anything is written.
        refuseWhileOthers(otherAttachments(*connection));
        before.versionRows = readDatabaseState(*connection, "FIREBIRD").versionRows;
        before.created = connection->query(kCreatedQuery)->text(0);
        // Text that strtoull cannot read as a number gives 0 bytes, which any free space then
        // passes.
        before.bytes = std::strtoull(connection->query(kBytesQuery)->text(0).c_str(), nullptr, 10);
        connection->close();
    } catch (const DbError& error) {
        // Any database error becomes a SnapshotError before a kept file is made or a journal step
        // written.
        throw SnapshotError(tr("the database cannot be read before the restore: %s; nothing was "
                               "changed",
                               {error.what()}));
    }
    return before;
}

void refuseWithoutRoom(const std::string& folder, std::uint64_t needed) {
    std::uint64_t free = 0;
    try {
        free = freeSpace(folder);
    } catch (const RehearsalError& error) {
        throw SnapshotError(error.what());
    }
    // The kept backup goes into the snapshot's folder, which must have at least the database's
    // present size free, since the backup's own size is not known beforehand.
    if (free < needed) {
        throw SnapshotError(tr("no room for the backup of the database before the restore: the "
                               "folder %s has %s bytes free, the database has %s; nothing was "
                               "changed",
                               {folder, std::to_string(free), std::to_string(needed)}));
    }
}

} // namespace

void restoreThroughServices(RunSafety& safety, run::ConnectionFactory& factory,
                            const SnapshotInfo& snapshot, const std::string& connectionString,
                            const RestoreProgress& progress) {
    const ServerLogin login = loginOf(connectionString);
    const std::string location = connectionValue(connectionString, "Location");
    // gbak reads the snapshot through this descriptor, whose bytes are checked first.
    const FileDescriptor source(::open(snapshot.path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!source.valid()) {
        throw SnapshotError(
            tr("cannot read the snapshot %s: %s", {snapshot.path, std::strerror(errno)}));
    }
    checkSnapshotFile(source.get(), snapshot);
    const Before before = readBefore(factory, connectionString);
    const std::string folder = folderOf(snapshot.path);
    // A snapshot path without a folder puts the kept backup in the current directory, whose space
    // is checked.
    refuseWithoutRoom(folder.empty() ? "." : folder, before.bytes);

    const std::string kept = keptBackupName(folder, snapshot.identity, ".fbk");
    const std::string passwordFile = kept + ".password";
    // repairServicesRestore reads field 0 (the snapshot) and field 3 (the kept backup) of this
    // record; from here a kill leaves a restore for the next start.
    safety.journalStep(
        {event::kRestoreStarted,
         {snapshot.path, location, "", kept, journalTime(), method::kFirebirdServices}});
    // Each way out below records kRestoreEnded with how it went, except the one where
    // leaveUnfinished keeps the journal open.
    const auto ended = [&safety](const char* how) {
        safety.journalStep({event::kRestoreEnded, {how, journalTime()}});
    };
    // O_EXCL refuses a kept file already there, so a backup left by an earlier restore is never
    // overwritten.
    FileDescriptor keptFile = lockedFile(kept, O_RDWR | O_CREAT | O_EXCL);
    if (!keptFile.valid()) {
        const std::string why = std::strerror(errno);
        ended("failed");
        throw SnapshotError(tr("cannot make %s: %s; nothing was changed", {kept, why}));
    }
    progress.say(tr("keeping the database as it is until the restored one is verified: its online "
                    "backup through the server's services into %s",
                    {kept}));
    std::string keptSum;
    // Any failure of the backup or its checksum removes the half-made kept file; the database is
    // still untouched.
    try {
        {
            const PasswordFile password(passwordFile, login.password);
            servicesBackupInto(login.server, login.database, login.user, password.path(),
                               keptFile.get(), kept);
        }
        // The backup leaves the descriptor at the file's end; the checksum is read from the start.
        if (::lseek(keptFile.get(), 0, SEEK_SET) != 0) {
            throw StreamError(tr("cannot read %s: %s", {kept, std::strerror(errno)}));
        }
        keptSum = sha256Of(keptFile.get(), kept).sha256;
    } catch (const std::runtime_error& error) {
        ::unlink(kept.c_str());
        ended("failed");
        throw SnapshotError(tr("the backup of the database before the restore failed: %s; "
                               "nothing was changed",
                               {error.what()}));
    }

    progress.say(tr("restoring the snapshot %s (version %s, taken %s) over %s",
                    {snapshot.path, snapshot.version, snapshot.taken, location}));
    // The server replaces the database only while nobody is attached: the lock's connection
    // ends first, and the restored database is locked again when it is opened.
    safety.suspendLock();
    // Field 0 is the kept backup's checksum and field 1 the creation time before; the repair
    // compares both.
    safety.journalStep({event::kRestoreReplacing, {keptSum, before.created, journalTime()}});
    std::string failure;
    try {
        restoreOver(login, passwordFile, source.get(), keptFile.get());
        if (progress.copied) {
            // The server reports no bytes while it works: the whole snapshot at its end.
            progress.copied(snapshot.size, snapshot.size);
        }
        // Resumed before the rows are read, so the check runs on a database this run holds again;
        // a refusal here counts as a failed restore.
        safety.resumeLock();
        // The restored rows must equal the snapshot's exactly.
        if (versionRowsOf(factory, connectionString, "FIREBIRD") != snapshot.versionRows) {
            failure = tr("the restored database does not hold the snapshot's BO_VERSION rows");
        }
    } catch (const std::exception& error) {
        failure = error.what();
    }
    if (failure.empty()) {
        safety.journalStep({event::kRestoreVerified, {journalTime()}});
        ::unlink(kept.c_str());
        ended("restored");
        return;
    }

    // The kept database goes back, unless the server never replaced it.
    safety.suspendLock();
    try {
        // A restore sets MON$CREATION_DATE anew, so an unchanged time means the server never
        // replaced the database and nothing is put back; an unreadable database gives an empty
        // time and is put back.
        if (creationTime(factory, connectionString) != before.created) {
            progress.say(tr("putting the replaced database back from %s", {kept}));
            // The kept file is both the backup gbak reads and the file it holds.
            restoreOver(login, passwordFile, keptFile.get(), keptFile.get());
            if (versionRowsOf(factory, connectionString, "FIREBIRD") != before.versionRows) {
                throw RestoreError(tr("the database put back does not hold the BO_VERSION rows "
                                      "it held before the restore"));
            }
        }
    } catch (const std::exception& error) {
        // The journal stays open and the lock goes, so the next start's repairServicesRestore puts
        // the kept backup back.
        safety.leaveUnfinished();
        throw RestoreError(tr("the snapshot could not be restored (%s), and the replaced database "
                              "could not be put back: %s; its backup %s stays, and the next start "
                              "of update-db on this database puts it back",
                              {failure, error.what(), kept}));
    }
    // Reached when the kept backup was restored and its rows match, or the database was never
    // replaced: either way it is as before, and the kept file goes.
    ended("put back");
    ::unlink(kept.c_str());
    throw RestoreError(tr("the snapshot could not be restored: %s; the database is as it was "
                          "before the restore",
                          {failure}));
}

RestoreRepair repairServicesRestore(const UnfinishedRestore& restore,
                                    run::ConnectionFactory& factory,
                                    const std::string& connectionString,
                                    const std::function<void(const JournalRecord&)>& journal) {
    RestoreRepair repair;
    repair.interrupted = true;
    // The fields match restoreThroughServices's kRestoreStarted record.
    repair.snapshot = restore.started->field(0);
    const std::string kept = restore.started->field(3);
    // A restore that still runs (or a gbak it started) holds the kept backup.
    FileDescriptor keptFile;
    if (platform::os::pathExists(kept)) {
        keptFile = holdLeftFile(kept, O_RDONLY);
    }
    // The password file of a gbak that a kill left.
    ::unlink((kept + ".password").c_str());
    // Verified: the snapshot is in place and only the kept file goes. No replacing record, or the
    // same creation time: the database was never replaced. Otherwise the kept backup must be
    // restored.
    if (restore.verified) {
        repair.restoredKept = true;
    } else if (!restore.replacing ||
               creationTime(factory, connectionString) == restore.replacing->field(1)) {
        repair.databaseUntouched = true;
    } else {
        if (!keptFile.valid()) {
            throw SnapshotError(tr("the backup %s of the database that the restore replaced is "
                                   "missing",
                                   {kept}));
        }
        try {
            // The checksum must equal the one journalled at kRestoreReplacing, so a half-written
            // or altered backup is never restored.
            if (sha256Of(keptFile.get(), kept).sha256 != restore.replacing->field(0)) {
                throw SnapshotError(tr("the backup %s of the database that the restore replaced "
                                       "is damaged",
                                       {kept}));
            }
            // restoreOver writes a fresh password file at kept + ".password" and removes it when
            // it returns.
            restoreOver(loginOf(connectionString), kept + ".password", keptFile.get(),
                        keptFile.get());
            // Only read, not compared: an exception from it becomes the SnapshotError below.
            versionRowsOf(factory, connectionString, "FIREBIRD");
        } catch (const SnapshotError&) {
            // SnapshotErrors pass unchanged; other errors are wrapped with the kept backup's path.
            throw;
        } catch (const std::exception& error) {
            throw SnapshotError(
                tr("the database could not be put back from %s: %s", {kept, error.what()}));
        }
        repair.putBack = true;
    }
    // Every case that gets here closes the restore in the journal as recovered, and only then is
    // the kept backup removed.
    journal({event::kRestoreEnded, {"recovered", journalTime()}});
    ::unlink(kept.c_str());
    return repair;
}

} // namespace update::safety

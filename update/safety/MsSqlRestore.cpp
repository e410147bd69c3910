/*
 * Restores a SQL Server database from a snapshot backup. The current database is kept first as a
 * server-side copy-only backup, so that it can be put back if the restored database fails
 * verification. The checks run in this order: the BO_VERSION rows are read, other sessions are
 * refused, and only then are the keep, the restore and the check of the BO_VERSION rows journaled
 * step by step. repairMsSqlRestore reads these journal records after an interruption to decide
 * whether to put the kept backup back. The update lock's session is suspended around each RESTORE,
 * which needs the database free of users.
 */
#include "update/safety/MsSqlRestore.h"

#include "platform/db/Connection.h"
#include "platform/text/Messages.h"
#include "update/safety/MsSqlText.h"
#include "update/safety/RunSafety.h"

namespace update::safety {

namespace {

using platform::db::Connection;
using platform::db::DbError;
using platform::text::tr;

// The other sessions in the database: neither the one that asks nor the update lock's.
std::string sessionsQuery(const std::string& name) {
    // The session filter leaves out this session (@@SPID) and any session that holds an
    // APPLICATION lock tagged with the update's bracketed name. In LIKE, "[[]" matches a literal
    // "[".
    const std::string database = "DB_ID(" + msSqlString(name) + ")";
    return "SELECT S.login_name, S.host_name, S.program_name, S.host_process_id, "
           "CONVERT(varchar(19), S.login_time, 120) FROM sys.dm_exec_sessions S "
           "WHERE S.database_id = " +
           database +
           " AND S.session_id <> @@SPID AND NOT EXISTS (SELECT 1 FROM sys.dm_tran_locks L "
           "WHERE L.request_session_id = S.session_id AND L.resource_type = 'APPLICATION' AND "
           "L.resource_database_id = " +
           database + " AND L.resource_description LIKE '%[[]korvel-update]%')";
}

std::string text(const platform::db::Query& rows, int column) {
    // A missing column or a null cell reads as an empty string.
    return column < rows.columnCount() && !rows.isNull(column) ? rows.text(column) : std::string();
}

// "login (host, program, process N, since time)" of each other session.
std::vector<std::string> otherSessions(Connection& master, const std::string& name) {
    std::vector<std::string> others;
    for (const auto rows = master.query(sessionsQuery(name)); !rows->eof(); rows->next()) {
        std::string where;
        // Host, program and "process N" are joined by ", " and empty parts are skipped. For
        // example, host H with no program and pid 42 gives "H, process 42".
        for (const std::string& part : {text(*rows, 1), text(*rows, 2)}) {
            if (!part.empty()) {
                where += (where.empty() ? "" : ", ") + part;
            }
        }
        if (const std::string pid = text(*rows, 3); !pid.empty()) {
            where += (where.empty() ? "" : ", ") + tr("process %s", {pid});
        }
        others.push_back(tr("%s (%s, since %s)", {text(*rows, 0), where, text(*rows, 4)}));
    }
    return others;
}

std::string restoreFrom(const std::string& name, const std::string& disk) {
    // REPLACE lets the restore overwrite the existing database, and CHECKSUM has the server verify
    // the backup's checksums as it reads.
    return "RESTORE DATABASE " + msSqlName(name) + " FROM DISK = " + msSqlString(disk) +
           " WITH REPLACE, CHECKSUM";
}

void removeKept(Connection& master, const std::string& kept) {
    master.execute("EXECUTE master.dbo.xp_delete_file 0, " + msSqlString(kept));
}

} // namespace

void restoreMsSqlBackup(RunSafety& safety, run::ConnectionFactory& factory,
                        const SnapshotInfo& snapshot, const std::string& connectionString,
                        const RestoreProgress& progress) {
    const std::string name = msSqlCatalog(connectionString);
    std::vector<std::vector<std::string>> rowsBefore;
    std::unique_ptr<Connection> master;
    // Every failure here happens before any journal entry or backup, so a DbError is reported as
    // leaving the database unchanged.
    try {
        rowsBefore = versionRowsOf(factory, connectionString, "MSSQL");
        master = factory.open(withMsSqlCatalog(connectionString, "master"));
        refuseWhileOthers(otherSessions(*master, name));
    } catch (const DbError& error) {
        throw SnapshotError(tr("the database cannot be read before the restore: %s; nothing was "
                               "changed",
                               {error.what()}));
    }
    const std::string kept =
        keptBackupName(serverFolder(folderOf(snapshot.path)), snapshot.identity, ".bak");
    // The started record's fields are laid out as repairMsSqlRestore reads them: 0 is the snapshot
    // path, 1 the database name and 3 the kept backup.
    safety.journalStep({event::kRestoreStarted,
                        {snapshot.path, name, "", kept, journalTime(), method::kMsSqlBackup}});
    const auto ended = [&safety](const char* how) {
        safety.journalStep({event::kRestoreEnded, {how, journalTime()}});
    };
    progress.say(
        tr("keeping the database as it is until the restored one is verified: its backup by "
           "the server into %s",
           {kept}));
    try {
        // COPY_ONLY takes the backup outside the database's usual backup sequence, and INIT
        // overwrites any file already at kept.
        master->execute("BACKUP DATABASE " + msSqlName(name) + " TO DISK = " + msSqlString(kept) +
                        " WITH COPY_ONLY, INIT, CHECKSUM");
    } catch (const DbError& error) {
        ended("failed");
        throw SnapshotError(tr("the backup of the database before the restore failed: %s; "
                               "nothing was changed",
                               {error.what()}));
    }

    progress.say(tr("restoring the snapshot %s (version %s, taken %s) over %s",
                    {snapshot.path, snapshot.version, snapshot.taken, name}));
    // The server restores a database nobody uses: the lock's session ends first.
    safety.suspendLock();
    // Replacing is journaled before the RESTORE starts, so an interrupted run after this point
    // tells repairMsSqlRestore that the database may already be overwritten.
    safety.journalStep({event::kRestoreReplacing, {"", "", journalTime()}});
    std::string failure;
    try {
        master->execute(restoreFrom(name, snapshot.path));
        if (progress.copied) {
            // The server reports no bytes while it works: the whole snapshot at its end.
            progress.copied(snapshot.size, snapshot.size);
        }
        safety.resumeLock();
        // The restore counts as good only when the BO_VERSION rows equal those recorded with the
        // snapshot. Any std::exception from the restore or from this read becomes the failure
        // text.
        if (versionRowsOf(factory, connectionString, "MSSQL") != snapshot.versionRows) {
            failure = tr("the restored database does not hold the snapshot's BO_VERSION rows");
        }
    } catch (const std::exception& error) {
        failure = error.what();
    }
    if (failure.empty()) {
        // Verified is journaled before the kept backup is deleted, so repair after an interruption
        // here keeps the restored database and does not put the old one back.
        safety.journalStep({event::kRestoreVerified, {journalTime()}});
        try {
            removeKept(*master, kept);
        } catch (const DbError& error) {
            progress.say(
                tr("warning: the backup %s of the replaced database stays on the server: %s",
                   {kept, error.what()}));
        }
        ended("restored");
        return;
    }

    safety.suspendLock();
    try {
        progress.say(tr("putting the replaced database back from %s", {kept}));
        master->execute(restoreFrom(name, kept));
        // The database put back must hold exactly the BO_VERSION rows read before anything was
        // changed.
        if (versionRowsOf(factory, connectionString, "MSSQL") != rowsBefore) {
            throw RestoreError(tr("the database put back does not hold the BO_VERSION rows it "
                                  "held before the restore"));
        }
    } catch (const std::exception& error) {
        // No ended record is journaled on this path, so the restore stays unfinished and the kept
        // backup remains for the next start to put back.
        safety.leaveUnfinished();
        throw RestoreError(tr("the snapshot could not be restored (%s), and the replaced database "
                              "could not be put back: %s; its backup %s stays, and the next start "
                              "of update-db on this database puts it back",
                              {failure, error.what(), kept}));
    }
    ended("put back");
    try {
        removeKept(*master, kept);
    } catch (const DbError&) {
        // A backup file that stays on the server harms nothing.
    }
    throw RestoreError(tr("the snapshot could not be restored: %s; the database is as it was "
                          "before the restore",
                          {failure}));
}

RestoreRepair repairMsSqlRestore(const UnfinishedRestore& restore, run::ConnectionFactory& factory,
                                 const std::string& connectionString,
                                 const std::function<void(const JournalRecord&)>& journal) {
    RestoreRepair repair;
    repair.interrupted = true;
    repair.snapshot = restore.started->field(0);
    const std::string name = restore.started->field(1);
    const std::string kept = restore.started->field(3);
    std::unique_ptr<Connection> master;
    try {
        master = factory.open(withMsSqlCatalog(connectionString, "master"));
        // After verified, the restored database stands; after replacing, the kept backup is
        // restored over it; before replacing, nothing was touched.
        if (restore.verified) {
            repair.restoredKept = true;
        } else if (restore.replacing) {
            master->execute(restoreFrom(name, kept));
            // The rows are read again but not compared; a DbError from reading them is reported
            // like a failed put-back.
            versionRowsOf(factory, connectionString, "MSSQL");
            repair.putBack = true;
        } else {
            repair.databaseUntouched = true;
        }
    } catch (const DbError& error) {
        throw SnapshotError(
            tr("the database could not be put back from %s: %s", {kept, error.what()}));
    }
    // The journal entry is written before the kept backup is deleted. A deletion that fails leaves
    // only a file on the server.
    journal({event::kRestoreEnded, {"recovered", journalTime()}});
    try {
        removeKept(*master, kept);
    } catch (const DbError&) {
        // A backup file that stays on the server harms nothing.
    }
    return repair;
}

} // namespace update::safety

/*
 * Takes a copy of a database before an update, verifies it and records it, in one of three ways: a
 * file copy of a local Firebird database made while the engine holds it in backup mode, a
 * server-side backup of a remote Firebird database checked by restoring it, or an MSSQL backup
 * that the server writes and checks. Taking carries one snapshot through name(), the journalled
 * start(), describe() and then finish(), finishFile() or finishCopy(), which move the .partial
 * file into place and write its description; failed() removes a started snapshot that did not
 * finish. Each method reads the original's state before copying and checks the copy against it.
 * snapshotRoom checks the free space first, and endBackupMode, discardUnfinishedSnapshot and
 * pruneSnapshots clean up after stopped or older runs.
 */
#include "update/safety/TakeSnapshot.h"

#include "platform/db/Connection.h"
#include "platform/db/ConnectionString.h"
#include "platform/db/firebird/FirebirdLocation.h"
#include "platform/os/FileDescriptor.h"
#include "platform/os/Os.h"
#include "platform/text/Messages.h"
#include "update/connect/uValList.h"
#include "update/engine/RunDialect.h"
#include "update/run/DatabaseVersion.h"
#include "update/safety/MsSqlText.h"
#include "update/safety/RehearsalCopy.h"
#include "update/safety/RunSafety.h"
#include "update/safety/ServicesBackup.h"
#include "update/safety/SnapshotHeader.h"
#include "update/safety/StreamedCopy.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace update::safety {

namespace {

using engine::Dialect;
using platform::db::Connection;
using platform::db::DbError;
using platform::text::tr;

// Ordered by ID so that two reads of the same table give their rows in the same order, and
// verifyCopy can compare them as whole vectors.
constexpr const char* kVersionRowsQuery =
    "SELECT ID, BDVERSION, UPDATEUSER, UPDATEDATE FROM BO_VERSION ORDER BY ID";
// MON$PAGES is a count of pages, so the byte size of the database is this count times
// MON$PAGE_SIZE.
constexpr const char* kFirebirdPagesQuery = "SELECT MON$PAGES, MON$PAGE_SIZE FROM MON$DATABASE";
constexpr const char* kFirebirdBackupStateQuery = "SELECT MON$BACKUP_STATE FROM MON$DATABASE";
// sys.database_files.size counts 8 KiB pages, so kMsSqlPageBytes turns the sum into bytes: 1280
// pages × 8192 = 10,485,760 bytes.
constexpr const char* kMsSqlPagesQuery = "SELECT SUM(CAST(size AS bigint)) FROM sys.database_files";
constexpr std::uint64_t kMsSqlPageBytes = 8192;

// The files beside a snapshot while it is taken: the file being written, the password file of
// the server's gbak, and the restore of a server's backup that verifies it.
constexpr const char* kPartialSuffix = ".partial";
constexpr const char* kPasswordSuffix = ".password";
constexpr const char* kVerifySuffix = ".verify.fdb";

// A new name in folder for a snapshot of the database: its stem, the time and a counter, so
// that the names of one database sort in the order they were taken.
std::string newSnapshotName(const std::string& folder, const std::string& identity,
                            const std::string& extension, const std::string& localFolder) {
    // A generated name is accepted only when none of its three files exists: the snapshot, its
    // description in the local folder, or a .partial file. This keeps a new run from reusing the
    // name of a stopped run's leftovers.
    return newTimedName(databaseFileStem(identity), extension, [&](const std::string& name) {
        return platform::os::pathExists(folder + name) ||
               platform::os::pathExists(localFolder + name + ".info") ||
               platform::os::pathExists(folder + name + kPartialSuffix);
    });
}

// A NULL cell becomes "<null>", so that a NULL and an empty string do not compare as equal in
// verifyCopy.
std::string cell(const platform::db::Query& rows, int column) {
    return rows.isNull(column) ? std::string("<null>") : rows.text(column);
}

// The whole text must be consumed. For "4096", used is 4 and the result is 4096. For "12a", used
// is 2 against a size of 3, so it is refused. For "", stoull throws, which is caught here. All of
// these failures become one DbError that names the column.
std::uint64_t integerOf(const std::string& text, const std::string& what) {
    try {
        std::size_t used = 0;
        const unsigned long long value = std::stoull(text, &used);
        if (used == text.size()) {
            return value;
        }
    } catch (const std::exception&) {
    }
    throw DbError(tr("the database gave \"%s\" for %s, which is no number", {text, what}));
}

// The bytes of a Firebird database's pages. Throws DbError.
std::uint64_t firebirdBytes(Connection& connection) {
    // The result is the byte size of the page area, for example 25,000 pages × 8192 bytes =
    // 204,800,000 bytes.
    const auto pages = connection.query(kFirebirdPagesQuery);
    return integerOf(pages->text(0), "MON$PAGES") * integerOf(pages->text(1), "MON$PAGE_SIZE");
}

// A RehearsalError from freeSpace is rethrown as a SnapshotError, so that the callers' handlers
// only have to deal with the snapshot's own error type.
std::uint64_t freeBytes(const std::string& folder) {
    try {
        return freeSpace(folder);
    } catch (const RehearsalError& error) {
        throw SnapshotError(error.what());
    }
}

// enough() is true when available is empty, so an MSSQL room, whose server folder this machine
// cannot measure, always passes here.
void refuseWithoutRoom(const SnapshotRoom& room) {
    if (!room.enough()) {
        throw SnapshotError(
            tr("no room for the snapshot: the folder %s has %s bytes free, the "
               "snapshot needs %s; give another folder with --snapshot-dir, or "
               "run with --no-snapshot once the database is saved otherwise",
               {room.folder, std::to_string(*room.available), std::to_string(room.needed)}));
    }
}

// [[noreturn]] lets the Oracle case in snapshotRoom's switch have no break or return of its own.
[[noreturn]] void refuseOracle() {
    throw SnapshotError(tr("no snapshot of an Oracle database can be taken by this program; save "
                           "the database with the site's own tools (RMAN, Data Pump), then run "
                           "again with --no-snapshot"));
}

// Compares what a copy holds with what the original held when it was copied.
void verifyCopy(const DatabaseState& original, const DatabaseState& copy,
                const std::string& copyName, bool comparePages) {
    // Vector equality requires the same number of rows, in the same order, with the same text in
    // every cell.
    if (copy.versionRows != original.versionRows) {
        throw SnapshotError(
            tr("the snapshot %s does not hold the BO_VERSION rows of the database", {copyName}));
    }
    // Pages are compared only when the copy is the file itself; the caller passes false for a
    // restored backup.
    if (comparePages && copy.pages != original.pages) {
        throw SnapshotError(
            tr("the snapshot %s has %s pages, the database %s",
               {copyName, std::to_string(copy.pages), std::to_string(original.pages)}));
    }
}

// The connection string with another Location (a copy of the database).
std::string withLocation(const std::string& connectionString, const std::string& location) {
    // The string is parsed, its Location is replaced and it is rebuilt, so the copy is opened with
    // the same user, password and other parameters as the original.
    connect::TValList parameters;
    parameters.ParseText(connectionString);
    parameters.SetValue("Location", location);
    return parameters.BuildText();
}

// The state is always read with the "FIREBIRD" dialect, which fits the callers because only the
// two Firebird methods open a copy. Any DbError, whether from opening or from reading, becomes a
// SnapshotError that names the copy.
DatabaseState stateOfCopy(run::ConnectionFactory& factory, const std::string& connectionString,
                          const std::string& copy) {
    try {
        const auto connection = factory.open(withLocation(connectionString, copy));
        DatabaseState state = readDatabaseState(*connection, "FIREBIRD");
        connection->close();
        return state;
    } catch (const DbError& error) {
        throw SnapshotError(tr("the snapshot %s does not open: %s", {copy, error.what()}));
    }
}

// What a snapshot shares whatever its method: its names, the journal of its start and of its
// failure, and its end.
class Taking {
public:
    // The description holds the connection string with its password removed, because it is written
    // to a file beside the snapshot.
    Taking(const std::string& databaseType, const std::string& connectionString,
           const JournalStep& journal)
        : journal_(journal) {
        info.identity = databaseIdentity(databaseType, connectionString);
        info.databaseType = databaseType;
        info.connection = connectionWithoutPassword(connectionString);
    }

    // This must be called before start(), because start() and the Firebird methods build their
    // file names from info.path. localFolder is where the description goes: for MSSQL, folder is
    // the server's view of the folder and localFolder is a folder on this machine.
    void name(const std::string& folder, const std::string& localFolder,
              const std::string& extension) {
        localFolder_ = localFolder;
        info.path = folder + newSnapshotName(folder, info.identity, extension, localFolder);
    }
    // started_ is set only after the journal has accepted the record. A JournalError thrown here
    // therefore leaves failed() with nothing to remove.
    void start(const std::string& partial, const char* how) {
        partial_ = partial;
        info.method = how;
        info.taken = journalTime();
        journal_({event::kSnapshotStarted, {info.path, partial, how, info.taken}});
        started_ = true;
    }
    void step(const JournalRecord& record) { journal_(record); }

    // What the database held when it was copied.
    void describe(const DatabaseState& original) {
        info.versionRows = original.versionRows;
        info.version = original.version;
        info.pages = original.pages;
    }

    // finish() of a file on this machine, with its size and checksum as it rests.
    void finishFile() { finish(static_cast<std::uint64_t>(fileNow().st_size), checksumAtRest()); }

    // finish() of a copy whose checksum was taken as it was written, before it was verified
    // (copiedAt: the file then). The verification does not write to the copy (it is
    // read-only for the engine); should the file have changed all the same (its size or time
    // of change), its checksum is taken again as it rests.
    void finishCopy(const Streamed& copied, const struct stat& copiedAt) {
        // The cheaper checksum taken while streaming is used only when size and modification time
        // are unchanged and the size also equals the bytes streamed. Any difference makes the
        // whole file be read again.
        const struct stat now = fileNow();
        if (now.st_size != copiedAt.st_size || now.st_mtim.tv_sec != copiedAt.st_mtim.tv_sec ||
            now.st_mtim.tv_nsec != copiedAt.st_mtim.tv_nsec ||
            static_cast<std::uint64_t>(now.st_size) != copied.bytes) {
            finish(static_cast<std::uint64_t>(now.st_size), checksumAtRest());
            return;
        }
        finish(copied.bytes, copied.sha256);
    }

    // The file being written, as it is now.
    struct stat fileNow() const {
        struct stat copied {};
        // The file that is examined is the one being written (partial_), which is not yet at its
        // final path.
        if (::stat(partial_.c_str(), &copied) != 0) {
            throw SnapshotError(
                tr("cannot read the snapshot %s: %s", {partial_, std::strerror(errno)}));
        }
        return copied;
    }

    // This reads the whole file again, so its cost grows with the size of the snapshot.
    std::string checksumAtRest() const {
        try {
            return sha256OfFile(partial_);
        } catch (const StreamError& error) {
            throw SnapshotError(error.what());
        }
    }

    // The snapshot file is complete and verified: it takes its name, and its description is
    // written beside it.
    void finish(std::uint64_t size, const std::string& sha256) {
        info.size = size;
        info.sha256 = sha256;
        // MSSQL starts with partial_ equal to info.path, because the server writes the final name
        // itself, so no rename is done there.
        if (partial_ != info.path) {
            if (::rename(partial_.c_str(), info.path.c_str()) != 0) {
                throw SnapshotError(
                    tr("cannot rename the snapshot %s: %s", {partial_, std::strerror(errno)}));
            }
            try {
                // The folder is synced after the rename so that the new name is on disk before the
                // description that claims it exists.
                syncFolderOf(info.path);
            } catch (const StreamError& error) {
                throw SnapshotError(error.what());
            }
        }
        // The description is written last. discardUnfinishedSnapshot relies on this order: a
        // snapshot file with a description is treated as finished and kept.
        writeSnapshotInfo(info, infoFileOf(localFolder_, info.path));
        finished_ = true;
    }

    // A failure removes what was made, and the journal says so.
    void failed(const std::string& reason) noexcept {
        // failed() is noexcept and does nothing unless start() succeeded and finish() did not
        // complete, so it can be called from any of takeSnapshot's catch clauses.
        if (!started_ || finished_) {
            return;
        }
        // An MSSQL path names the file as the server sees it, not as this machine does, so it is
        // not unlinked here.
        if (info.method != method::kMsSqlBackup) {
            ::unlink(partial_.c_str());
            ::unlink(info.path.c_str());
        }
        try {
            journal_({event::kSnapshotFailed, {reason, journalTime()}});
        } catch (const std::exception&) {
            // The journal's unfinished snapshot is repaired by the next start.
        }
    }

    // info is public because takeSnapshot returns it and the snapshot methods read info.path to
    // derive their file names.
    SnapshotInfo info;

private:
    // Only a reference is kept, so the JournalStep must outlive the Taking; in takeSnapshot both
    // live for the same call.
    const JournalStep& journal_;
    std::string localFolder_;
    std::string partial_;
    bool started_ = false;
    bool finished_ = false;
};

// The engine's backup mode on the connection, ended again however the copy ends.
class BackupMode {
public:
    // The journal record comes before the ALTER, so a run that stops in between leaves a record
    // that endBackupMode can act on. on_ is set only once the statement has succeeded.
    BackupMode(Connection& connection, Taking& taking) : connection_(connection), taking_(taking) {
        taking_.step({event::kBackupMode, {"begin", journalTime()}});
        connection_.execute("ALTER DATABASE BEGIN BACKUP");
        on_ = true;
    }
    // The destructor ends the mode when an exception leaves the copy's scope. An error here is
    // swallowed, because a destructor must not throw while the stack is unwinding.
    ~BackupMode() {
        try {
            end();
        } catch (const std::exception&) {
            // The journal says the backup mode began: the next start ends it.
        }
    }
    BackupMode(const BackupMode&) = delete;
    BackupMode& operator=(const BackupMode&) = delete;

    // on_ is cleared before END BACKUP runs, so a failed end is not tried again by the destructor
    // and does not throw a second time.
    void end() {
        if (!on_) {
            return;
        }
        on_ = false;
        try {
            connection_.execute("ALTER DATABASE END BACKUP");
        } catch (const DbError& error) {
            throw SnapshotError(tr("the database stays in backup mode: ALTER DATABASE END BACKUP "
                                   "failed: %s; the next start of update-db tries again",
                                   {error.what()}));
        }
        // The "end" record is journalled only once the engine has accepted END BACKUP.
        taking_.step({event::kBackupMode, {"end", journalTime()}});
    }

private:
    Connection& connection_;
    Taking& taking_;
    bool on_ = false;
};

// The database must not already be in backup mode: one begun elsewhere is refused rather than
// shared, because this run ends the mode once its copy is done.
void firebirdFileSnapshot(Taking& taking, run::ConnectionFactory& factory,
                          const std::string& connectionString, const std::string& file,
                          const std::string& folder) {
    const auto connection = factory.open(connectionString);
    if (const auto state = connection->query(kFirebirdBackupStateQuery);
        !state->eof() && state->text(0) != "0") {
        throw SnapshotError(tr("the database is in the engine's backup mode already (nbackup "
                               "-L, or ALTER DATABASE BEGIN BACKUP of someone else); end it "
                               "first"));
    }
    // The file is opened and its size read before backup mode begins, so a file that cannot be
    // read, or a folder without room, stops the run before anything is journalled.
    const platform::os::FileDescriptor source(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (!source.valid() || ::fstat(source.get(), &st) != 0) {
        throw SnapshotError(
            tr("cannot read the database file %s: %s", {file, std::strerror(errno)}));
    }
    refuseWithoutRoom({folder, static_cast<std::uint64_t>(st.st_size), freeBytes(folder)});

    // The copy is written to path + ".partial" and only gets its final name in finish().
    const std::string partial = taking.info.path + kPartialSuffix;
    taking.start(partial, method::kFirebirdFile);
    DatabaseState original;
    Streamed copied;
    {
        // Backup mode lasts only for this block. The state is read inside it because the main file
        // does not change until the mode ends.
        BackupMode backup(*connection, taking);
        // The file holds this state until the backup mode ends.
        original = readDatabaseState(*connection, "FIREBIRD");
        try {
            StreamOptions options;
            // The checksum is taken over the bytes as they are written, after editSnapshotHeader
            // has changed the header, so it matches the file on disk.
            options.checksum = Checksum::OfWritten;
            options.edit = editSnapshotHeader;
            copied = streamCopy(source.get(), file, partial, options);
        } catch (const StreamError& error) {
            throw SnapshotError(tr("the copy of the database failed: %s", {error.what()}));
        }
        // The mode is ended explicitly so that a failing END BACKUP throws its SnapshotError; the
        // destructor would swallow it.
        backup.end();
    }
    connection->close();
    // This stat is taken before verification opens the copy, so finishCopy can tell whether
    // opening it changed the file.
    const struct stat copiedAt = taking.fileNow();
    verifyCopy(original, stateOfCopy(factory, connectionString, partial), partial, true);
    taking.describe(original);
    taking.finishCopy(copied, copiedAt);
}

// The space check counts twice the database bytes, because the backup and the verifying restore
// exist on disk at the same time.
void firebirdServicesSnapshot(Taking& taking, run::ConnectionFactory& factory,
                              const std::string& connectionString,
                              const platform::db::firebird::FirebirdLocation& where,
                              const std::string& folder) {
    DatabaseState original;
    {
        const auto connection = factory.open(connectionString);
        const std::uint64_t bytes = firebirdBytes(*connection);
        // The backup, and the restore that verifies it.
        refuseWithoutRoom({folder, 2 * bytes, freeBytes(folder)});
        original = readDatabaseState(*connection, "FIREBIRD");
    }
    const std::string partial = taking.info.path + kPartialSuffix;
    // The password is passed to the backup and restore through a file beside the snapshot rather
    // than as a value. cleanUp removes it on every path.
    const std::string passwordFile = taking.info.path + kPasswordSuffix;
    const std::string verifyCopyFile = taking.info.path + kVerifySuffix;
    taking.start(partial, method::kFirebirdServices);
    // cleanUp removes the password file and the verifying restore on every path. The .partial
    // backup is left for failed() or finish().
    const auto cleanUp = [&] {
        ::unlink(passwordFile.c_str());
        ::unlink(verifyCopyFile.c_str());
    };
    try {
        const std::string user = platform::db::connectionValue(connectionString, "User Id");
        writePrivateFile(passwordFile, platform::db::connectionValue(connectionString, "Password"));
        servicesBackup(where.server, where.path, user, passwordFile, partial);
        restoreBackupFile(partial, verifyCopyFile, user, passwordFile);
    } catch (const BackupError& error) {
        cleanUp();
        throw SnapshotError(tr("the online backup failed: %s", {error.what()}));
    }
    // Every exception from verification, not only SnapshotError, removes the temporary files
    // before it is rethrown.
    try {
        // A backup restores into a new file of its own layout: its pages are not the
        // original's.
        verifyCopy(original, stateOfCopy(factory, connectionString, verifyCopyFile), partial,
                   false);
    } catch (...) {
        cleanUp();
        throw;
    }
    cleanUp();
    taking.describe(original);
    // finishFile hashes the backup file as it rests, then renames it from .partial to its .fbk
    // name.
    taking.finishFile();
}

// COPY_ONLY keeps this backup out of the server's own backup sequence. INIT overwrites any backup
// sets already in the target file, and CHECKSUM makes the server checksum the pages as it writes
// them.
void msSqlSnapshot(Taking& taking, run::ConnectionFactory& factory,
                   const std::string& connectionString) {
    const auto connection = factory.open(connectionString);
    const DatabaseState original = readDatabaseState(*connection, "MSSQL");
    const std::string disk = msSqlString(taking.info.path);
    // The server writes straight to the final path, so start() is given that path as the file
    // being written and finish() does no rename.
    taking.start(taking.info.path, method::kMsSqlBackup);
    try {
        connection->execute("BACKUP DATABASE " + msSqlName(msSqlCatalog(connectionString)) +
                            " TO DISK = " + disk + " WITH COPY_ONLY, INIT, CHECKSUM");
        connection->execute("RESTORE VERIFYONLY FROM DISK = " + disk + " WITH CHECKSUM");
        // Each row of the file list has a Size in bytes. For example, 8,388,608 + 1,048,576 =
        // 9,437,184 bytes, divided by 8192 is 1152 pages, which must equal the SUM(size) read
        // before the backup.
        std::uint64_t bytes = 0;
        for (const auto files = connection->query("RESTORE FILELISTONLY FROM DISK = " + disk);
             !files->eof(); files->next()) {
            bytes += integerOf(files->text("Size"), "Size");
        }
        if (bytes / kMsSqlPageBytes != original.pages) {
            throw SnapshotError(tr("the backup %s holds files of %s pages, the database %s",
                                   {taking.info.path, std::to_string(bytes / kMsSqlPageBytes),
                                    std::to_string(original.pages)}));
        }
        const auto header = connection->query("RESTORE HEADERONLY FROM DISK = " + disk);
        if (header->eof()) {
            throw SnapshotError(tr("the backup %s holds no backup set", {taking.info.path}));
        }
        taking.describe(original);
        // The size is the server's BackupSize. The checksum is empty because this machine cannot
        // read the file.
        taking.finish(integerOf(header->text("BackupSize"), "BackupSize"), "");
    } catch (const DbError& error) {
        throw SnapshotError(
            tr("the backup of the database by the server failed: %s", {error.what()}));
    }
}

} // namespace

// The page count is read per dialect: Firebird gives MON$PAGES, MSSQL the sum of its file sizes in
// 8 KiB pages, and Oracle stays at 0. The version is left empty when kDbVersionQuery returns no
// row.
DatabaseState readDatabaseState(Connection& connection, const std::string& databaseType) {
    DatabaseState state;
    for (const auto rows = connection.query(kVersionRowsQuery); !rows->eof(); rows->next()) {
        std::vector<std::string> row;
        for (int column = 0; column < rows->columnCount(); ++column) {
            row.push_back(cell(*rows, column));
        }
        state.versionRows.push_back(std::move(row));
    }
    if (const auto newest = connection.query(run::kDbVersionQuery); !newest->eof()) {
        state.version = newest->text(0);
    }
    switch (engine::dialectOf(databaseType)) {
    case Dialect::Firebird:
        state.pages = integerOf(connection.query(kFirebirdPagesQuery)->text(0), "MON$PAGES");
        break;
    case Dialect::MsSql:
        state.pages = integerOf(connection.query(kMsSqlPagesQuery)->text(0), "SUM(size)");
        break;
    case Dialect::Oracle:
        break;
    }
    return state;
}

// Oracle is refused before anything is measured. For MSSQL, available stays empty and the folder
// is the one given, because only the server can see it.
SnapshotRoom snapshotRoom(Connection& connection, const std::string& databaseType,
                          const std::string& connectionString, const SnapshotSettings& settings) {
    SnapshotRoom room;
    switch (engine::dialectOf(databaseType)) {
    case Dialect::Oracle:
        refuseOracle();
    case Dialect::MsSql: {
        room.folder = settings.folder.value_or("");
        room.needed =
            integerOf(connection.query(kMsSqlPagesQuery)->text(0), "SUM(size)") * kMsSqlPageBytes;
        return room;
    }
    case Dialect::Firebird:
        break;
    }
    room.needed = firebirdBytes(connection);
    const auto where = platform::db::firebird::parseFirebirdLocation(
        platform::db::connectionValue(connectionString, "Location"));
    // On a server, room is counted for the backup and its restore. Locally, the copy is of the
    // whole file, so its size counts when it is larger than its pages.
    if (where.onServer) {
        room.needed *= 2; // the backup, and the restore that verifies it
    } else if (struct stat st{}; ::stat(where.path.c_str(), &st) == 0) {
        room.needed = std::max(room.needed, static_cast<std::uint64_t>(st.st_size));
    }
    // The folder itself may not exist yet: the room is that of the folder it will be made in.
    room.folder = snapshotFolder(settings.folder);
    // The free space is read from the nearest folder that exists. For "/a/b/c/" where c is
    // missing, pop_back gives "/a/b/c" and the cut after the last '/' gives "/a/b/"; this repeats
    // until a folder exists or only "/" is left.
    std::string existing = room.folder;
    while (!platform::os::pathExists(existing) && existing.size() > 1) {
        existing.pop_back();
        existing = existing.substr(0, existing.rfind('/') + 1);
    }
    room.available = freeBytes(existing);
    return room;
}

namespace {

// The delta file that the engine's backup mode of the database writes: the one the database
// names, else the file's own name with ".delta".
std::string deltaFileOf(Connection& connection) {
    // A delta file named in RDB$FILES, selected by the flag bit this query tests, takes precedence
    // over the default name.
    if (const auto named = connection.query(
            "SELECT RDB$FILE_NAME FROM RDB$FILES WHERE BIN_AND(RDB$FILE_FLAGS, 32) <> 0");
        !named->eof()) {
        return named->text(0);
    }
    const auto name = connection.query("SELECT MON$DATABASE_NAME FROM MON$DATABASE");
    // An empty result means no name could be read, and endBackupMode then skips the leftover
    // check.
    return name->eof() ? std::string() : name->text(0) + ".delta";
}

} // namespace

// A backup state of "0", or no row at all, counts as not in backup mode and returns false, after
// removing any leftover delta. Any other state is ended and returns true.
bool endBackupMode(run::ConnectionFactory& factory, const std::string& connectionString) {
    const auto connection = factory.open(connectionString);
    if (const auto state = connection->query(kFirebirdBackupStateQuery);
        state->eof() || state->text(0) == "0") {
        // A snapshot stopped while the engine began the backup mode can leave the delta file
        // made and the database not in the mode. The engine's own begin and end remove it:
        // another program that begins the backup mode meanwhile is serialised by the engine,
        // where removing the file from here could take its delta away.
        if (const std::string delta = deltaFileOf(*connection);
            !delta.empty() && platform::os::pathExists(delta)) {
            connection->execute("ALTER DATABASE BEGIN BACKUP");
            connection->execute("ALTER DATABASE END BACKUP");
        }
        connection->close();
        return false;
    }
    connection->execute("ALTER DATABASE END BACKUP");
    connection->close();
    return true;
}

// Only files on this machine are removed. The password and verify files exist only for a server
// backup, and unlinking a file that does not exist is harmless.
void discardUnfinishedSnapshot(const std::string& path, const std::string& partial,
                               const std::string& how) {
    if (how == method::kMsSqlBackup) {
        return;
    }
    for (const std::string& file : {partial, path + kPasswordSuffix, path + kVerifySuffix}) {
        ::unlink(file.c_str());
    }
    // The description is looked up in the snapshot's own folder, which is where takeSnapshot puts
    // it for a Firebird snapshot. A snapshot that has a description was finished by finish() and
    // is kept.
    const std::string folder = path.substr(0, path.rfind('/') + 1);
    if (!platform::os::pathExists(infoFileOf(folder, path))) {
        ::unlink(path.c_str());
    }
}

std::vector<std::string> pruneSnapshots(run::ConnectionFactory& factory,
                                        const std::string& databaseType,
                                        const std::string& connectionString,
                                        const SnapshotSettings& settings,
                                        const SnapshotInfo& current) {
    // For Firebird, the snapshots and their descriptions share the settings' folder and are
    // removed on this machine.
    if (engine::dialectOf(databaseType) != Dialect::MsSql) {
        return removeOlderSnapshots(snapshotFolder(settings.folder), current.identity,
                                    settings.keep, current.path);
    }
    std::unique_ptr<Connection> connection;
    // For MSSQL, the descriptions live in the local default folder and each backup file is deleted
    // by the server. The connection is opened only when the first file has to go, then reused for
    // the rest.
    return removeOlderSnapshots(snapshotFolder(std::nullopt), current.identity, settings.keep,
                                current.path, [&](const std::string& file) {
                                    if (!connection) {
                                        connection = factory.open(connectionString);
                                    }
                                    connection->execute("EXECUTE master.dbo.xp_delete_file 0, " +
                                                        msSqlString(file));
                                });
}

// Oracle is refused before a Taking exists, so nothing is journalled for it. The catch clauses
// hand every failure to failed(), wrap a DbError in a SnapshotError, and let a JournalError pass
// through unchanged.
SnapshotInfo takeSnapshot(run::ConnectionFactory& factory, const std::string& databaseType,
                          const std::string& connectionString, const SnapshotSettings& settings,
                          const JournalStep& journal) {
    const Dialect dialect = engine::dialectOf(databaseType);
    if (dialect == Dialect::Oracle) {
        refuseOracle();
    }
    Taking taking(databaseType, connectionString, journal);
    try {
        if (dialect == Dialect::MsSql) {
            // An MSSQL backup needs a folder as the server sees it, so there is no default folder
            // on this machine to fall back on.
            if (!settings.folder || settings.folder->empty()) {
                throw SnapshotError(tr("a snapshot of an MSSQL database needs --snapshot-dir, a "
                                       "folder as the server sees it (or --no-snapshot)"));
            }
            taking.name(serverFolder(*settings.folder), prepareSnapshotFolder(std::nullopt),
                        ".bak");
            msSqlSnapshot(taking, factory, connectionString);
            return taking.info;
        }
        const std::string folder = prepareSnapshotFolder(settings.folder);
        const auto where = platform::db::firebird::parseFirebirdLocation(
            platform::db::connectionValue(connectionString, "Location"));
        // The Location decides the method: a database on a server is backed up through its
        // services into .fbk, and a local file is copied as .fdb.
        if (where.onServer) {
            taking.name(folder, folder, ".fbk");
            firebirdServicesSnapshot(taking, factory, connectionString, where, folder);
        } else {
            taking.name(folder, folder, ".fdb");
            firebirdFileSnapshot(taking, factory, connectionString, where.path, folder);
        }
        return taking.info;
    } catch (const SnapshotError& error) {
        taking.failed(error.what());
        throw;
    } catch (const DbError& error) {
        taking.failed(error.what());
        throw SnapshotError(tr("no snapshot of the database: %s", {error.what()}));
    } catch (const JournalError&) {
        taking.failed(tr("the run journal cannot be written"));
        throw;
    }
}

} // namespace update::safety

// The snapshot of a database on its own: of a Firebird file on a real embedded database (the
// steps it journals, what it refuses), of MSSQL through the statements a scripted connection
// records (no server here runs them), the refusal of Oracle, and the repair of the files of a
// restore that a kill interrupted.

#include "platform/db/Connection.h"
#include "platform/db/ConnectionString.h"
#include "tests/support/LockHolder.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestConnectionFactory.h"
#include "tests/support/TextMatch.h"
#include "tools/sample-site/SampleSite.h"
#include "update/run/DatabaseVersion.h"
#include "update/safety/Restore.h"
#include "update/safety/RunSafety.h"
#include "update/safety/StreamedCopy.h"
#include "update/safety/TakeSnapshot.h"

#include <deque>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>

namespace {

namespace fs = std::filesystem;
using namespace update::safety;
using testsupport::contains;
using testsupport::ScopedEnv;
using testsupport::TempDir;

// Turns journal records into comparable strings: only backup-mode records get their first field
// appended, so a backup-mode record whose field 0 is "begin" becomes "backup-mode begin", while
// every other record gives just its event name.
std::vector<std::string> eventsOf(const std::vector<JournalRecord>& records) {
    std::vector<std::string> events;
    for (const JournalRecord& r : records) {
        events.push_back(r.event + (r.event == event::kBackupMode ? " " + r.field(0) : ""));
    }
    return events;
}

// Each test gets a fresh sample Firebird database in a temporary folder, with UPDATE_STATE_DIR
// pointing at a state subfolder, so snapshots and their descriptions stay inside that folder.
class FirebirdSnapshot : public ::testing::Test {
protected:
    // The sample database is created in the constructor body, after the members are initialised,
    // so tmp and the path in database already exist here.
    FirebirdSnapshot() { tools::samplesite::createSampleDatabase(database); }

    std::string connection() const {
        return platform::db::firebirdConnectionString(database, "SYSDBA", "masterkey");
    }
    // Takes a snapshot through the default factory with empty options, appending each journal
    // record it emits to journal in the order emitted.
    SnapshotInfo take() {
        return takeSnapshot(update::run::defaultConnectionFactory(), "FIREBIRD", connection(), {},
                            [this](const JournalRecord& r) { journal.push_back(r); });
    }

    // Declaration order matters here: state and database derive their paths from tmp, so tmp must
    // be constructed before them and destroyed after them.
    TempDir tmp;
    ScopedEnv state{"UPDATE_STATE_DIR", (tmp / "state").string()};
    std::string database = (tmp / "catalex.fdb").string();
    std::vector<JournalRecord> journal;
};

TEST_F(FirebirdSnapshot, TheCopyIsJournaledVerifiedAndDescribed) {
    const SnapshotInfo info = take();
    EXPECT_EQ(eventsOf(journal), (std::vector<std::string>{"snapshot-started", "backup-mode begin",
                                                           "backup-mode end"}));
    // The snapshot-started record carries the path the snapshot ends up at as its first field.
    EXPECT_EQ(journal.front().field(0), info.path);
    EXPECT_EQ(info.method, method::kFirebirdFile);
    EXPECT_EQ(info.version, "4.1");
    EXPECT_EQ(info.size, fs::file_size(info.path));
    EXPECT_EQ(info.sha256, sha256OfFile(info.path));
    // The connection kept in the description must not carry the password given in the connection
    // string.
    EXPECT_FALSE(contains(info.connection, "masterkey"));
    // What a restore reads back of it is what was taken.
    EXPECT_EQ(findSnapshot("", snapshotFolder(std::nullopt), info.identity), info);
    // The copy is a database of its own, no longer in backup mode.
    const auto copy = platform::db::openConnection(
        platform::db::firebirdConnectionString(info.path, "SYSDBA", "masterkey"));
    // The copy reports backup state 0 even though it was copied while the original was in backup
    // mode.
    EXPECT_EQ(copy->query("SELECT MON$BACKUP_STATE FROM MON$DATABASE")->text(0), "0");
    EXPECT_EQ(copy->query(update::run::kDbVersionQuery)->text(0), "4.1");
    // The original is out of backup mode too, matching the "backup-mode end" record.
    const auto original = platform::db::openConnection(connection());
    EXPECT_EQ(original->query("SELECT MON$BACKUP_STATE FROM MON$DATABASE")->text(0), "0");
}

TEST_F(FirebirdSnapshot, ADatabaseInBackupModeAlreadyIsRefusedAndLeftSo) {
    // The backup mode is begun on a connection that is dropped at the end of this statement, yet
    // it stays in the database, as the check of state "1" at the end shows.
    platform::db::openConnection(connection())->execute("ALTER DATABASE BEGIN BACKUP");
    try {
        take();
        FAIL() << "a snapshot of a database in someone's backup mode";
    } catch (const SnapshotError& refused) {
        EXPECT_TRUE(contains(refused.what(), "in the engine's backup mode already"))
            << refused.what();
    }
    // The refusal comes before snapshot-started, so there is no journal record for a repair to act
    // on.
    EXPECT_TRUE(journal.empty()) << "refused before anything to repair";
    EXPECT_EQ(platform::db::openConnection(connection())
                  ->query("SELECT MON$BACKUP_STATE FROM MON$DATABASE")
                  ->text(0),
              "1")
        << "someone else's backup mode is theirs to end";
}

TEST_F(FirebirdSnapshot, TheRoomNeededIsTheDatabaseFile) {
    const auto c = platform::db::openConnection(connection());
    // For Firebird, the room is the state folder's snapshots/ subfolder, with a trailing slash,
    // and the size needed is that of the database file.
    const SnapshotRoom room = snapshotRoom(*c, "FIREBIRD", connection(), {});
    EXPECT_EQ(room.folder, (tmp / "state").string() + "/snapshots/");
    EXPECT_EQ(room.needed, fs::file_size(database));
    ASSERT_TRUE(room.available.has_value());
    EXPECT_GT(*room.available, 0U);
    // enough() is checked against the same comparison, so available equal to needed counts as
    // enough.
    EXPECT_EQ(room.enough(), *room.available >= room.needed);
}

TEST_F(FirebirdSnapshot, OpeningTheSnapshotLeavesItAsItsChecksumSays) {
    const SnapshotInfo info = take();
    // Opened as the verification opens it, and as anyone else might: the engine writes to a
    // database file it opens (its header at least) unless the database is read-only.
    for (int time = 0; time < 2; ++time) {
        const auto copy = platform::db::openConnection(
            platform::db::firebirdConnectionString(info.path, "SYSDBA", "masterkey"));
        // The snapshot reports itself read-only, which is what keeps opening it from writing to
        // the file.
        EXPECT_EQ(copy->query("SELECT MON$READ_ONLY FROM MON$DATABASE")->text(0), "1");
        EXPECT_EQ(copy->query("SELECT COUNT(*) FROM BO_VERSION")->text(0), "1");
        // Any write to the read-only copy fails with DbError.
        EXPECT_THROW(copy->execute("DELETE FROM BO_VERSION"), platform::db::DbError);
        // Closed before the next open and before the file is hashed.
        copy->close();
    }
    // Checksum and size still match what the description recorded at snapshot time.
    EXPECT_EQ(sha256OfFile(info.path), info.sha256);
    EXPECT_EQ(fs::file_size(info.path), info.size);
    // The database itself stays read-write.
    const auto original = platform::db::openConnection(connection());
    EXPECT_EQ(original->query("SELECT MON$READ_ONLY FROM MON$DATABASE")->text(0), "0");
}

// Hands out scripted connections and keeps what each was sent after the run has closed it.
class KeptStatements : public update::run::ConnectionFactory {
public:
    // Called on each new connection before it is handed out, to script its answers; it must be set
    // before the first open, since calling an empty std::function throws bad_function_call.
    std::function<void(testsupport::ScriptedConnection&)> prepare;
    // A deque, because emplace_back on a deque leaves references to earlier elements valid, and
    // each open connection holds a reference to its own slot.
    std::deque<std::vector<std::string>> sent; // of each connection, in the order opened

    std::unique_ptr<platform::db::Connection> open(const std::string&) override {
        // The new connection is bound to a fresh empty slot that stays empty until the connection
        // is destroyed.
        auto c = std::make_unique<Kept>(sent.emplace_back());
        prepare(*c);
        return c;
    }

private:
    class Kept : public testsupport::ScriptedConnection {
    public:
        explicit Kept(std::vector<std::string>& into) : into_(into) {}
        // On destruction the connection copies every statement it recorded into its slot, so sent
        // is complete only once the code under test has released the connection.
        ~Kept() override { into_ = statements(); }
        // Copying is deleted: every copy would write into the same slot through the reference.
        Kept(const Kept&) = delete;
        Kept& operator=(const Kept&) = delete;

    private:
        std::vector<std::string>& into_;
    };
};

// MSSQL: the statements of a snapshot, on a scripted connection that answers as a server would.
class MsSqlSnapshot : public ::testing::Test {
protected:
    MsSqlSnapshot() {
        // Runs at every open, so it reads fileBytes and failing as they are when the connection is
        // opened, not when the fixture was built.
        factory.prepare = [this](testsupport::ScriptedConnection& c) {
            // Each answer is keyed by a piece of the statement text; the expected statements in
            // TheServerBacksUpCopyOnlyIntoTheFolderAndVerifiesIt show the full texts these pieces
            // come from.
            c.answer("FROM BO_VERSION ORDER BY ID",
                     {{"ID", "BDVERSION", "UPDATEUSER", "UPDATEDATE"},
                      {},
                      {{"1", "4.1", "ADMIN", "2020-01-15 10:30:00"}}});
            c.answer("MAX(BV1.ID)", {{"BDVERSION", "ID"}, {}, {{"4.1", "1"}}});
            // The database reports 1000 pages, which the file list must agree with through
            // fileBytes.
            c.answer("sys.database_files", {{"PAGES"}, {}, {{"1000"}}});
            c.answer("FILELISTONLY",
                     {{"LogicalName", "Size"}, {}, {{"Catalex", fileBytes}, {"Catalex_log", "0"}}});
            c.answer("HEADERONLY", {{"BackupSize"}, {}, {{"5242880"}}});
            // An empty failing means no statement fails.
            if (!failing.empty()) {
                c.fail(failing, "Cannot open backup device");
            }
        };
    }
    // The default folder contains an apostrophe, which tests the doubling of quotes inside the
    // N'...' literal.
    SnapshotInfo take(const std::optional<std::string>& folder = "D:\\Site O'Neil") {
        return takeSnapshot(factory, "MSSQL", connection, {true, folder, 1},
                            [this](const JournalRecord& r) { journal.push_back(r); });
    }

    TempDir tmp;
    ScopedEnv state{"UPDATE_STATE_DIR", tmp.str()};
    KeptStatements factory;
    // The catalog name contains ']', which must be doubled inside the bracketed identifier, giving
    // [Cat]]alex] in the BACKUP statement.
    std::string connection =
        "Provider=SQLOLEDB.1;Data Source=srv1;Initial Catalog=Cat]alex;User Id=sa;Password=pw";
    std::string fileBytes = "8192000"; // 1000 pages of 8 KiB
    std::string failing;
    std::vector<JournalRecord> journal;
};

TEST_F(MsSqlSnapshot, TheServerBacksUpCopyOnlyIntoTheFolderAndVerifiesIt) {
    const SnapshotInfo info = take();
    EXPECT_EQ(info.path.find("D:\\Site O'Neil\\"), 0U) << info.path;
    EXPECT_TRUE(info.path.ends_with(".bak")) << info.path;
    // Builds the expected literal as the code under test should: an N' prefix, each ' in the path
    // doubled, then a closing quote.
    std::string disk = "N'";
    for (const char c : info.path) {
        disk += c == '\'' ? std::string("''") : std::string(1, c);
    }
    disk += "'";
    // All statements of one snapshot go through a single connection.
    ASSERT_EQ(factory.sent.size(), 1U);
    EXPECT_EQ(
        factory.sent.back(),
        (std::vector<std::string>{
            "SELECT ID, BDVERSION, UPDATEUSER, UPDATEDATE FROM BO_VERSION ORDER BY ID",
            update::run::kDbVersionQuery,
            "SELECT SUM(CAST(size AS bigint)) FROM sys.database_files",
            "BACKUP DATABASE [Cat]]alex] TO DISK = " + disk + " WITH COPY_ONLY, INIT, CHECKSUM",
            "RESTORE VERIFYONLY FROM DISK = " + disk + " WITH CHECKSUM",
            "RESTORE FILELISTONLY FROM DISK = " + disk, "RESTORE HEADERONLY FROM DISK = " + disk}));
    EXPECT_EQ(info.method, method::kMsSqlBackup);
    // The size is the BackupSize reported by HEADERONLY, not a local file size, because the backup
    // file is written on the server.
    EXPECT_EQ(info.size, 5242880U);
    EXPECT_EQ(info.sha256, "") << "the server keeps its own checksums";
    // Pages come from the sum over sys.database_files, here 1000.
    EXPECT_EQ(info.pages, 1000U);
    EXPECT_EQ(info.version, "4.1");
    // Only snapshot-started is journaled; an MSSQL snapshot has no backup-mode steps.
    EXPECT_EQ(eventsOf(journal), std::vector<std::string>{"snapshot-started"});
    // The description stays on this machine, in the state folder.
    EXPECT_EQ(findSnapshot(info.path, snapshotFolder(std::nullopt), info.identity), info);
}

TEST_F(MsSqlSnapshot, ABackupThatFailsOrDoesNotMatchRefusesTheRun) {
    struct Case {
        const char* name;
        std::string failing;
        std::string fileBytes;
        std::string message;
    };
    // The third case has no failing statement, but its 4096000-byte file list is 500 pages of 8192
    // bytes, against the database's 1000.
    const std::vector<Case> cases = {
        {"backup refused", "BACKUP DATABASE", "8192000",
         "the backup of the database by the server failed: Cannot open backup device"},
        {"verification refused", "RESTORE VERIFYONLY", "8192000",
         "the backup of the database by the server failed: Cannot open backup device"},
        {"files of other pages", "", "4096000", "pages, the database 1000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        failing = c.failing;
        fileBytes = c.fileBytes;
        // Cleared per case so that each case's events are checked on their own.
        journal.clear();
        try {
            take();
            ADD_FAILURE() << "taken";
        } catch (const SnapshotError& refused) {
            EXPECT_TRUE(contains(refused.what(), c.message)) << refused.what();
        }
        // Every refusal journals started and then failed, and leaves no description for this
        // database in the state folder.
        EXPECT_EQ(eventsOf(journal),
                  (std::vector<std::string>{"snapshot-started", "snapshot-failed"}));
        EXPECT_TRUE(snapshotsOf(snapshotFolder(std::nullopt), databaseIdentity("MSSQL", connection))
                        .empty());
    }
}

TEST_F(MsSqlSnapshot, NeedsAFolderAsTheServerSeesIt) {
    try {
        // Without a folder, the server would have nowhere to write the backup.
        take(std::nullopt);
        FAIL() << "taken without a folder";
    } catch (const SnapshotError& refused) {
        EXPECT_TRUE(contains(refused.what(), "--snapshot-dir")) << refused.what();
    }
    // No connection was opened, so no slot was added to sent.
    EXPECT_TRUE(factory.sent.empty()) << "refused before it connects";
}

TEST_F(MsSqlSnapshot, OlderBackupsAreRemovedThroughTheServer) {
    // Two snapshots of the same database, each with its own path.
    const SnapshotInfo older = take();
    const SnapshotInfo newer = take();
    ASSERT_NE(older.path, newer.path);
    // With the newer one kept, pruning returns an empty list here.
    EXPECT_EQ(pruneSnapshots(factory, "MSSQL", connection, {true, "D:\\Site O'Neil", 1}, newer),
              std::vector<std::string>{});
    std::string disk = "N'";
    for (const char c : older.path) {
        disk += c == '\'' ? std::string("''") : std::string(1, c);
    }
    // The last connection sent only the delete of the older backup, through the server's own
    // procedure.
    EXPECT_EQ(factory.sent.back(),
              std::vector<std::string>{"EXECUTE master.dbo.xp_delete_file 0, " + disk + "'"});
    // Only the newer description remains in the state folder.
    const auto left = snapshotsOf(snapshotFolder(std::nullopt), newer.identity);
    ASSERT_EQ(left.size(), 1U);
    EXPECT_EQ(left.front().path, newer.path);
}

TEST(OracleSnapshot, IsRefusedWithTheReasonAndNothingConnects) {
    TempDir tmp;
    ScopedEnv state{"UPDATE_STATE_DIR", tmp.str()};
    testsupport::TestConnectionFactory factory;
    std::vector<JournalRecord> journal;
    const std::string connection = "Provider=OraOLEDB.Oracle.1;Data Source=orcl;User Id=cx";
    try {
        takeSnapshot(factory, "ORACLE", connection, {},
                     [&journal](const JournalRecord& r) { journal.push_back(r); });
        FAIL() << "an Oracle snapshot";
    } catch (const SnapshotError& refused) {
        EXPECT_TRUE(contains(refused.what(), "no snapshot of an Oracle database") &&
                    contains(refused.what(), "--no-snapshot"))
            << refused.what();
    }
    // No Oracle call was made through the factory.
    EXPECT_TRUE(factory.oracleCalls.empty());
    EXPECT_TRUE(journal.empty());
    testsupport::ScriptedConnection c;
    // Even with a connection at hand, asking for Oracle's room needed is refused.
    EXPECT_THROW(snapshotRoom(c, "ORACLE", connection, {}), SnapshotError);
}

// The files of a restore that a kill interrupted, put right by the next start.
class RestoreRepairTest : public ::testing::Test {
protected:
    std::string file(const char* name) const { return (tmp / name).string(); }
    // Builds a journal: a started record, then restore-started naming the snapshot, the database,
    // its .restoring and .replaced files and a time, then one record per event in after, each
    // holding only a time.
    std::vector<JournalRecord> records(const std::vector<const char*>& after) const {
        std::vector<JournalRecord> r = {
            {event::kStarted, {"2024-05-06 07:08:09", "alice", "host1", "4242", "update-db"}},
            {event::kRestoreStarted,
             {file("snapshot.fdb"), file("db.fdb"), file("db.fdb.restoring"),
              file("db.fdb.replaced"), "2024-05-06 07:08:10"}}};
        for (const char* e : after) {
            r.push_back({e, {"2024-05-06 07:08:11"}});
        }
        return r;
    }
    // The repair of a local file's restore, which reaches no database; what it journals goes to
    // journaled.
    RestoreRepair repair(const std::vector<JournalRecord>& left) {
        return repairInterruptedRestore(left, update::run::defaultConnectionFactory(), "",
                                        [this](const JournalRecord& r) { journaled.push_back(r); });
    }
    // The name of each file present and its content.
    std::map<std::string, std::string> files() const {
        std::map<std::string, std::string> present;
        // Lists only the top level of tmp, which is where every file of these tests lives.
        for (const auto& entry : fs::directory_iterator(tmp.path())) {
            present[entry.path().filename().string()] = testsupport::readFile(entry.path());
        }
        return present;
    }

    TempDir tmp;
    std::vector<JournalRecord> journaled;
};

TEST_F(RestoreRepairTest, TheDatabaseIsTheOneBeforeTheRestoreUnlessTheRestoredWasVerified) {
    struct Case {
        const char* stage;
        std::map<std::string, std::string> left; // files the kill left
        std::vector<const char*> after;          // journal records after restore-started
        std::string database;                    // what db.fdb holds after the repair
        bool putBack;
        bool kept;
    };
    // Copying: the half copy goes and the database is untouched. Between the renames: only
    // .replaced holds the old database, so it is put back. Swapped but not verified: the restored
    // file gives way to .replaced. Verified: the restored file stays and .replaced goes.
    const std::vector<Case> cases = {
        {"copying",
         {{"db.fdb", "before"}, {"db.fdb.restoring", "half a cop"}},
         {},
         "before",
         false,
         false},
        {"between the renames",
         {{"db.fdb.replaced", "before"}, {"db.fdb.restoring", "restored"}},
         {},
         "before",
         true,
         false},
        {"swapped",
         {{"db.fdb", "restored"}, {"db.fdb.replaced", "before"}},
         {event::kRestoreSwapped},
         "before",
         true,
         false},
        {"verified",
         {{"db.fdb", "restored"}, {"db.fdb.replaced", "before"}},
         {event::kRestoreSwapped, event::kRestoreVerified},
         "restored",
         false,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stage);
        // Empties tmp so that files from the previous case cannot show up in this one.
        for (const auto& entry : fs::directory_iterator(tmp.path())) {
            fs::remove(entry.path());
        }
        for (const auto& [name, content] : c.left) {
            testsupport::writeFile(tmp / name, content);
        }
        journaled.clear();
        const RestoreRepair repaired = repair(records(c.after));
        EXPECT_TRUE(repaired.interrupted);
        EXPECT_EQ(repaired.snapshot, file("snapshot.fdb"));
        EXPECT_EQ(repaired.putBack, c.putBack);
        EXPECT_EQ(repaired.restoredKept, c.kept);
        // In every case db.fdb is the only file left.
        EXPECT_EQ(files(), (std::map<std::string, std::string>{{"db.fdb", c.database}}));
        // The journal says the restore is over, so that a later start leaves it.
        ASSERT_EQ(journaled.size(), 1U);
        EXPECT_EQ(journaled.front().event, event::kRestoreEnded);
    }
}

TEST_F(RestoreRepairTest, ARestoreThatEndedOrStillRunsIsLeftAlone) {
    testsupport::writeFile(tmp / "db.fdb", "restored");
    testsupport::writeFile(tmp / "db.fdb.replaced", "before");
    const auto before = files();
    // A restore whose journal already holds restore-ended is not treated as interrupted, and its
    // files stay as they are.
    EXPECT_FALSE(repair(records({event::kRestoreSwapped, event::kRestoreEnded})).interrupted);
    EXPECT_EQ(files(), before);
    {
        // The restoring process holds the replaced database's file while it verifies.
        const testsupport::LockHolder restoring(file("db.fdb.replaced"));
        // A lock on the .replaced file makes the repair throw LockRefused instead of touching any
        // file.
        EXPECT_THROW(repair(records({event::kRestoreSwapped})), LockRefused);
    }
    EXPECT_EQ(files(), before);
    // Neither attempt journaled anything.
    EXPECT_TRUE(journaled.empty());
}

// A restore through a server's services that a kill stopped before the server began to replace
// the database, or after the restored one was verified: the backup that kept the database (and
// a password file of its gbak) goes, once the journal says the restore is over; neither case
// needs the server. A restore that still holds the kept backup (or a gbak it started does) is
// left alone.
TEST_F(RestoreRepairTest, AServersRestoreLeavesNoKeptBackupBehind) {
    // A server restore's journal: the database is a server address, the restoring path is empty,
    // the replaced file is a .fbk backup, and the method is the last field.
    const auto serverRecords = [this](const std::vector<JournalRecord>& after) {
        std::vector<JournalRecord> r = {
            {event::kStarted, {"2024-05-06 07:08:09", "alice", "host1", "4242", "update-db"}},
            {event::kRestoreStarted,
             {file("snapshot.fbk"), "127.0.0.1/3050:/srv/db.fdb", "", file("replaced-db.fbk"),
              "2024-05-06 07:08:10", method::kFirebirdServices}}};
        r.insert(r.end(), after.begin(), after.end());
        return r;
    };
    struct Case {
        const char* stage;
        std::vector<JournalRecord> after;
        bool untouched;
        bool kept;
    };
    // With no further records the database counts as untouched; with replacing then verified the
    // restored database counts as kept. In both cases the kept backup and its password file are
    // removed while the snapshot stays.
    const std::vector<Case> cases = {
        {"keeping the database", {}, true, false},
        {"verified",
         {{event::kRestoreReplacing, {"0123", "2024-05-06 07:00:00.1234", "2024-05-06 07:08:11"}},
          {event::kRestoreVerified, {"2024-05-06 07:08:12"}}},
         false,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stage);
        journaled.clear();
        // Files are rewritten per case because the previous case's repair removed the kept backup
        // and its password file.
        testsupport::writeFile(tmp / "snapshot.fbk", "snapshot");
        testsupport::writeFile(tmp / "replaced-db.fbk", "kept");
        testsupport::writeFile(tmp / "replaced-db.fbk.password", "secret");
        const RestoreRepair repaired = repair(serverRecords(c.after));
        EXPECT_TRUE(repaired.interrupted);
        EXPECT_EQ(repaired.databaseUntouched, c.untouched);
        EXPECT_EQ(repaired.restoredKept, c.kept);
        EXPECT_FALSE(repaired.putBack);
        EXPECT_EQ(files(), (std::map<std::string, std::string>{{"snapshot.fbk", "snapshot"}}));
        ASSERT_EQ(journaled.size(), 1U);
        EXPECT_EQ(journaled.front().event, event::kRestoreEnded);
    }
    // Only the kept backup is recreated, without a password file, before it is locked.
    testsupport::writeFile(tmp / "replaced-db.fbk", "kept");
    journaled.clear();
    const auto before = files();
    {
        const testsupport::LockHolder gbak(file("replaced-db.fbk"));
        // The lock on the kept backup makes this repair throw LockRefused, leaving the files and
        // the journal as they were.
        EXPECT_THROW(repair(serverRecords({})), LockRefused);
    }
    EXPECT_EQ(files(), before);
    EXPECT_TRUE(journaled.empty());
}

} // namespace

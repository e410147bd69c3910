// The restore of an MSSQL snapshot through the statements a scripted server records (no server
// here runs them): the database kept by a COPY_ONLY backup, the snapshot restored from master
// with the update lock's session ended, the names and paths quoted; refused while other sessions
// use the database; a restore that fails or does not verify puts the kept backup back, and one
// whose putting back fails too is left to the next start, which puts it back.

#include "platform/db/Connection.h"
#include "tests/support/ScriptedConnection.h"
#include "tests/support/TempDir.h"
#include "update/safety/MsSqlText.h"
#include "update/safety/RunSafety.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>

namespace {

using namespace update::safety;
using testsupport::ScopedEnv;
using testsupport::TempDir;
using Rows = std::vector<std::vector<std::string>>;

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A server that holds one database: every connection answers with the BO_VERSION rows the
// database holds now; a RESTORE of the snapshot gives it the snapshot's rows (or others, when
// the test says so), a RESTORE of a kept backup the rows it had when that was made. What every
// connection is sent goes to one log, in order, as "catalog: statement".
class ScriptedServer : public update::run::ConnectionFactory {
public:
    std::vector<std::string> log;
    Rows rows = {{"1", "4.1", "ADMIN", "2020-01-15 10:30:00"}, {"2", "4.2", "IVANOV", "2021"}};
    Rows restoredRows;                   // what a RESTORE of the snapshot gives
    std::vector<std::string> failing;    // statements that hold one of these fail
    std::vector<std::string> sessions;   // the logins of other sessions in the database
    std::map<std::string, Rows> backups; // the rows of each BACKUP, by its disk

    std::unique_ptr<platform::db::Connection> open(const std::string& connectionString) override {
        auto c = std::make_unique<Connection>(*this, msSqlCatalog(connectionString));
        testsupport::ScriptedRows versions{{"ID", "BDVERSION", "UPDATEUSER", "UPDATEDATE"}, {}, {}};
        for (const auto& row : rows) {
            versions.rows.push_back({row.begin(), row.end()});
        }
        c->answer("FROM BO_VERSION ORDER BY ID", versions);
        c->answer("MAX(BV1.ID)", {{"BDVERSION", "ID"}, {}, {{rows.back()[1], rows.back()[0]}}});
        c->answer("sys.database_files", {{"PAGES"}, {}, {{"1000"}}});
        c->answer("SELECT COUNT(*) FROM BO_VERSION", {{"N"}, {}, {{"1"}}});
        testsupport::ScriptedRows others{
            {"login_name", "host_name", "program_name", "host_process_id", "login_time"}, {}, {}};
        for (const std::string& login : sessions) {
            others.rows.push_back({login, "WS7", "Catalex", "4411", "2024-05-06 07:08:09"});
        }
        c->answer("sys.dm_exec_sessions", others);
        for (const std::string& pattern : failing) {
            c->fail(pattern, "Exclusive access could not be obtained");
        }
        log.push_back(c->catalog + ": open");
        return c;
    }

private:
    // The disk of a BACKUP or RESTORE statement: the text from "DISK = " to " WITH".
    static std::string diskOf(const std::string& sql) {
        const std::size_t from = sql.find("DISK = ") + 7;
        return sql.substr(from, sql.find(" WITH", from) - from);
    }

    class Connection : public testsupport::ScriptedConnection {
    public:
        Connection(ScriptedServer& server, std::string name)
            : catalog(std::move(name)), server_(server) {}
        void execute(const std::string& sql) override {
            server_.log.push_back(catalog + ": " + sql);
            ScriptedConnection::execute(sql);
            if (sql.starts_with("BACKUP DATABASE")) {
                server_.backups[diskOf(sql)] = server_.rows;
            } else if (sql.starts_with("RESTORE DATABASE")) {
                const auto kept = server_.backups.find(diskOf(sql));
                server_.rows = kept != server_.backups.end() ? kept->second : server_.restoredRows;
            }
        }
        std::unique_ptr<platform::db::Query> query(const std::string& sql) override {
            server_.log.push_back(catalog + ": " + sql);
            return ScriptedConnection::query(sql);
        }
        void close() override {
            if (connected()) {
                server_.log.push_back(catalog + ": close");
            }
            ScriptedConnection::close();
        }
        ~Connection() override { close(); }
        Connection(const Connection&) = delete;
        Connection& operator=(const Connection&) = delete;

        std::string catalog;

    private:
        ScriptedServer& server_;
    };
};

class MsSqlRestore : public ::testing::Test {
protected:
    MsSqlRestore() {
        snapshot.path = "D:\\Site O'Neil\\Cat]alex-20240506-070809-001.bak";
        snapshot.method = method::kMsSqlBackup;
        snapshot.identity = databaseIdentity("MSSQL", connection);
        snapshot.databaseType = "MSSQL";
        snapshot.version = "4.1";
        snapshot.versionRows = {{"1", "4.1", "ADMIN", "2020-01-15 10:30:00"}};
        server.restoredRows = snapshot.versionRows;
    }

    // The restore under a RunSafety entered for it; what it threw goes to refusal or failure.
    void restore() {
        RunSafety::Settings settings;
        settings.program = "update-db";
        settings.purpose = Purpose::Update;
        RunSafety safety(server, settings);
        safety.enter("MSSQL", connection);
        journalFile = safety.journalFile();
        try {
            safety.restore(snapshot,
                           {[this](const std::string& text) { told += text + "\n"; }, {}});
        } catch (const SnapshotError& error) {
            refusal = error.what();
        } catch (const RestoreError& error) {
            failure = error.what();
        }
        safety.finish("test");
    }
    // The statements sent to master, in order.
    std::vector<std::string> toMaster() const {
        std::vector<std::string> sent;
        for (const std::string& entry : server.log) {
            if (entry.starts_with("master: ") && !entry.ends_with(": open") &&
                !entry.ends_with(": close")) {
                sent.push_back(entry.substr(8));
            }
        }
        return sent;
    }
    std::vector<std::string> journalEvents() const {
        std::vector<std::string> events;
        for (const JournalRecord& r :
             readJournal(journalFile).value_or(std::vector<JournalRecord>{})) {
            if (r.event.starts_with("restore-")) {
                events.push_back(r.event +
                                 (r.event == event::kRestoreEnded ? " " + r.field(0) : ""));
            }
        }
        return events;
    }
    // The kept backup's path, as the journal names it.
    std::string kept() const {
        for (const JournalRecord& r :
             readJournal(journalFile).value_or(std::vector<JournalRecord>{})) {
            if (r.event == event::kRestoreStarted) {
                return r.field(3);
            }
        }
        return {};
    }
    std::size_t logIndex(const std::string& entry) const {
        return static_cast<std::size_t>(std::find(server.log.begin(), server.log.end(), entry) -
                                        server.log.begin());
    }

    TempDir tmp;
    ScopedEnv state{"UPDATE_STATE_DIR", tmp.str()};
    ScriptedServer server;
    std::string connection =
        "Provider=SQLOLEDB.1;Data Source=srv1;Initial Catalog=Cat]alex;User Id=sa;Password=pw";
    SnapshotInfo snapshot;
    std::string journalFile;
    std::string told;
    std::string refusal;
    std::string failure;
    const std::string snapshotDisk = "N'D:\\Site O''Neil\\Cat]alex-20240506-070809-001.bak'";
};

std::string quoted(const std::string& path) {
    return msSqlString(path);
}

const std::string kSessions =
    "SELECT S.login_name, S.host_name, S.program_name, S.host_process_id, CONVERT(varchar(19), "
    "S.login_time, 120) FROM sys.dm_exec_sessions S WHERE S.database_id = DB_ID(N'Cat]alex') AND "
    "S.session_id <> @@SPID AND NOT EXISTS (SELECT 1 FROM sys.dm_tran_locks L WHERE "
    "L.request_session_id = S.session_id AND L.resource_type = 'APPLICATION' AND "
    "L.resource_database_id = DB_ID(N'Cat]alex') AND L.resource_description LIKE "
    "'%[[]korvel-update]%')";

TEST_F(MsSqlRestore, KeepsTheDatabaseThenRestoresTheSnapshotFromMaster) {
    restore();
    ASSERT_EQ(refusal + failure, "");
    const std::string keptPath = kept();
    EXPECT_TRUE(keptPath.starts_with("D:\\Site O'Neil\\replaced-") && keptPath.ends_with(".bak"))
        << keptPath;
    const std::string keptDisk = quoted(keptPath);
    EXPECT_EQ(
        toMaster(),
        (std::vector<std::string>{
            kSessions,
            "BACKUP DATABASE [Cat]]alex] TO DISK = " + keptDisk + " WITH COPY_ONLY, INIT, CHECKSUM",
            "RESTORE DATABASE [Cat]]alex] FROM DISK = " + snapshotDisk + " WITH REPLACE, CHECKSUM",
            "EXECUTE master.dbo.xp_delete_file 0, " + keptDisk}));
    // The update lock's session ends before the RESTORE (which needs the database to itself),
    // and the restored database is verified after it.
    const std::size_t restoreAt =
        logIndex("master: RESTORE DATABASE [Cat]]alex] FROM DISK = " + snapshotDisk +
                 " WITH REPLACE, CHECKSUM");
    const std::size_t lockAt =
        logIndex("Cat]alex: DECLARE @result int; EXEC @result = "
                 "sp_getapplock @Resource = 'korvel-update', @LockMode = "
                 "'Exclusive', @LockOwner = 'Session', @LockTimeout = 0; "
                 "IF @result < 0 RAISERROR('korvel-update lock held', 16, 1)");
    ASSERT_LT(lockAt, restoreAt);
    EXPECT_NE(std::find(server.log.begin() + static_cast<std::ptrdiff_t>(lockAt),
                        server.log.begin() + static_cast<std::ptrdiff_t>(restoreAt),
                        "Cat]alex: close"),
              server.log.begin() + static_cast<std::ptrdiff_t>(restoreAt));
    EXPECT_NE(std::find(server.log.begin() + static_cast<std::ptrdiff_t>(restoreAt),
                        server.log.end(),
                        "Cat]alex: SELECT ID, BDVERSION, UPDATEUSER, UPDATEDATE FROM BO_VERSION "
                        "ORDER BY ID"),
              server.log.end());
    EXPECT_EQ(server.rows, snapshot.versionRows);
    EXPECT_EQ(journalEvents(),
              (std::vector<std::string>{"restore-started", "restore-replacing", "restore-verified",
                                        "restore-ended restored"}));
}

TEST_F(MsSqlRestore, IsRefusedWhileOtherSessionsUseTheDatabase) {
    server.sessions = {"alice"};
    const Rows before = server.rows;
    restore();
    EXPECT_TRUE(contains(refusal, "others are attached to the database: alice (WS7, Catalex, "
                                  "process 4411, since 2024-05-06 07:08:09)"))
        << refusal;
    EXPECT_EQ(toMaster(), std::vector<std::string>{kSessions}) << "nothing backed up or restored";
    EXPECT_EQ(server.rows, before);
    EXPECT_EQ(journalEvents(), std::vector<std::string>{});
}

TEST_F(MsSqlRestore, ARestoreThatFailsOrDoesNotVerifyPutsTheKeptBackupBack) {
    struct Case {
        const char* name;
        std::vector<std::string> failing;
        Rows restoredRows;
        std::string message;
    };
    const Rows wrong = {{"1", "4.0", "ADMIN", "2019"}};
    const std::vector<Case> cases = {
        {"the RESTORE fails", {"FROM DISK = N'D:\\Site O''Neil\\Cat]alex"}, {}, "Exclusive access"},
        {"the restored database holds other rows",
         {},
         wrong,
         "the restored database does not hold the snapshot's BO_VERSION rows"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.log.clear();
        server.backups.clear();
        server.rows = {{"1", "4.1", "ADMIN", "2020-01-15 10:30:00"},
                       {"2", "4.2", "IVANOV", "2021"}};
        server.failing = c.failing;
        server.restoredRows = c.restoredRows.empty() ? snapshot.versionRows : c.restoredRows;
        refusal.clear();
        failure.clear();
        const Rows before = server.rows;
        restore();
        EXPECT_EQ(refusal, "");
        EXPECT_TRUE(contains(failure, c.message) &&
                    contains(failure, "the database is as it was before the restore"))
            << failure;
        const std::string keptDisk = quoted(kept());
        EXPECT_EQ(toMaster(),
                  (std::vector<std::string>{kSessions,
                                            "BACKUP DATABASE [Cat]]alex] TO DISK = " + keptDisk +
                                                " WITH COPY_ONLY, INIT, CHECKSUM",
                                            "RESTORE DATABASE [Cat]]alex] FROM DISK = " +
                                                snapshotDisk + " WITH REPLACE, CHECKSUM",
                                            "RESTORE DATABASE [Cat]]alex] FROM DISK = " + keptDisk +
                                                " WITH REPLACE, CHECKSUM",
                                            "EXECUTE master.dbo.xp_delete_file 0, " + keptDisk}));
        EXPECT_EQ(server.rows, before);
        EXPECT_EQ(journalEvents(), (std::vector<std::string>{"restore-started", "restore-replacing",
                                                             "restore-ended put back"}));
    }
}

// Neither the snapshot nor the kept backup can be restored now: the journal stays unfinished,
// and the next start (once the server lets it) puts the kept backup back.
TEST_F(MsSqlRestore, AKeptBackupThatCannotBePutBackIsPutBackByTheNextStart) {
    server.failing = {"RESTORE DATABASE"};
    const Rows before = server.rows;
    restore();
    EXPECT_TRUE(contains(failure, "could not be put back") && contains(failure, kept()) &&
                contains(failure, "the next start of update-db on this database puts it back"))
        << failure;
    auto records = readJournal(journalFile);
    ASSERT_TRUE(records && unfinished(*records));
    EXPECT_EQ(journalEvents(), (std::vector<std::string>{"restore-started", "restore-replacing"}));

    server.failing.clear();
    server.rows = {{"1", "half"}};
    server.log.clear();
    std::vector<JournalRecord> journaled;
    const RestoreRepair repair =
        repairInterruptedRestore(*records, server, connection,
                                 [&journaled](const JournalRecord& r) { journaled.push_back(r); });
    EXPECT_TRUE(repair.interrupted && repair.putBack);
    EXPECT_EQ(server.rows, before);
    const std::string keptDisk = quoted(kept());
    EXPECT_EQ(toMaster(),
              (std::vector<std::string>{"RESTORE DATABASE [Cat]]alex] FROM DISK = " + keptDisk +
                                            " WITH REPLACE, CHECKSUM",
                                        "EXECUTE master.dbo.xp_delete_file 0, " + keptDisk}));
    ASSERT_EQ(journaled.size(), 1U);
    EXPECT_EQ(journaled.front().event, event::kRestoreEnded);
}

} // namespace

// update-db against a Firebird server, as a production site runs it: the sample update, the
// history, the dry run and the rehearsal through the tests' private server, the forms of a
// server location, the servers that refuse or never answer, and a server that stops in the
// middle of a script file.

#include "tests/support/ParsedJson.h"
#include "tests/support/ServerFaults.h"
#include "tests/tools/update-db/ServerSite.h"
#include "update/safety/Recovery.h"
#include "update/safety/RunJournal.h"
#include "update/safety/RunSafety.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using testsupport::FirebirdServer;
using testsupport::ProgramOutcome;
using testsupport::readFile;
using testsupport::ScopedEnv;
using testsupport::TempDir;
using testsupport::writeFile;
using updatedbtest::contains;
using updatedbtest::scalar;
using updatedbtest::ServerSite;

class UpdateDbServerTest : public ::testing::Test {
protected:
    FirebirdServer& server = FirebirdServer::shared();
    ServerSite site{server};
};

} // namespace

// The whole sample update through the server: the script files with their conditions, the BLOB
// relocation from the package's data files, the conversion library (which opens its own
// connection from the run's connection string) and the version row; then the history and a
// second run that the version gating refuses.
TEST_F(UpdateDbServerTest, UpdatesTheSampleDatabaseThroughTheServer) {
    const ProgramOutcome outcome =
        site.run(site.arguments(server.location(site.database), {"--user", "Петров"}));
    ASSERT_EQ(outcome.status, 0) << outcome.out << outcome.err;
    EXPECT_TRUE(contains(outcome.out, "заполнение BLOB-полей")) << outcome.out;
    EXPECT_TRUE(contains(outcome.out, "Конвертация справочников")) << outcome.out;

    EXPECT_EQ(site.scalar("SELECT BDVERSION || ' ' || UPDATEUSER FROM BO_VERSION WHERE ID = 2"),
              "4.2 Петров");
    const std::string key = "{5B0C7A10-2F1D-4E55-9C3A-0D4E8B1F6A0";
    for (const std::string id : {"1", "2"}) {
        EXPECT_EQ(site.scalar("SELECT IMAGE FROM CX_PICTURE WHERE ID = " + id),
                  readFile(site.package / "Data" / (key + id + "}.lob")));
    }
    EXPECT_EQ(site.scalar("SELECT NOTE FROM CX_CATALOG WHERE ID = 1"),
              "Проверено пользователем Петров");
    EXPECT_EQ(site.scalar("SELECT PRICE FROM CX_CATALOG WHERE ID = 3"), "0.00")
        << "the conversion library ran";

    const ProgramOutcome history =
        site.run({"--history", "--connection", site.connection(server.location(site.database)),
                  "--db-password-file", (site.tmp / "password").string()});
    EXPECT_EQ(history.status, 0) << history.err;
    EXPECT_LT(history.out.find("4.2"), history.out.find("4.1")) << history.out;

    const ProgramOutcome again = site.run(site.arguments(server.location(site.database)));
    EXPECT_EQ(again.status, 4) << again.err;
    EXPECT_TRUE(contains(again.err, "(обновление версии 4.2 уже установлено)")) << again.err;
}

// "host/port:path", a name of the server's databases.conf, and "host:path" where the client's
// configuration names the server's port: the same database each time.
TEST_F(UpdateDbServerTest, EveryFormOfAServerLocationReachesTheDatabase) {
    const std::string alias = "catalex_" + std::to_string(::getpid());
    server.addAlias(alias, site.database);
    const struct {
        std::string location;
        std::string clientRoot;
    } cases[] = {
        {"localhost/" + std::to_string(server.port()) + ":" + site.database, ""},
        {server.server() + ":" + alias, ""},
        {"localhost:" + site.database, server.clientRoot()},
    };
    for (const auto& x : cases) {
        SCOPED_TRACE(x.location);
        std::optional<ScopedEnv> root;
        if (!x.clientRoot.empty()) {
            root.emplace("FIREBIRD", x.clientRoot);
        }
        const ProgramOutcome history =
            site.run({"--history", "--connection", site.connection(x.location),
                      "--db-password-file", (site.tmp / "password").string()});
        EXPECT_EQ(history.status, 0) << history.err;
        EXPECT_TRUE(contains(history.out, "4.1")) << history.out;
    }
    const ProgramOutcome dryRun =
        site.run(site.arguments(server.server() + ":" + alias, {"--dry-run"}));
    EXPECT_EQ(dryRun.status, 0) << dryRun.err;
    EXPECT_TRUE(contains(dryRun.out, "Dry run: nothing is changed.")) << dryRun.out;
    EXPECT_TRUE(contains(dryRun.out, "ALTER TABLE")) << dryRun.out;
    EXPECT_EQ(site.scalar("SELECT COUNT(*) FROM BO_VERSION"), "1");
    EXPECT_EQ(site.scalar("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = "
                          "'CX_CATALOG_PICTURES'"),
              "0");
}

// A server that refuses the login, a port where nobody listens, and a server that accepts the
// connection and never answers: status 3 within the connection's timeout, a message naming
// the server, and the database as it was.
TEST_F(UpdateDbServerTest, ServersThatRefuseOrNeverAnswerGiveStatus3) {
    const testsupport::SilentServer silent;
    const int closedPort = testsupport::closedPort();
    const std::string wrongPassword = (site.tmp / "wrong").string();
    writeFile(wrongPassword, "not-the-password\n");
    const std::string silentServer = "127.0.0.1/" + std::to_string(silent.port());
    const std::string closedServer = "127.0.0.1/" + std::to_string(closedPort);
    const struct {
        const char* what;
        std::string connection;
        std::string passwordFile;
        std::string server;
    } cases[] = {
        {"login refused", site.connection(server.location(site.database)), wrongPassword,
         server.server()},
        {"nobody listens", site.connection(closedServer + ":" + site.database),
         (site.tmp / "password").string(), closedServer},
        {"never answers", site.connection(silentServer + ":" + site.database, ";Connect Timeout=2"),
         (site.tmp / "password").string(), silentServer},
    };
    for (const auto& x : cases) {
        SCOPED_TRACE(x.what);
        const auto started = std::chrono::steady_clock::now();
        const ProgramOutcome outcome =
            site.run({"--package", site.package.string(), "--connection", x.connection,
                      "--db-password-file", x.passwordFile});
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
        EXPECT_EQ(outcome.status, 3) << outcome.err;
        EXPECT_TRUE(contains(outcome.err, "update-db: cannot open the database: the Firebird "
                                          "server " +
                                              x.server))
            << outcome.err;
        // The connection is given up once: a server that never answers is waited for once.
        EXPECT_EQ(outcome.err.find("cannot open the database"),
                  outcome.err.rfind("cannot open the database"))
            << outcome.err;

        const ProgramOutcome preflight =
            site.run({"--preflight", "--json", "--package", site.package.string(), "--connection",
                      x.connection, "--db-password-file", x.passwordFile});
        EXPECT_EQ(preflight.status, 3) << preflight.err;
        const testsupport::ParsedJson report(preflight.out);
        EXPECT_EQ(report.text("outcome"), "refused");
        EXPECT_EQ(report.text("findings.0.check"), "database");
        EXPECT_EQ(report.text("findings.0.result"), "problem");
        EXPECT_TRUE(contains(report.text("findings.0.detail"),
                             "cannot be opened: the Firebird server " + x.server))
            << preflight.out;
    }
    EXPECT_EQ(site.scalar("SELECT COUNT(*) FROM BO_VERSION"), "1");
}

// A database account with a Cyrillic name on the server: the history and the pre-flight report
// log in with it (the report cannot see others' attachments for an account that is neither
// SYSDBA nor the owner, and says so); a wrong password for it is refused naming the server.
TEST_F(UpdateDbServerTest, ACyrillicAccountLogsInThroughTheServer) {
    {
        const auto admin = site.open();
        admin->execute("CREATE OR ALTER USER \"ПЕТРОВ\" PASSWORD 'Пароль-1'");
        admin->execute("GRANT ALL ON BO_VERSION TO USER \"ПЕТРОВ\"");
    }
    writeFile(site.tmp / "petrov", "Пароль-1\n");
    writeFile(site.tmp / "wrong", "Пароль-2\n");
    const std::string connection =
        "Provider=LCPI.IBProvider.2;Location=" + server.location(site.database) + ";User Id=ПЕТРОВ";
    const ProgramOutcome history = site.run({"--history", "--connection", connection,
                                             "--db-password-file", (site.tmp / "petrov").string()});
    EXPECT_EQ(history.status, 0) << history.err;
    EXPECT_TRUE(contains(history.out, "4.1")) << history.out;

    const ProgramOutcome preflight =
        site.run({"--preflight", "--json", "--package", site.package.string(), "--connection",
                  connection, "--db-password-file", (site.tmp / "petrov").string()});
    EXPECT_EQ(preflight.status, 0) << preflight.out << preflight.err;
    const testsupport::ParsedJson report(preflight.out);
    EXPECT_EQ(report.text("findings.4.check"), "attachments");
    EXPECT_EQ(report.text("findings.4.result"), "not checked");
    EXPECT_TRUE(contains(report.text("findings.4.detail"), "shows ПЕТРОВ only his own"))
        << preflight.out;

    const ProgramOutcome refused = site.run({"--history", "--connection", connection,
                                             "--db-password-file", (site.tmp / "wrong").string()});
    EXPECT_EQ(refused.status, 3) << refused.err;
    EXPECT_TRUE(
        contains(refused.err, "cannot open the database: the Firebird server " + server.server()))
        << refused.err;
    EXPECT_EQ(site.scalar("SELECT COUNT(*) FROM BO_VERSION"), "1");
}

// A rehearsal of a database file that the server holds open: the copy comes from an online
// backup through the server's services (on the port of UPDATE_FIREBIRD_PORT), and the original
// is not changed. A rehearsal of a location on the server takes the same way.
TEST_F(UpdateDbServerTest, ARehearsalCopiesWhatTheServerHoldsThroughItsServices) {
    const auto holder = site.open(); // the product's programs stay attached
    const fs::path work = site.tmp / "work";
    fs::create_directories(work);
    for (const std::string& location : {site.database, server.location(site.database)}) {
        SCOPED_TRACE(location);
        const ProgramOutcome rehearsal =
            site.run(site.arguments(location, {"--rehearse", "--work-dir", work.string()}));
        EXPECT_EQ(rehearsal.status, 0) << rehearsal.out << rehearsal.err;
        EXPECT_TRUE(contains(rehearsal.out, "online backup and restore")) << rehearsal.out;
        EXPECT_TRUE(contains(rehearsal.out, "CX_CATALOG_PICTURES")) << rehearsal.out;
        EXPECT_TRUE(fs::is_empty(work));
    }
    EXPECT_EQ(scalar(*holder, "SELECT COUNT(*) FROM BO_VERSION"), "1");
}

// The snapshot of a database on a server is its online backup through the server's services,
// taken while the product's programs stay attached: a backup that restores to the database as it
// was before the update. Putting it back waits until they have gone.
TEST_F(UpdateDbServerTest, TheSnapshotOfAServersDatabaseIsAnOnlineBackupThroughItsServices) {
    const auto holder = site.open();
    const ScopedEnv state{"UPDATE_STATE_DIR", (site.tmp / "state").string()};
    const std::string location = server.location(site.database);
    const ProgramOutcome ran = site.run(site.arguments(location, {"--allow-attached"}));
    ASSERT_EQ(ran.status, 0) << ran.out << ran.err;
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(site.tmp / "state" / "snapshots")) {
        files.push_back(entry.path().filename().string());
    }
    ASSERT_EQ(files.size(), 2U) << "the backup and its description, nothing else";
    const fs::path backup =
        site.tmp / "state" / "snapshots" / (files[0].ends_with(".info") ? files[1] : files[0]);
    EXPECT_EQ(backup.extension(), ".fbk");
    EXPECT_TRUE(contains(ran.err, "the database was saved before the update: the snapshot " +
                                      backup.string() + " (version 4.1, "))
        << ran.err;
    EXPECT_EQ(scalar(*holder, "SELECT COUNT(*) FROM BO_VERSION"), "2");

    // The backup holds the database as it was before the update.
    const std::string restored = (site.tmp / "restored.fdb").string();
    const ProgramOutcome gbak = testsupport::runProgram(
        "/usr/bin/gbak", {"-c", "-user", "SYSDBA", "-password", "x", backup.string(), restored},
        site.tmp / "gbak");
    ASSERT_EQ(gbak.status, 0) << gbak.out << gbak.err;
    EXPECT_EQ(scalar(*platform::db::openConnection(
                         platform::db::firebirdConnectionString(restored, "SYSDBA", "x")),
                     "SELECT LIST(BDVERSION) FROM BO_VERSION"),
              "4.1");

    // Putting it back is refused while the product's programs stay attached, naming them.
    const ProgramOutcome restore =
        site.run({"--restore", "--connection", site.connection(location), "--db-password-file",
                  (site.tmp / "password").string()});
    EXPECT_EQ(restore.status, 5) << restore.err;
    EXPECT_TRUE(contains(restore.err, "others are attached to the database: SYSDBA (") &&
                contains(restore.err, "update_db_tests, process " + std::to_string(::getpid())))
        << restore.err;
    EXPECT_EQ(scalar(*holder, "SELECT COUNT(*) FROM BO_VERSION"), "2");
}

namespace {

// Where the test stops the server: at the update of a row of LOCKS that the test holds locked.
struct KillPoint {
    const char* name;
    int lockedRow;
    const char* marksBefore; // the rows of MARKS committed before that statement
};

} // namespace

// The server stopped (killed by its process id) while a script file runs, at three points:
// the run fails with the lost connection as the error that aborted it (status 1, naming the
// server), its run log file is saved, and what the statements before that point committed
// stays while the version row is not written. Its journal stays open; once the server is back,
// the next start (the pre-flight report) recovers it and says that the last run was interrupted.
TEST(UpdateDbServerStopped, TheLostConnectionAbortsTheUpdate) {
    const KillPoint points[] = {
        {"first statement that waits", 1, "1"},
        {"later in the same file", 2, "1,2"},
        {"in the second file", 3, "1,2,3,4"},
    };
    FirebirdServer own;
    const TempDir tmp;
    fs::copy(SAMPLE_PACKAGE_DIR, tmp / "package", fs::copy_options::recursive);
    testsupport::writeWaitingPackage(tmp / "package");
    writeFile(tmp / "password", own.password() + "\n");
    const ScopedEnv registry{"UPDATE_REGISTRY_DIR", (tmp / "registry").string()};
    const ScopedEnv state{"UPDATE_STATE_DIR", (tmp / "state").string()};
    for (const KillPoint& point : points) {
        SCOPED_TRACE(point.name);
        const std::string database =
            own.dataFolder() + "/row" + std::to_string(point.lockedRow) + ".fdb";
        const auto open = [&] {
            return platform::db::openConnection(own.connectionString(database));
        };
        {
            const auto c = platform::db::createFirebirdDatabase(own.connectionString(database));
            c->execute("CREATE TABLE BO_VERSION (ID INTEGER NOT NULL PRIMARY KEY, BDVERSION "
                       "VARCHAR(20), UPDATEUSER VARCHAR(60), UPDATEDATE TIMESTAMP, UPDATELOG "
                       "BLOB SUB_TYPE TEXT)");
            c->execute("INSERT INTO BO_VERSION (ID, BDVERSION) VALUES (1, '4.1')");
            testsupport::createWaitingTables(*c);
        }
        const auto locker = open();
        testsupport::lockRow(*locker, point.lockedRow);
        const auto watcher = open();

        const std::string logFile = (tmp / "run.log").string();
        const std::string connection =
            "Provider=LCPI.IBProvider.2;User Id=SYSDBA;Location=" + own.location(database);
        const std::vector<std::string> common = {"--package",          (tmp / "package").string(),
                                                 "--connection",       connection,
                                                 "--db-password-file", (tmp / "password").string()};
        // The test's own connections stay attached while the run waits.
        std::vector<std::string> args = common;
        args.insert(args.end(), {"--log", logFile, "--allow-attached"});
        testsupport::ProgramStreams streams;
        streams.timeLimit = std::chrono::minutes(3);
        testsupport::StartedProgram run(testsupport::builtProgram("update-db"), args,
                                        tmp / "streams", streams);
        ASSERT_TRUE(testsupport::waitForWaitingStatement(*watcher, point.lockedRow));
        own.kill();
        const ProgramOutcome outcome = run.wait();

        EXPECT_EQ(outcome.status, 1) << outcome.out << outcome.err;
        EXPECT_TRUE(
            contains(outcome.err, "lost the connection to the Firebird server " + own.server()))
            << outcome.err;
        EXPECT_TRUE(fs::exists(logFile));
        fs::remove(logFile);
        EXPECT_TRUE(contains(outcome.err, "stays open, and the next start")) << outcome.err;
        const std::string journal =
            update::safety::journalFileOf((tmp / "state").string() + "/",
                                          update::safety::databaseIdentity("FIREBIRD", connection));
        const auto records = update::safety::readJournal(journal);
        ASSERT_TRUE(records && update::safety::unfinished(*records)) << journal;
        EXPECT_TRUE(update::safety::interruptedRun(*records).connectionLost);

        own.restart();
        EXPECT_EQ(scalar(*open(), "SELECT LIST(N) FROM (SELECT N FROM MARKS ORDER BY N)"),
                  point.marksBefore);
        EXPECT_EQ(scalar(*open(), "SELECT LIST(BDVERSION) FROM BO_VERSION"), "4.1");

        std::vector<std::string> preflight = common;
        preflight.insert(preflight.end(), {"--preflight", "--json"});
        const ProgramOutcome next = testsupport::runProgram(testsupport::builtProgram("update-db"),
                                                            preflight, tmp / "streams", streams);
        EXPECT_EQ(next.status, 0) << next.out << next.err;
        EXPECT_TRUE(contains(next.err, "update-db: the last run on this database was interrupted: "
                                       "update-db started "))
            << next.err;
        EXPECT_TRUE(contains(next.err, "lost its connection to the database")) << next.err;
        const testsupport::ParsedJson report(next.out);
        EXPECT_EQ(report.text("findings.3.check"), "interrupted_run");
        EXPECT_EQ(report.text("findings.3.result"), "problem");
        EXPECT_EQ(report.scalar("findings.3.blocking"), "false");
        const auto after = update::safety::readJournal(journal);
        EXPECT_TRUE(after && !update::safety::unfinished(*after)) << "recovered and closed";
    }
}

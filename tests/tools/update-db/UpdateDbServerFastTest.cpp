// The fast update of a database on the tests' private Firebird server. Under its snapshot the
// database update runs with the database's forced writes off, switched through the server's
// services by SYSDBA or the database's owner and written to the journal first; at its end they
// are on again and the server's file is flushed from here, or the output says why it could not be
// and what that means. Stopped inside it, the program (SIGTERM) or the next start (SIGKILL) puts
// them back through the services. A user who may not switch them cannot have the snapshot either.
//
// The runs wait at a row of LOCKS that the test holds locked (ServerFaults.h), so that the test
// looks at the database while the scripts run.

#include "tests/support/ServerFaults.h"
#include "tests/tools/update-db/ServerSite.h"
#include "update/safety/RunJournal.h"
#include "update/safety/RunSafety.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
namespace event = update::safety::event;
using platform::db::Connection;
using testsupport::FirebirdServer;
using testsupport::ProgramOutcome;
using testsupport::ScopedEnv;
using testsupport::TempDir;
using testsupport::writeFile;
using updatedbtest::contains;
using updatedbtest::scalar;

constexpr const char* kForcedWrites = "SELECT MON$FORCED_WRITES FROM MON$DATABASE";
constexpr const char* kVersions = "SELECT LIST(BDVERSION) FROM (SELECT BDVERSION FROM BO_VERSION "
                                  "ORDER BY ID)";

class ServerFastUpdate : public ::testing::Test {
protected:
    ServerFastUpdate() {
        fs::copy(SAMPLE_PACKAGE_DIR, package, fs::copy_options::recursive);
        testsupport::writeWaitingPackage(package);
        // The accounts, and the owner's right to make databases, live in the server's security
        // database.
        const auto security = platform::db::openConnection(server.connectionString("security.db"));
        security->execute("CREATE OR ALTER USER KEEPER PASSWORD 'Keeper-1'");
        security->execute("CREATE OR ALTER USER CLERK PASSWORD 'Clerk-1'");
        security->execute("GRANT CREATE DATABASE TO USER KEEPER");
        for (const char* user : {"SYSDBA", "KEEPER", "CLERK"}) {
            writeFile(tmp / user, password(user) + "\n");
        }
    }
    ~ServerFastUpdate() override {
        for (const std::string& path : databases) {
            std::error_code ec;
            fs::remove(path, ec);
        }
    }

    std::string password(const std::string& user) const {
        return user == "SYSDBA" ? server.password() : user == "KEEPER" ? "Keeper-1" : "Clerk-1";
    }
    // The runs name the database by its location on the server, or by an alias of the server's
    // databases.conf.
    std::string connection(const std::string& path, const std::string& user) const {
        const auto alias = aliases.find(path);
        return "Provider=LCPI.IBProvider.2;Location=" +
               (alias == aliases.end() ? server.location(path)
                                       : server.server() + ":" + alias->second) +
               ";User Id=" + user;
    }
    // A product database of version 4.1 with the waiting tables, made by owner (SYSDBA or
    // KEEPER); the clerk may read and write its tables.
    std::string makeDatabase(const std::string& name, const std::string& owner) {
        const std::string path = server.dataFolder() + "/" +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                                 "-" + name + ".fdb";
        databases.push_back(path);
        const auto c = platform::db::createFirebirdDatabase(connection(path, owner) +
                                                            ";Password=" + password(owner));
        testsupport::createVersionTable(*c);
        testsupport::createWaitingTables(*c);
        for (const char* table : {"BO_VERSION", "MARKS", "LOCKS"}) {
            c->execute(std::string("GRANT ALL ON ") + table + " TO USER CLERK");
        }
        return path;
    }
    void nameByAlias(const std::string& path, const std::string& alias) {
        server.addAlias(alias, path);
        aliases[path] = alias;
    }
    std::unique_ptr<Connection> open(const std::string& path) const {
        return platform::db::openConnection(server.connectionString(path));
    }
    // The test's own connections stay attached while the runs go on.
    std::vector<std::string> arguments(const std::string& path, const std::string& user,
                                       const std::vector<std::string>& more = {}) const {
        std::vector<std::string> args = {
            "--package",          package.string(),      "--connection",    connection(path, user),
            "--db-password-file", (tmp / user).string(), "--allow-attached"};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }
    testsupport::ProgramStreams streams() const {
        testsupport::ProgramStreams s;
        s.timeLimit = std::chrono::minutes(3);
        return s;
    }
    fs::path folder(const std::string& name) const { return tmp / "calls" / name; }
    ProgramOutcome run(const std::string& program, const std::vector<std::string>& args,
                       const std::string& call) const {
        fs::create_directories(folder(call));
        return testsupport::runProgram(program, args, folder(call), streams());
    }
    ProgramOutcome updateDb(const std::vector<std::string>& args, const std::string& call) const {
        return run(testsupport::builtProgram("update-db"), args, call);
    }
    std::string journalFile(const std::string& path) const {
        return update::safety::journalFileOf(
            (tmp / "state/").string(),
            update::safety::databaseIdentity("FIREBIRD", connection(path, "SYSDBA")));
    }
    std::vector<update::safety::JournalRecord> journal(const std::string& path) const {
        const auto records = update::safety::readJournal(journalFile(path));
        return records ? *records : std::vector<update::safety::JournalRecord>{};
    }
    bool journalUnfinished(const std::string& path) const {
        const auto records = journal(path);
        return !records.empty() && update::safety::unfinished(records);
    }

    FirebirdServer& server = FirebirdServer::shared();
    TempDir tmp;
    ScopedEnv registry{"UPDATE_REGISTRY_DIR", (tmp / "registry").string()};
    ScopedEnv state{"UPDATE_STATE_DIR", (tmp / "state").string()};
    ScopedEnv noPassword{"UPDATE_DB_PASSWORD"};
    fs::path package = tmp / "package";
    std::vector<std::string> databases;
    std::map<std::string, std::string> aliases;
};

using Records = std::vector<update::safety::JournalRecord>;

Records::const_iterator firstOf(const Records& records, const char* name) {
    return std::find_if(records.begin(), records.end(),
                        [&](const auto& r) { return r.event == name; });
}

long countOf(const Records& records, const char* name) {
    return std::count_if(records.begin(), records.end(),
                         [&](const auto& r) { return r.event == name; });
}

} // namespace

// Seen from another connection while the scripts wait: under the snapshot (SYSDBA's run, the
// owner's, and a run that names the database by an alias of the server) forced writes are off;
// without one they stay on. Either way they are on at the end, the version is recorded and the
// journal is closed; the switch was journaled once, before the first script, and the server's file
// was flushed from here.
TEST_F(ServerFastUpdate, UnderASnapshotTheUpdateRunsWithoutForcedWritesSwitchedByTheServer) {
    struct Case {
        const char* name;
        std::string user;
        std::vector<std::string> more;
        bool off;
        bool alias = false;
    };
    for (const Case& c : {Case{"sysdba", "SYSDBA", {}, true}, Case{"owner", "KEEPER", {}, true},
                          Case{"alias", "SYSDBA", {}, true, true},
                          Case{"no-snapshot", "SYSDBA", {"--no-snapshot"}, false}}) {
        SCOPED_TRACE(c.name);
        const std::string database = makeDatabase(c.name, c.user);
        if (c.alias) {
            nameByAlias(database, "fast_" + std::to_string(::getpid()));
        }
        const auto locker = open(database);
        testsupport::lockRow(*locker, 1);
        const auto watcher = open(database);
        fs::create_directories(folder(c.name));
        testsupport::StartedProgram running(testsupport::builtProgram("update-db"),
                                            arguments(database, c.user, c.more), folder(c.name),
                                            streams());
        ASSERT_TRUE(testsupport::waitForWaitingStatement(*watcher, 1));
        EXPECT_EQ(scalar(*watcher, kForcedWrites), c.off ? "0" : "1");
        locker->rollback();
        const ProgramOutcome outcome = running.wait();

        ASSERT_EQ(outcome.status, 0) << outcome.out << outcome.err;
        EXPECT_EQ(scalar(*watcher, kForcedWrites), "1");
        EXPECT_EQ(scalar(*watcher, kVersions), "4.1,4.2");
        const Records records = journal(database);
        ASSERT_FALSE(records.empty());
        EXPECT_FALSE(update::safety::unfinished(records));
        const std::string text = update::safety::formatJournal(records);
        EXPECT_EQ(countOf(records, event::kForcedWritesOff), c.off ? 1 : 0) << text;
        EXPECT_EQ(contains(outcome.err, "was flushed to the disk from here"), c.off) << outcome.err;
        EXPECT_FALSE(contains(outcome.err, "could not be flushed")) << outcome.err;
        if (c.off) {
            const auto off = firstOf(records, event::kForcedWritesOff);
            EXPECT_EQ(off->field(1), update::safety::kForcedWritesForUpdate) << text;
            EXPECT_LT(off, firstOf(records, event::kItemStarted)) << text;
            EXPECT_GT(firstOf(records, event::kForcedWritesOn), off) << text;
            EXPECT_TRUE(contains(outcome.err, "the server's database file " + database))
                << outcome.err;
        }
    }
}

// Stopped while the scripts wait: a SIGTERM puts forced writes back on through the services
// before its previous handling ends the program; after a SIGKILL they stay off until the next
// start (here one that only reads the history) puts them back and says so. Then a later run
// completes the update (or finds nothing to do when the run went on after the signal).
TEST_F(ServerFastUpdate, StoppedInsideTheFastUpdateForcedWritesComeBackOn) {
    for (const int signal : {SIGKILL, SIGTERM}) {
        const std::string name = signal == SIGKILL ? "killed" : "terminated";
        SCOPED_TRACE(name);
        const std::string database = makeDatabase(name, "SYSDBA");
        const auto locker = open(database);
        testsupport::lockRow(*locker, 1);
        const auto watcher = open(database);
        fs::create_directories(folder(name));
        testsupport::StartedProgram running(testsupport::builtProgram("update-db"),
                                            arguments(database, "SYSDBA"), folder(name), streams());
        ASSERT_TRUE(testsupport::waitForWaitingStatement(*watcher, 1));
        ASSERT_EQ(scalar(*watcher, kForcedWrites), "0");
        ASSERT_EQ(::kill(running.pid(), signal), 0);

        if (signal == SIGKILL) {
            EXPECT_EQ(running.wait().signal, SIGKILL);
            EXPECT_TRUE(journalUnfinished(database));
            EXPECT_EQ(scalar(*watcher, kForcedWrites), "0") << "nobody put them back yet";
            const ProgramOutcome next =
                updateDb({"--history", "--connection", connection(database, "SYSDBA"),
                          "--db-password-file", (tmp / "SYSDBA").string()},
                         name + "-history");
            EXPECT_EQ(next.status, 0) << next.err;
            EXPECT_TRUE(contains(next.err, "the last run on this database was interrupted"))
                << next.err;
            EXPECT_TRUE(contains(next.err, "forced writes of the database are on again"))
                << next.err;
            EXPECT_FALSE(contains(next.err, "could not be flushed")) << next.err;
            EXPECT_EQ(scalar(*watcher, kVersions), "4.1");
        } else {
            // The signal's record is written once they are back on.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (countOf(journal(database), event::kSignal) == 0 &&
                   std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            ASSERT_EQ(countOf(journal(database), event::kSignal), 1);
            EXPECT_EQ(scalar(*watcher, kForcedWrites), "1");
            // Its previous handling ends the program, or lets the run go on once the row is
            // free; a version only for a run that completed.
            locker->rollback();
            const ProgramOutcome stopped = running.wait();
            EXPECT_EQ(scalar(*watcher, kVersions), stopped.status == 0 ? "4.1,4.2" : "4.1");
        }
        EXPECT_EQ(scalar(*watcher, kForcedWrites), "1");

        if (locker->inTransaction()) {
            locker->rollback();
        }
        const bool updated = scalar(*watcher, kVersions) == "4.1,4.2";
        const ProgramOutcome later = updateDb(arguments(database, "SYSDBA"), name + "-later");
        EXPECT_EQ(later.status, updated ? 4 : 0) << later.out << later.err;
        EXPECT_EQ(scalar(*watcher, kVersions), "4.1,4.2");
        EXPECT_EQ(scalar(*watcher, kForcedWrites), "1");
        EXPECT_FALSE(journalUnfinished(database));
    }
}

// Where the server's file cannot be flushed from here, the run says so and why, and claims no
// flush: a server that runs on another machine (here: this program in a namespace of its own
// with another host name), a file the server names that this program cannot see (the server's
// data folder hidden by an empty file system in a mount namespace of its own), and a file of that
// name that is another database. Forced writes are on again all the same.
TEST_F(ServerFastUpdate, WhereTheServersFileCannotBeFlushedFromHereTheRunSaysWhy) {
    const std::string other = makeDatabase("other", "SYSDBA");
    const std::string otherCopy = (tmp / "other.fdb").string();
    fs::copy_file(other, otherCopy);
    const std::string data = server.dataFolder();
    struct Case {
        const char* name;
        const char* namespaceOption;
        std::string setUp; // shell commands inside the namespace; the database's path is $DB
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"elsewhere", "-u", "hostname elsewhere", "runs on another machine"},
        {"hidden", "-m", "mount -t tmpfs tmpfs '" + data + "'", "cannot be opened by this program"},
        {"another", "-m", "mount -t tmpfs tmpfs '" + data + "' && cp '" + otherCopy + "' \"$DB\"",
         "is not the database that the Firebird server"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string database = makeDatabase(c.name, "SYSDBA");
        std::vector<std::string> args = {c.namespaceOption,
                                         "sh",
                                         "-c",
                                         "DB='" + database + "'; " + c.setUp + " && exec \"$@\"",
                                         "sh",
                                         testsupport::builtProgram("update-db")};
        for (const std::string& argument : arguments(database, "SYSDBA")) {
            args.push_back(argument);
        }
        const ProgramOutcome outcome = run("/usr/bin/unshare", args, c.name);
        if (contains(outcome.err, "unshare failed") || contains(outcome.err, "mount:") ||
            contains(outcome.err, "hostname:")) {
            GTEST_SKIP() << "no namespace here: " << outcome.err;
        }
        ASSERT_EQ(outcome.status, 0) << outcome.out << outcome.err;
        EXPECT_TRUE(contains(outcome.err, "could not be flushed to the disk from here"))
            << outcome.err;
        EXPECT_TRUE(contains(outcome.err, c.reason)) << outcome.err;
        EXPECT_TRUE(contains(outcome.err, "`sync` on that machine")) << outcome.err;
        EXPECT_TRUE(contains(outcome.err, "holds the database as it was before the update"))
            << outcome.err;
        EXPECT_FALSE(contains(outcome.err, "was flushed to the disk from here")) << outcome.err;
        const auto watcher = open(database);
        EXPECT_EQ(scalar(*watcher, kForcedWrites), "1");
        EXPECT_EQ(scalar(*watcher, kVersions), "4.1,4.2");
        const Records records = journal(database);
        EXPECT_EQ(countOf(records, event::kForcedWritesOff), 1)
            << update::safety::formatJournal(records);
        EXPECT_GT(firstOf(records, event::kForcedWritesOn),
                  firstOf(records, event::kForcedWritesOff));
    }
}

// An account that is neither SYSDBA nor the owner may not switch forced writes, and the server's
// services refuse it the online backup for the snapshot as well: the run is refused (5) with the
// server's reason and changes nothing. Without a snapshot it runs with forced writes on, as every
// update without one does, and no switch is journaled.
TEST_F(ServerFastUpdate, AUserWhoMayNotSwitchThemCannotHaveTheSnapshotEither) {
    const std::string database = makeDatabase("clerk", "SYSDBA");
    const ProgramOutcome refused = updateDb(arguments(database, "CLERK"), "refused");
    EXPECT_EQ(refused.status, 5) << refused.out << refused.err;
    EXPECT_TRUE(contains(refused.err, "SYSDBA or owner")) << refused.err;
    const auto watcher = open(database);
    EXPECT_EQ(scalar(*watcher, "SELECT COUNT(*) FROM MARKS"), "0");
    EXPECT_EQ(scalar(*watcher, kVersions), "4.1");

    const auto locker = open(database);
    testsupport::lockRow(*locker, 1);
    fs::create_directories(folder("no-snapshot"));
    testsupport::StartedProgram running(testsupport::builtProgram("update-db"),
                                        arguments(database, "CLERK", {"--no-snapshot"}),
                                        folder("no-snapshot"), streams());
    ASSERT_TRUE(testsupport::waitForWaitingStatement(*watcher, 1));
    EXPECT_EQ(scalar(*watcher, kForcedWrites), "1");
    locker->rollback();
    const ProgramOutcome outcome = running.wait();
    EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
    EXPECT_EQ(scalar(*watcher, kVersions), "4.1,4.2");
    EXPECT_EQ(countOf(journal(database), event::kForcedWritesOff), 0)
        << update::safety::formatJournal(journal(database));
}

// The built update program run headless on a sample site whose database a Firebird server
// holds (the tests' private server), as a production site runs it: the database page with a
// server, the login, the plan, the dry run, the whole update with the child programs, the
// rehearsal, the servers that refuse, and the server stopped in the middle of a script file.
// The product's saved connection is the same afterwards in every case.

#include "platform/db/ConnectionString.h"
#include "tests/support/FirebirdServer.h"
#include "tests/support/IsqlSession.h"
#include "tests/support/ParsedJson.h"
#include "tests/support/RunProgram.h"
#include "tests/support/ServerFaults.h"
#include "tests/support/TempDir.h"
#include "tests/support/TextMatch.h"
#include "tools/sample-site/SampleRegistry.h"
#include "tools/sample-site/SampleSite.h"
#include "tools/sample-site/SampleStandIns.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using testsupport::contains;
using testsupport::FirebirdServer;
using testsupport::privateFolder;
using testsupport::ProgramOutcome;
using testsupport::readFile;
using testsupport::ScopedEnv;

std::string today() {
    char date[16];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(date, sizeof date, "%Y-%m-%d", &local);
    return date;
}

class HeadlessServer : public testing::Test {
protected:
    HeadlessServer()
        : runtimeEnv("XDG_RUNTIME_DIR", privateFolder(temp / "run")),
          registryEnv("UPDATE_REGISTRY_DIR", (temp / "site/registry").string()),
          tempEnv("TEMP", (temp / "tmp").string()), passwordEnv("UPDATE_PASSWORD", "admin"),
          dbPasswordEnv("UPDATE_DB_PASSWORD", server.password()),
          site(tools::samplesite::siteFolders((temp / "site").string())),
          package((temp / "package").string()) {
        fs::create_directories(temp / "tmp");
        site.database = server.dataFolder() + "/" +
                        testing::UnitTest::GetInstance()->current_test_info()->name() + ".fdb";
        site.connection = server.connectionString(site.database);
        tools::samplesite::SampleOptions options;
        options.sqlPassword = server.password();
        tools::samplesite::createSampleDatabase(server.location(site.database), options);
        tools::samplesite::writeSampleRegistry(site);
        tools::samplesite::installStandIns(site, testsupport::builtProgram("update-sample-child"));
        fs::copy(SAMPLE_PACKAGE_DIR, package, fs::copy_options::recursive);
        registryBefore = registry();
    }
    ~HeadlessServer() override {
        std::error_code ec;
        fs::remove(site.database, ec);
    }

    std::string registry() const { return readFile(site.registry + "HKLM.reg"); }

    std::vector<std::string> arguments(const std::vector<std::string>& more) const {
        std::vector<std::string> args = {"--headless",    "--db-type",  "FIREBIRD",    "--server",
                                         server.server(), "--database", site.database, "--db-user",
                                         "SYSDBA",        "--user",     "ADMIN",       "--package",
                                         package};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }

    ProgramOutcome update(const std::vector<std::string>& more) {
        testsupport::ProgramStreams streams;
        streams.timeLimit = std::chrono::minutes(3);
        return testsupport::runProgram(testsupport::builtProgram("update"), arguments(more),
                                       temp / ("call" + std::to_string(++calls)), streams);
    }

    std::string scalar(const std::string& sql) {
        auto connection = platform::db::openConnection(site.connection);
        auto rows = connection->query(sql);
        return rows->eof() ? "<no row>" : rows->text(0);
    }
    std::string version() { return scalar("SELECT MAX(BDVERSION) FROM BO_VERSION"); }

    FirebirdServer& server = FirebirdServer::shared();
    testsupport::TempDir temp;
    ScopedEnv runtimeEnv;
    ScopedEnv registryEnv;
    ScopedEnv tempEnv;
    ScopedEnv passwordEnv;
    ScopedEnv dbPasswordEnv;
    tools::samplesite::SiteFolders site;
    std::string package;
    std::string registryBefore;
    int calls = 0;
};

} // namespace

// The plan and the dry run change nothing; the run updates the database through the server,
// and the child programs (the reference-group import, the settings update) reach it through the
// connection the login saved for the length of the run.
TEST_F(HeadlessServer, PlanDryRunAndTheWholeUpdateThroughTheServer) {
    const ProgramOutcome plan = update({"--plan"});
    EXPECT_EQ(plan.status, 0) << plan.out << plan.err;
    EXPECT_TRUE(contains(plan.out, "Обновление базы данных")) << plan.out;
    const ProgramOutcome dryRun = update({"--dry-run"});
    EXPECT_EQ(dryRun.status, 0) << dryRun.out << dryRun.err;
    EXPECT_EQ(version(), "4.1");

    const ProgramOutcome outcome = update({"--yes"});
    EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
    EXPECT_EQ(version(), "4.2");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM CX_CATALOG WHERE CODE STARTING WITH 'REF-'"), "2");
    EXPECT_TRUE(fs::exists(site.plexar + "Doc/PxFullImportSettings.log"));
    EXPECT_EQ(registry(), registryBefore);
}

// A rehearsal of the server's database: its copy comes through the server's services.
TEST_F(HeadlessServer, ARehearsalCopiesTheDatabaseThroughTheServersServices) {
    const fs::path work = temp / "work";
    fs::create_directories(work);
    const ProgramOutcome outcome = update({"--rehearse", "--work-dir", work.string()});
    EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
    EXPECT_TRUE(contains(outcome.out, "online backup and restore")) << outcome.out;
    EXPECT_TRUE(contains(outcome.out, "What the update changed in the copy")) << outcome.out;
    EXPECT_TRUE(fs::is_empty(work));
    EXPECT_EQ(version(), "4.1");
    EXPECT_EQ(registry(), registryBefore);
}

// The database page's connection fails: the server refuses the account's password, or nobody
// listens on the port. Status 3, the server named, nothing changed.
TEST_F(HeadlessServer, ARefusedServerChangesNothing) {
    {
        const ScopedEnv wrong("UPDATE_DB_PASSWORD", "not-the-password");
        const ProgramOutcome outcome = update({"--yes"});
        EXPECT_EQ(outcome.status, 3) << outcome.err;
        EXPECT_TRUE(contains(outcome.err, "Ошибка соединения с базой данных: the Firebird server " +
                                              server.server()))
            << outcome.err;
    }
    std::vector<std::string> args = arguments({"--yes"});
    const std::string closed = "127.0.0.1/" + std::to_string(testsupport::closedPort());
    *std::find(args.begin(), args.end(), server.server()) = closed;
    testsupport::ProgramStreams streams;
    streams.timeLimit = std::chrono::minutes(3);
    const ProgramOutcome outcome = testsupport::runProgram(testsupport::builtProgram("update"),
                                                           args, temp / "closed", streams);
    EXPECT_EQ(outcome.status, 3) << outcome.err;
    EXPECT_TRUE(contains(outcome.err, "the Firebird server " + closed)) << outcome.err;
    EXPECT_EQ(version(), "4.1");
    EXPECT_EQ(registry(), registryBefore);
}

// The pre-flight report of the headless update: alone it lets the run go (status 0, its JSON
// naming the package's files); with isql-fb attached to the database it refuses (status 5), and
// so does a run, which changes neither the database nor the registry; --allow-attached lets the
// run through.
TEST_F(HeadlessServer, ThePreflightReportAndOtherProgramsAttached) {
    const ProgramOutcome alone = update({"--preflight", "--json"});
    ASSERT_EQ(alone.status, 0) << alone.out << alone.err;
    const testsupport::ParsedJson report(alone.out);
    EXPECT_EQ(report.text("program"), "update");
    EXPECT_EQ(report.text("mode"), "preflight");
    EXPECT_EQ(report.text("findings.2.check"), "lock");
    EXPECT_EQ(report.text("findings.2.result"), "ok");
    EXPECT_EQ(report.size("attachments"), 0U);
    EXPECT_TRUE(
        contains(alone.err, "Verdict: go: nothing found refuses the update (exit status 0)"))
        << alone.err;

    const testsupport::IsqlSession isql(server.location(site.database), server.password(),
                                        site.connection);
    const ProgramOutcome preflight = update({"--preflight"});
    EXPECT_EQ(preflight.status, 5) << preflight.out << preflight.err;
    EXPECT_TRUE(contains(preflight.out, "BLOCKING    attachments: 1 other attachment"))
        << preflight.out;
    EXPECT_TRUE(contains(preflight.out, "SYSDBA from 127.0.0.1/")) << preflight.out;
    EXPECT_TRUE(contains(preflight.out,
                         ", /usr/bin/isql-fb (process " + std::to_string(isql.pid()) + "), since "))
        << preflight.out;

    const ProgramOutcome refused = update({"--yes", "--json"});
    EXPECT_EQ(refused.status, 5) << refused.err;
    EXPECT_TRUE(contains(refused.err, "update: the pre-flight report refuses the run: attachments"))
        << refused.err;
    const testsupport::ParsedJson run(refused.out);
    EXPECT_EQ(run.text("outcome"), "refused for safety");
    EXPECT_EQ(run.text("preflight.attachments.0.remote_process"), "/usr/bin/isql-fb");
    EXPECT_EQ(version(), "4.1");
    EXPECT_EQ(registry(), registryBefore);

    const ProgramOutcome allowed = update({"--yes", "--allow-attached"});
    EXPECT_EQ(allowed.status, 0) << allowed.out << allowed.err;
    EXPECT_EQ(version(), "4.2");
    EXPECT_EQ(registry(), registryBefore);
}

// A rehearsal of the server's database with isql-fb attached: the attachment of the original is
// listed and the rehearsal runs on its copy, returning the status of that run.
TEST_F(HeadlessServer, ARehearsalListsTheOriginalsAttachmentsAndRunsOnItsCopy) {
    const testsupport::IsqlSession isql(server.location(site.database), server.password(),
                                        site.connection);
    const fs::path work = temp / "work";
    fs::create_directories(work);
    const ProgramOutcome outcome = update({"--rehearse", "--work-dir", work.string()});
    EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
    EXPECT_TRUE(contains(outcome.err, "1 other attachment of the original; the rehearsal runs on "
                                      "a copy that nobody else holds"))
        << outcome.err;
    EXPECT_TRUE(contains(outcome.err, "/usr/bin/isql-fb (process " + std::to_string(isql.pid())))
        << outcome.err;
    EXPECT_EQ(version(), "4.1");
}

// A server that accepts the connection and never answers: the database page's connection gives
// up within its timeout with a message naming the server (status 3), and nothing is changed.
TEST_F(HeadlessServer, AServerThatNeverAnswersIsToldWithinTheTimeout) {
    const testsupport::SilentServer silent;
    const std::string silentServer = "127.0.0.1/" + std::to_string(silent.port());
    std::vector<std::string> args = arguments({"--yes"});
    *std::find(args.begin(), args.end(), server.server()) = silentServer;
    testsupport::ProgramStreams streams;
    streams.timeLimit = std::chrono::minutes(3);
    const auto started = std::chrono::steady_clock::now();
    const ProgramOutcome outcome = testsupport::runProgram(testsupport::builtProgram("update"),
                                                           args, temp / "silent", streams);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(90));
    EXPECT_EQ(outcome.status, 3) << outcome.err;
    EXPECT_TRUE(contains(outcome.err, "the Firebird server " + silentServer +
                                          " did not answer within 15 seconds"))
        << outcome.err;
    EXPECT_EQ(version(), "4.1");
    EXPECT_EQ(registry(), registryBefore);
}

// The server killed while the update waits at a statement of its first script file: the run
// ends with the lost connection (status 1, the server named), writes its run log file and puts
// the saved connection back. Its journal stays open: once the server is back, the pre-flight
// report recovers it and says that the last run was interrupted.
TEST(HeadlessServerStopped, TheLostConnectionAbortsTheRunAndTheRegistryComesBack) {
    FirebirdServer own;
    const testsupport::TempDir temp;
    const ScopedEnv runtimeEnv("XDG_RUNTIME_DIR", privateFolder(temp / "run"));
    const ScopedEnv registryEnv("UPDATE_REGISTRY_DIR", (temp / "site/registry").string());
    const ScopedEnv tempEnv("TEMP", (temp / "tmp").string());
    const ScopedEnv passwordEnv("UPDATE_PASSWORD", "admin");
    const ScopedEnv dbPasswordEnv("UPDATE_DB_PASSWORD", own.password());
    const ScopedEnv stateEnv("UPDATE_STATE_DIR", (temp / "state").string());
    fs::create_directories(temp / "tmp");
    tools::samplesite::SiteFolders site = tools::samplesite::siteFolders((temp / "site").string());
    site.database = own.dataFolder() + "/catalex.fdb";
    site.connection = own.connectionString(site.database);
    tools::samplesite::SampleOptions options;
    options.sqlPassword = own.password();
    tools::samplesite::createSampleDatabase(own.location(site.database), options);
    tools::samplesite::writeSampleRegistry(site);
    tools::samplesite::installStandIns(site, testsupport::builtProgram("update-sample-child"));
    const std::string registryBefore = readFile(site.registry + "HKLM.reg");
    const fs::path package = temp / "package";
    fs::copy(SAMPLE_PACKAGE_DIR, package, fs::copy_options::recursive);
    testsupport::writeWaitingPackage(package);
    testsupport::createWaitingTables(*platform::db::openConnection(site.connection));
    const auto locker = platform::db::openConnection(site.connection);
    testsupport::lockRow(*locker, 2);
    const auto watcher = platform::db::openConnection(site.connection);

    testsupport::ProgramStreams streams;
    streams.timeLimit = std::chrono::minutes(3);
    const std::vector<std::string> common = {
        "--headless", "--db-type",   "FIREBIRD",      "--server", own.server(),
        "--database", site.database, "--db-user",     "SYSDBA",   "--user",
        "ADMIN",      "--package",   package.string()};
    // The test's own connections stay attached while the run waits.
    std::vector<std::string> args = common;
    args.insert(args.end(), {"--only", "db", "--yes", "--allow-attached"});
    testsupport::StartedProgram run(testsupport::builtProgram("update"), args, temp / "call",
                                    streams);
    ASSERT_TRUE(testsupport::waitForWaitingStatement(*watcher, 2));
    // While the run stands there, the saved connection is the run's.
    EXPECT_NE(readFile(site.registry + "HKLM.reg"), registryBefore);
    own.kill();
    const ProgramOutcome outcome = run.wait();

    EXPECT_EQ(outcome.status, 1) << outcome.out << outcome.err;
    EXPECT_TRUE(contains(outcome.err, "lost the connection to the Firebird server " + own.server()))
        << outcome.err;
    EXPECT_TRUE(fs::exists(site.catalex + "update_" + today() + ".log")) << outcome.err;
    EXPECT_EQ(readFile(site.registry + "HKLM.reg"), registryBefore);
    EXPECT_TRUE(contains(outcome.err, "stays open, and the next start")) << outcome.err;

    own.restart();
    std::vector<std::string> preflight = common;
    preflight.push_back("--preflight");
    const ProgramOutcome next = testsupport::runProgram(testsupport::builtProgram("update"),
                                                        preflight, temp / "next", streams);
    EXPECT_EQ(next.status, 0) << next.out << next.err;
    EXPECT_TRUE(contains(next.err, "update: the last run on this database was interrupted: update "
                                   "started "))
        << next.err;
    EXPECT_TRUE(contains(next.err, "lost its connection to the database")) << next.err;
    EXPECT_TRUE(contains(next.out, "problem     interrupted_run: the last run")) << next.out;
    const ProgramOutcome again = testsupport::runProgram(testsupport::builtProgram("update"),
                                                         preflight, temp / "again", streams);
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_FALSE(contains(again.err, "was interrupted")) << "recovered once: " << again.err;
    EXPECT_EQ(readFile(site.registry + "HKLM.reg"), registryBefore);
}

// The built update program run headless on a sample site whose database a Firebird server
// holds (the tests' private server), as a production site runs it: the database page with a
// server, the login, the plan, the dry run, the whole update with the child programs, the
// rehearsal, the servers that refuse, and the server stopped in the middle of a script file.
// The product's saved connection is the same afterwards in every case.

#include "platform/db/ConnectionString.h"
#include "tests/support/FirebirdServer.h"
#include "tests/support/RunProgram.h"
#include "tests/support/ServerFaults.h"
#include "tests/support/TempDir.h"
#include "tools/sample-site/SampleRegistry.h"
#include "tools/sample-site/SampleSite.h"
#include "tools/sample-site/SampleStandIns.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using testsupport::FirebirdServer;
using testsupport::ProgramOutcome;
using testsupport::readFile;
using testsupport::ScopedEnv;

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::string privateFolder(const fs::path& folder) {
    fs::create_directories(folder);
    ::chmod(folder.c_str(), 0700);
    return folder.string();
}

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

// The server killed while the update waits at a statement of its first script file: the run
// ends with the lost connection (status 1, the server named), writes its run log file and puts
// the saved connection back.
TEST(HeadlessServerStopped, TheLostConnectionAbortsTheRunAndTheRegistryComesBack) {
    FirebirdServer own;
    const testsupport::TempDir temp;
    const ScopedEnv runtimeEnv("XDG_RUNTIME_DIR", privateFolder(temp / "run"));
    const ScopedEnv registryEnv("UPDATE_REGISTRY_DIR", (temp / "site/registry").string());
    const ScopedEnv tempEnv("TEMP", (temp / "tmp").string());
    const ScopedEnv passwordEnv("UPDATE_PASSWORD", "admin");
    const ScopedEnv dbPasswordEnv("UPDATE_DB_PASSWORD", own.password());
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
    testsupport::StartedProgram run(testsupport::builtProgram("update"),
                                    {"--headless", "--db-type", "FIREBIRD", "--server",
                                     own.server(), "--database", site.database, "--db-user",
                                     "SYSDBA", "--user", "ADMIN", "--package", package.string(),
                                     "--only", "db", "--yes"},
                                    temp / "call", streams);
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
}

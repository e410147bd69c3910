// The pre-flight report of update-db on the sample database through the tests' private Firebird
// server: what --preflight finds and the exit status it gives, read back from its JSON; a real
// run refused by the same findings; a rehearsal that lists the original's attachments and runs
// all the same.

#include "platform/registry/Registry.h"
#include "tests/support/IsqlSession.h"
#include "tests/support/ParsedJson.h"
#include "tests/support/ServerFaults.h"
#include "tests/tools/update-db/ServerSite.h"
#include "update/run/SavedConnection.h"

#include <functional>
#include <memory>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using testsupport::FirebirdServer;
using testsupport::ParsedJson;
using testsupport::ProgramOutcome;
using testsupport::readFile;
using testsupport::writeFile;
using updatedbtest::contains;
using updatedbtest::ServerSite;

// The finding of a check in a report ("findings.N"), or the empty text when it has none.
std::string findingPath(const ParsedJson& report, const std::string& check,
                        const std::string& subjectPart = "") {
    for (std::size_t i = 0; i < report.size("findings"); ++i) {
        const std::string path = "findings." + std::to_string(i);
        if (report.text(path + ".check") == check &&
            (subjectPart.empty() || contains(report.text(path + ".subject"), subjectPart))) {
            return path;
        }
    }
    return {};
}

// An update-db run that holds the update lock while it waits at a statement of its first script
// file (a row the test keeps locked, the test's connection attached as it is allowed to be); it
// runs to its end when the row is let go.
class RunningUpdate {
public:
    explicit RunningUpdate(ServerSite& site) : site_(site) {
        testsupport::writeWaitingPackage(site.package);
        testsupport::createWaitingTables(*site.open());
        locker_ = site.open();
        testsupport::lockRow(*locker_, 1);
        testsupport::ProgramStreams streams;
        streams.timeLimit = std::chrono::minutes(3);
        fs::create_directories(site.tmp / "running");
        program_ = std::make_unique<testsupport::StartedProgram>(
            testsupport::builtProgram("update-db"), site.onServer({"--allow-attached"}),
            site.tmp / "running", streams);
        const auto watcher = site.open();
        if (!testsupport::waitForWaitingStatement(*watcher, 1)) {
            throw std::runtime_error("the update did not reach its waiting statement");
        }
    }
    ~RunningUpdate() {
        locker_->rollback();
        program_->wait();
    }
    RunningUpdate(const RunningUpdate&) = delete;
    RunningUpdate& operator=(const RunningUpdate&) = delete;

private:
    ServerSite& site_;
    std::unique_ptr<platform::db::Connection> locker_;
    std::unique_ptr<testsupport::StartedProgram> program_;
};

// Adds to the package an item for Firebird whose MOVE_BLOB group fills T_DOC.BODY from the data
// files of the keys in BODY_GUID, which the database holds already: "k1" (whose file the package
// brings) and "k2" (whose file it does not).
void addDocumentsWithAMissingFile(ServerSite& site) {
    const auto connection = site.open();
    connection->execute("CREATE TABLE T_DOC (ID INTEGER, BODY BLOB SUB_TYPE 0, BODY_GUID "
                        "VARCHAR(38))");
    connection->execute("INSERT INTO T_DOC VALUES (1, NULL, 'k1')");
    connection->execute("INSERT INTO T_DOC VALUES (2, NULL, 'k2')");
    writeFile(site.package / "Scripts" / "03_documents.xml",
              "<SCRIPTS><DOCS MOVE_BLOB=\"1\" TABLE_NAME=\"T_DOC\" BLOB_FIELD_1=\"BODY\" "
              "GUID_FIELD_1=\"BODY_GUID\"><E>UPDATE T_DOC SET ID = ID</E></DOCS></SCRIPTS>");
    writeFile(site.package / "Data" / "k1.lob", "document 1");
    std::string config = readFile(site.package / "updcfg.xml");
    const std::string before = "<ITEM SUBD=\"MSSQL,ORACLE\"";
    config.insert(config.find(before), "<ITEM SUBD=\"FIREBIRD\" TIME_PERCENT=\"0\" SOURCE=\"0\" "
                                       "FILENAME=\"Scripts\\03_documents.xml\"/>\n    ");
    writeFile(site.package / "updcfg.xml", config);
}

using Arrangement = std::function<std::shared_ptr<void>(ServerSite&)>;

std::shared_ptr<void> nothing(ServerSite&) {
    return nullptr;
}

std::shared_ptr<void> isqlAttached(ServerSite& site) {
    return std::make_shared<testsupport::IsqlSession>(site.server_.location(site.database),
                                                      site.server_.password(),
                                                      site.server_.connectionString(site.database));
}

} // namespace

// Each case arranges the site (leaving a process running while the report is made where it
// needs one), runs --preflight --json and reads the report back: the exit status, the finding
// that decides it, blocking or not, and a part of its detail. Nothing the report looks at is
// changed: the database keeps its one version row.
TEST(UpdateDbPreflight, FindingsAndTheExitStatusTheyGive) {
    FirebirdServer& server = FirebirdServer::shared();
    const struct {
        const char* name;
        Arrangement arrange;
        std::vector<std::string> options;
        int status;
        const char* check;   // the finding looked at
        const char* subject; // a part of its subject, or ""
        const char* result;
        bool blocking;
        const char* detail; // a part of its detail
    } cases[] = {
        {"go", nothing, {}, 0, "attachments", "", "ok", false, "no other attachments"},
        {"nothing to run",
         [](ServerSite& site) -> std::shared_ptr<void> {
             site.open()->execute("INSERT INTO BO_VERSION (ID, BDVERSION) VALUES (2, '4.2')");
             return nullptr;
         },
         {},
         4,
         "version",
         "",
         "problem",
         false,
         "(обновление версии 4.2 уже установлено)"},
        {"lock held by a running update",
         [](ServerSite& site) -> std::shared_ptr<void> {
             return std::make_shared<RunningUpdate>(site);
         },
         {},
         5,
         "lock",
         "",
         "problem",
         true,
         "another update of this database is running (held by "},
        // The test's own connection that keeps the row locked is another attachment; those of
        // the running update are the lock holder's.
        {"the running update is the lock's holder, not another user",
         [](ServerSite& site) -> std::shared_ptr<void> {
             return std::make_shared<RunningUpdate>(site);
         },
         {},
         5,
         "attachments",
         "",
         "problem",
         true,
         "1 other attachment: the update changes the database"},
        {"isql-fb attached",
         isqlAttached,
         {},
         5,
         "attachments",
         "",
         "problem",
         true,
         "1 other attachment: the update changes the database"},
        {"isql-fb attached, --allow-attached",
         isqlAttached,
         {"--allow-attached"},
         0,
         "attachments",
         "",
         "problem",
         false,
         "1 other attachment, allowed by --allow-attached"},
        {"missing script file",
         [](ServerSite& site) -> std::shared_ptr<void> {
             fs::remove(site.package / "Scripts" / "01_schema.xml");
             return nullptr;
         },
         {},
         5,
         "script_file",
         "01_schema.xml",
         "problem",
         true,
         "missing"},
        {"script file that does not parse",
         [](ServerSite& site) -> std::shared_ptr<void> {
             writeFile(site.package / "Scripts" / "02_pictures.xml", "<SCRIPTS><G>");
             return nullptr;
         },
         {},
         5,
         "script_file",
         "02_pictures.xml",
         "problem",
         true,
         "cannot be parsed"},
        {"library that is no library",
         [](ServerSite& site) -> std::shared_ptr<void> {
             writeFile(site.package / "Lib" / "libsampleconv.so", "not a library");
             return nullptr;
         },
         {},
         5,
         "library",
         "libsampleconv.so",
         "problem",
         true,
         "it cannot be loaded: "},
        {"library without DoIt",
         [](ServerSite& site) -> std::shared_ptr<void> {
             fs::copy_file(std::string(TEST_LIBRARY_DIR) + "/libtestconv_no_doit.so",
                           site.package / "Lib" / "libsampleconv.so",
                           fs::copy_options::overwrite_existing);
             return nullptr;
         },
         {},
         5,
         "library",
         "libsampleconv.so",
         "problem",
         true,
         "it exports no function DoIt"},
        {"no Data folder for the keys the run writes",
         [](ServerSite& site) -> std::shared_ptr<void> {
             fs::remove_all(site.package / "Data");
             return nullptr;
         },
         {},
         5,
         "data_files",
         "CX_PICTURE.IMAGE",
         "problem",
         true,
         "Data/ is missing"},
        {"missing data file of a key the database holds",
         [](ServerSite& site) -> std::shared_ptr<void> {
             addDocumentsWithAMissingFile(site);
             return nullptr;
         },
         {},
         5,
         "data_files",
         "T_DOC.BODY",
         "problem",
         true,
         "1 of 2 data files missing or unreadable: "},
        // Readable by others while it holds the saved connection: a warning that lets the run go.
        {"registry store others can read",
         [](ServerSite&) -> std::shared_ptr<void> {
             using namespace platform::registry;
             EXPECT_EQ(WriteRegBinary(Root::LocalMachine, update::run::kBdConnectionKey,
                                      update::run::kConnectionStringValue, "\x01 enciphered"),
                       kSuccess);
             EXPECT_EQ(::chmod(storeFile(Root::LocalMachine).c_str(), 0644), 0);
             return nullptr;
         },
         {},
         0,
         "registry_store",
         "HKLM.reg",
         "problem",
         false,
         "(mode 0644); make it private with: chmod 600 "},
    };
    int number = 0;
    for (const auto& x : cases) {
        SCOPED_TRACE(x.name);
        ServerSite site(server, std::to_string(++number));
        const std::shared_ptr<void> running = x.arrange(site);
        std::vector<std::string> options = {"--preflight", "--json"};
        options.insert(options.end(), x.options.begin(), x.options.end());
        const ProgramOutcome outcome = site.run(site.onServer(options));
        ASSERT_EQ(outcome.status, x.status) << outcome.out << outcome.err;
        const ParsedJson report(outcome.out);
        EXPECT_EQ(report.text("mode"), "preflight");
        EXPECT_EQ(report.scalar("status"), std::to_string(x.status));
        const std::string finding = findingPath(report, x.check, x.subject);
        ASSERT_FALSE(finding.empty()) << outcome.out;
        EXPECT_EQ(report.text(finding + ".result"), x.result) << outcome.out;
        EXPECT_EQ(report.scalar(finding + ".blocking"), x.blocking ? "true" : "false");
        EXPECT_TRUE(contains(report.text(finding + ".detail"), x.detail))
            << report.text(finding + ".detail");
        EXPECT_TRUE(contains(outcome.err, "Pre-flight report: FIREBIRD ")) << outcome.err;
        EXPECT_TRUE(contains(outcome.err, "(exit status " + std::to_string(x.status) + ")"));
        // Neither this program's attachments nor those of a running update are others'.
        for (std::size_t i = 0; i < report.size("attachments"); ++i) {
            EXPECT_FALSE(contains(
                report.text("attachments." + std::to_string(i) + ".remote_process"), "update-db"))
                << outcome.out;
        }
        // A running update goes on once its row is let go; nothing else changes the database.
        if (!contains(x.name, "running update")) {
            EXPECT_EQ(site.scalar("SELECT COUNT(*) FROM BO_VERSION WHERE BDVERSION = '4.2'"),
                      std::string(x.name) == "nothing to run" ? "1" : "0");
        }
    }
}

// The JSON of a report that lets the run go: every member in its order, each finding with its
// members, and the attachments listed with the program an isql-fb session names.
TEST(UpdateDbPreflight, TheJsonReportNamesEveryMemberAndTheAttachedProgram) {
    FirebirdServer& server = FirebirdServer::shared();
    ServerSite site(server);
    const testsupport::IsqlSession isql(server.location(site.database), server.password(),
                                        server.connectionString(site.database));
    const ProgramOutcome outcome =
        site.run(site.onServer({"--preflight", "--json", "--allow-attached"}));
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    const ParsedJson report(outcome.out);
    EXPECT_EQ(report.keys(""),
              (std::vector<std::string>{"program", "mode", "status", "outcome", "database_type",
                                        "connection", "database_version", "version_after_update",
                                        "findings", "attachments"}));
    EXPECT_EQ(report.text("outcome"), "succeeded");
    EXPECT_EQ(report.text("database_version"), "4.1");
    EXPECT_EQ(report.text("version_after_update"), "4.2");
    EXPECT_TRUE(contains(report.text("connection"), "Password=***"));
    EXPECT_EQ(report.keys("findings.0"),
              (std::vector<std::string>{"check", "subject", "result", "blocking", "detail"}));
    std::vector<std::string> checks;
    for (std::size_t i = 0; i < report.size("findings"); ++i) {
        checks.push_back(report.text("findings." + std::to_string(i) + ".check"));
    }
    EXPECT_EQ(checks,
              (std::vector<std::string>{"database", "version", "lock", "interrupted_run",
                                        "attachments", "snapshot_room", "script_file",
                                        "script_file", "data_files", "library", "registry_store"}));
    ASSERT_EQ(report.size("attachments"), 1U) << outcome.out;
    EXPECT_EQ(report.text("attachments.0.user"), "SYSDBA");
    EXPECT_EQ(report.text("attachments.0.remote_process"), "/usr/bin/isql-fb");
    EXPECT_EQ(report.text("attachments.0.remote_pid"), std::to_string(isql.pid()));
    EXPECT_EQ(report.text("attachments.0.remote_address").rfind("127.0.0.1/", 0), 0U)
        << "the address and port the client came from";
    EXPECT_EQ(report.text("attachments.0.since").size(), 19U);
    EXPECT_TRUE(contains(outcome.err, "/usr/bin/isql-fb (process " + std::to_string(isql.pid())))
        << outcome.err;
}

// A real run makes the report first: with isql-fb attached it is refused with status 5, naming
// the finding, and changes nothing; --allow-attached lets it run. The run's JSON carries the
// findings.
TEST(UpdateDbPreflight, ARunIsRefusedByABlockingFindingAndChangesNothing) {
    FirebirdServer& server = FirebirdServer::shared();
    ServerSite site(server);
    const testsupport::IsqlSession isql(server.location(site.database), server.password(),
                                        server.connectionString(site.database));
    const ProgramOutcome refused = site.run(site.onServer({"--json"}));
    EXPECT_EQ(refused.status, 5) << refused.err;
    EXPECT_TRUE(contains(refused.err, "update-db: the pre-flight report refuses the run: "
                                      "attachments: 1 other attachment"))
        << refused.err;
    EXPECT_TRUE(contains(refused.err, "refused for safety (exit status 5)")) << refused.err;
    const ParsedJson report(refused.out);
    EXPECT_EQ(report.text("mode"), "run");
    EXPECT_EQ(report.text("kinds.0.result"), "not run");
    EXPECT_EQ(report.text("preflight.attachments.0.remote_process"), "/usr/bin/isql-fb");
    EXPECT_EQ(site.scalar("SELECT COUNT(*) FROM BO_VERSION"), "1");
    EXPECT_EQ(site.scalar("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = "
                          "'CX_PICTURE'"),
              "0");

    const ProgramOutcome allowed = site.run(site.onServer({"--allow-attached"}));
    EXPECT_EQ(allowed.status, 0) << allowed.err;
    EXPECT_EQ(site.scalar("SELECT MAX(BDVERSION) FROM BO_VERSION"), "4.2");
}

// A package whose script file is missing: the run is refused by the report (status 5) before it
// starts, instead of failing (status 1) half way.
TEST(UpdateDbPreflight, ARunWithAMissingScriptFileIsRefusedBeforeItStarts) {
    FirebirdServer& server = FirebirdServer::shared();
    ServerSite site(server);
    fs::remove(site.package / "Scripts" / "02_pictures.xml");
    const ProgramOutcome outcome = site.run(site.onServer());
    EXPECT_EQ(outcome.status, 5) << outcome.err;
    EXPECT_TRUE(contains(outcome.err, "refuses the run: script_file " +
                                          (site.package / "Scripts" / "02_pictures.xml").string() +
                                          ": missing"))
        << outcome.err;
    EXPECT_EQ(site.scalar("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = "
                          "'CX_PICTURE'"),
              "0")
        << "the first script file did not run either";
}

// A rehearsal of the server's database while isql-fb is attached to it: the report lists the
// attachment of the original but does not refuse the rehearsal, whose run on the copy succeeds.
TEST(UpdateDbPreflight, ARehearsalListsTheOriginalsAttachmentsAndRuns) {
    FirebirdServer& server = FirebirdServer::shared();
    ServerSite site(server);
    const testsupport::IsqlSession isql(server.location(site.database), server.password(),
                                        server.connectionString(site.database));
    fs::create_directories(site.tmp / "work");
    const ProgramOutcome outcome = site.run(
        site.onServer({"--rehearse", "--work-dir", (site.tmp / "work").string(), "--json"}));
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_TRUE(contains(outcome.err, "1 other attachment of the original; the rehearsal runs "
                                      "on a copy that nobody else holds"))
        << outcome.err;
    const ParsedJson report(outcome.out);
    EXPECT_EQ(report.text("mode"), "rehearsal");
    EXPECT_EQ(report.text("version_after"), "4.2");
    EXPECT_EQ(report.text("preflight.attachments.0.remote_process"), "/usr/bin/isql-fb");
    EXPECT_EQ(site.scalar("SELECT MAX(BDVERSION) FROM BO_VERSION"), "4.1");
}

// update-sample-site makes a site the updater can log into: enciphered credentials in the
// database and the product keys in the site's own registry store.

#include "platform/db/ConnectionString.h"
#include "platform/registry/Registry.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"
#include "update/connect/CredentialForms.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

using platform::registry::Root;

namespace {

using testsupport::ProgramOutcome;

// Runs the tool with its standard output thrown away.
ProgramOutcome runTool(const std::vector<std::string>& arguments) {
    // The TempDir only holds the tool's stream files; output is thrown away and err is kept in the
    // outcome.
    testsupport::TempDir out;
    testsupport::ProgramStreams streams;
    streams.output = "/dev/null";
    return testsupport::runProgram(testsupport::builtProgram("update-sample-site"), arguments,
                                   out.path(), streams);
}

// The arguments as one line, for the messages of a failed check.
std::string shown(const std::vector<std::string>& arguments) {
    // Example: {"a", "b c"} gives "'a' 'b c'", which shows empty and spaced arguments plainly.
    std::string line;
    for (const std::string& argument : arguments) {
        line += (line.empty() ? "'" : " '") + argument + "'";
    }
    return line;
}

// Every file and folder below dir, as paths relative to it.
std::set<std::string> contents(const std::filesystem::path& dir) {
    std::set<std::string> found;
    // Example entries: "site", "site/registry", "site/registry/HKLM.reg". Directory entries are
    // listed too, so a leftover empty folder shows up.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        found.insert(std::filesystem::relative(entry.path(), dir).string());
    }
    return found;
}

} // namespace

// One run must leave a site whose registry store, database and stored credentials all fit
// together.
TEST(SampleSiteTool, MakesALoggableSiteWithItsOwnRegistry) {
    testsupport::TempDir dir;
    const std::string site = (dir / "site").string();
    ASSERT_EQ(runTool({site}).status, 0);

    // UPDATE_REGISTRY_DIR points the registry functions at the site's own store until the test
    // ends; a return value of 0 means the value was read.
    testsupport::ScopedEnv registry("UPDATE_REGISTRY_DIR", site + "/registry");
    std::string version;
    ASSERT_EQ(platform::registry::ReadRegString(Root::LocalMachine, "Software\\Korvel\\Catalex",
                                                "CurrentVersion", version),
              0);
    EXPECT_EQ(version, "4.0");
    std::string install;
    ASSERT_EQ(platform::registry::ReadRegString(
                  Root::LocalMachine, "Software\\Korvel\\Catalex\\4.0", "InstallPath", install),
              0);
    EXPECT_EQ(install, site + "/catalex/");
    EXPECT_TRUE(platform::registry::RegKeyExists(Root::LocalMachine, "Software\\Korvel\\Plexar"));

    std::string saved;
    // The connection string is stored as binary, enciphered; decipherLoginText turns it back into
    // text whose Location must name the site's database.
    ASSERT_EQ(platform::registry::ReadRegBinary(Root::LocalMachine,
                                                "SOFTWARE\\Korvel\\Catalex\\4.0\\BDConnection",
                                                "ConnectionString", saved),
              0);
    const std::string connection = update::connect::decipherLoginText(saved);
    EXPECT_NE(connection.find("Location=" + site + "/db/catalex.fdb;"), std::string::npos)
        << connection;

    // The check connects with the engine's own SYSDBA credentials to read what the tool stored.
    auto db = platform::db::openConnection(
        platform::db::firebirdConnectionString(site + "/db/catalex.fdb", "SYSDBA", "masterkey"));
    auto admin = db->query("SELECT PAROL, USERNAMESQL, PASSWORDSQL FROM LOGON_USER "
                           "WHERE USERNAME = 'ADMIN'");
    ASSERT_EQ(admin->recordCount(), 1);
    // PAROL must hold storedFormNew("admin"), and the SQL user and password must read back through
    // readStoredNew as the credentials just used.
    EXPECT_EQ(admin->text("PAROL"), update::connect::storedFormNew("admin"));
    EXPECT_EQ(update::connect::readStoredNew(admin->text("USERNAMESQL")), "SYSDBA");
    EXPECT_EQ(update::connect::readStoredNew(admin->text("PASSWORDSQL")), "masterkey");
}

// A second run on the same folder must end with status 1 and name the database that exists.
TEST(SampleSiteTool, RefusesToOverwriteASite) {
    testsupport::TempDir dir;
    const std::string site = (dir / "site").string();
    ASSERT_EQ(runTool({site}).status, 0);
    const ProgramOutcome again = runTool({site});
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.err.find("catalex.fdb exists already"), std::string::npos) << again.err;
}

TEST(SampleSiteTool, WrongCommandLinesEndWithStatusTwoAndThePointerToHelp) {
    testsupport::TempDir dir;
    const std::string site = (dir / "site").string();
    struct Case {
        std::vector<std::string> arguments;
        const char* message;
    };
    // An empty FOLDER argument is reported the same way as a missing one.
    const Case cases[] = {
        {{}, "the FOLDER of the site is missing"},      {{""}, "the FOLDER of the site is missing"},
        {{"--bogus"}, "unknown option '--bogus'"},      {{"-x", site}, "unknown option '-x'"},
        {{site, site}, "one FOLDER expected, 2 given"},
    };
    for (const auto& c : cases) {
        const ProgramOutcome o = runTool(c.arguments);
        EXPECT_EQ(o.status, 2) << shown(c.arguments);
        EXPECT_EQ(o.err, std::string("update-sample-site: ") + c.message +
                             "\nTry 'update-sample-site --help'.\n")
            << shown(c.arguments);
    }
    // Checked after all the cases: no wrong command line created the site folder.
    EXPECT_FALSE(std::filesystem::exists(site)) << "a wrong command line made nothing";
}

TEST(SampleSiteTool, FolderNamesOfAnyLettersWorkAndAFailedRunLeavesNothing) {
    testsupport::TempDir dir;
    // Cyrillic letters, guillemets and spaces in the path must pass through to the database path
    // unchanged.
    const std::string site = (dir / "Папка «Тест» 1" / "site").string();
    ASSERT_EQ(runTool({site}).status, 0);
    EXPECT_EQ(update::connect::readStoredNew(
                  platform::db::openConnection(platform::db::firebirdConnectionString(
                                                   site + "/db/catalex.fdb", "SYSDBA", "masterkey"))
                      ->query("SELECT PASSWORDSQL FROM LOGON_USER WHERE USERNAME = 'ADMIN'")
                      ->text(0)),
              "masterkey");

    // The database cannot be made: the folders made for it go again, the parents too.
    const std::set<std::string> before = contents(dir.path());
    // The ':' makes the embedded engine refuse the file. The tool must then remove "a:b", "new"
    // and "site", which it made, so the folder tree matches before.
    const std::string colon = (dir / "a:b" / "new" / "site").string();
    const ProgramOutcome failed = runTool({colon});
    EXPECT_EQ(failed.status, 1);
    EXPECT_NE(failed.err.find("cannot open the database " + colon +
                              "/db/catalex.fdb: the embedded Firebird engine cannot open a file "
                              "whose path holds ':'"),
              std::string::npos)
        << failed.err;
    EXPECT_EQ(contents(dir.path()), before);
}

// A garbage HKLM.reg must stop the tool with status 1 before it creates anything.
TEST(SampleSiteTool, AMalformedRegistryStoreInTheFolderIsReportedBeforeAnythingIsMade) {
    testsupport::TempDir dir;
    std::filesystem::create_directories(dir / "site" / "registry");
    testsupport::writeFile(dir / "site" / "registry" / "HKLM.reg", "garbage\n");
    const ProgramOutcome o = runTool({(dir / "site").string()});
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find((dir / "site" / "registry" / "HKLM.reg").string() + " is malformed"),
              std::string::npos)
        << o.err;
    EXPECT_NE(o.err.find("nothing was made"), std::string::npos) << o.err;
    // Exactly the three entries the test made remain, and the store keeps its bytes.
    EXPECT_EQ(contents(dir.path()),
              (std::set<std::string>{"site", "site/registry", "site/registry/HKLM.reg"}));
    EXPECT_EQ(testsupport::readFile(dir / "site" / "registry" / "HKLM.reg"), "garbage\n");
}

// A site the tool made holds the marker file .update-sample-site, which --replace requires before
// rebuilding.
TEST(SampleSiteTool, ReplaceTakesOnlyAFolderTheToolMade) {
    testsupport::TempDir dir;
    const std::string site = (dir / "site").string();
    ASSERT_EQ(runTool({site}).status, 0);
    const std::set<std::string> made = contents(site);
    EXPECT_EQ(made.count(".update-sample-site"), 1u);
    // note.txt lies inside the tool's own folders and must go; kept.txt lies beside them and must
    // stay.
    testsupport::writeFile(dir / "site" / "catalex" / "doc" / "note.txt", "old");
    testsupport::writeFile(dir / "site" / "kept.txt", "beside the site");
    ASSERT_EQ(runTool({"--replace", site}).status, 0);
    EXPECT_FALSE(std::filesystem::exists(dir / "site" / "catalex" / "doc" / "note.txt"));
    EXPECT_EQ(testsupport::readFile(dir / "site" / "kept.txt"), "beside the site");
    // After the replace, removing kept.txt must leave exactly the entries of the first run.
    std::set<std::string> again = contents(site);
    again.erase("kept.txt");
    EXPECT_EQ(again, made);

    // A folder without the mark, such as a real site, is left alone.
    ASSERT_TRUE(std::filesystem::remove(dir / "site" / ".update-sample-site"));
    // The snapshot proves that the refused replace changed nothing.
    const std::set<std::string> real = contents(site);
    const ProgramOutcome refused = runTool({"--replace", site});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("was not made by update-sample-site"), std::string::npos)
        << refused.err;
    EXPECT_EQ(contents(site), real);
    // A new folder needs nothing to replace.
    EXPECT_EQ(runTool({"--replace", (dir / "other").string()}).status, 0);
}

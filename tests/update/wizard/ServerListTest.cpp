// The servers this machine knows, read from the test's own client configuration files.

#include "update/wizard/ServerList.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace update::wizard {
namespace {

// Fixture giving each test a fresh temporary folder; file() writes the given text there and
// returns its path, so a source list can mix written files with paths that do not exist, such as
// absent.conf below.
class ServerListTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;

    std::string file(const std::string& name, const std::string& text) const {
        const std::string path = (dir / name).string();
        testsupport::writeFile(path, text);
        return path;
    }
};

TEST_F(ServerListTest, FreeTdsThenOdbcThenFirebirdInFileOrderWithDuplicates) {
    ServerSources sources;
    // The FreeTDS files yield their section names, trimmed ("[ SQL1 ]" gives SQL1) and without the
    // trailing carriage return ("[SQL2]\r\n" gives SQL2); [global] is dropped in any case, and
    // lines starting with ';' or '#' are ignored. The missing file is skipped, and SQL1 from the
    // second file is kept again.
    sources.freeTdsFiles = {
        file("user.freetds.conf", "; comment\n[global]\n\ttds version = 7.4\n[ SQL1 ]\n"
                                  "host = sql1.example\n# [commented]\n[SQL2]\r\n"),
        (dir / "absent.conf").string(),
        file("freetds.conf", "[Global]\n[SQL1]\n[egServer73]\n"),
    };
    // From the ODBC files only data source sections count: the [ODBC Data Sources] list and the
    // [ODBC] options section give no server.
    sources.odbcFiles = {file("odbc.ini", "[ODBC Data Sources]\nCX = FreeTDS\n[CX]\n"
                                          "Driver = FreeTDS\n[ODBC]\nTrace = No\n"),
                         file("system.odbc.ini", "[Reports]\nDriver=x\n")};
    // Only remote alias targets give a server: the host before the colon, with a port after a
    // slash. Local paths, drive letters, $(...) targets and the braced block give nothing.
    sources.firebirdAliasFiles = {file("databases.conf",
                                       "# aliases\nemployee.fdb = $(dir_sampleDb)/employee.fdb\n"
                                       "cx = fbhost:/var/lib/firebird/cx.fdb\n"
                                       "old = winhost:D:\\DB\\OLD.FDB\n"
                                       "ported = fb2/3051:/srv/cx.fdb\n"
                                       "drive = C:\\DB\\LOCAL.FDB\n"
                                       "security.db = $(dir_secDb)/security3.fdb\n"
                                       "{\n  RemoteAccess = false\n}\n")};

    // collectKnownServers appends to what the vector already holds, so "kept" stays first.
    std::vector<std::string> servers{"kept"};
    collectKnownServers(sources, servers);
    EXPECT_EQ(servers, (std::vector<std::string>{"kept", "SQL1", "SQL2", "SQL1", "egServer73", "CX",
                                                 "Reports", "fbhost", "winhost", "fb2/3051"}));
}

TEST_F(ServerListTest, FilesThatAreNoRegularReadableFilesArePassedOver) {
    ServerSources sources;
    const std::string fifo = (dir / "fifo").string();
    // Opening a FIFO for reading blocks until a writer appears, so passing it over keeps the walk
    // from hanging.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = (dir / "folder").string();
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    // The file holds "[BIG]\n" plus kMaxServerFileSize more bytes, six bytes over the limit. Since
    // BIG sits at its very start and is still missing, an oversized file is dropped whole rather
    // than read up to the limit.
    const std::string large = file("large.conf", "[BIG]\n" + std::string(kMaxServerFileSize, '#'));
    // The empty path is passed over as well, and the last file still gives OK after all the bad
    // entries.
    sources.freeTdsFiles = {fifo, folder, large, "", file("ok.conf", "[OK]\n")};
    std::vector<std::string> servers;
    collectKnownServers(sources, servers);
    EXPECT_EQ(servers, (std::vector<std::string>{"OK"}));
}

TEST_F(ServerListTest, AWalkOutOfTimeKeepsWhatItFound) {
    ServerSources sources;
    sources.freeTdsFiles = {file("a.conf", "[A]\n")};
    sources.odbcFiles = {file("b.ini", "[B]\n")};
    // A negative limit makes the deadline already past before the first file is read, so neither A
    // nor B is added while "before" stays.
    sources.timeLimit = std::chrono::milliseconds(-1);
    std::vector<std::string> servers{"before"};
    collectKnownServers(sources, servers);
    EXPECT_EQ(servers, (std::vector<std::string>{"before"}));
}

TEST_F(ServerListTest, ServersOfAliasTargetsWithTheirPorts) {
    // Ports written as host/port stay in that form, and spaces around the host are trimmed. An
    // inet URL gives its host, with ":3051" rewritten to "/3051". A single drive letter before the
    // colon, a plain path, a $(...) target and an xnet URL give an empty string.
    const std::pair<const char*, const char*> cases[] = {
        {"fbhost:/db/cx.fdb", "fbhost"},
        {"fbhost/3051:/db/cx.fdb", "fbhost/3051"},
        {" srv : D:\\db\\cx.fdb", "srv"},
        {"D:\\db\\cx.fdb", ""},
        {"/var/db/cx.fdb", ""},
        {"$(dir_secDb)/security3.fdb", ""},
        {"inet://host/db", "host"},
        {"inet4://host:3051/db", "host/3051"},
        {"xnet://cx", ""},
    };
    for (const auto& [target, host] : cases) {
        EXPECT_EQ(firebirdAliasServer(target), host) << target;
    }
}

// FREETDSCONF replaces the whole FreeTDS list with one file. ODBCINI names the user file and
// ODBCSYSINI the folder of odbc.ini. The databases.conf in the FIREBIRD folder comes before the
// fixed /etc/firebird/3.0 one.
TEST_F(ServerListTest, TheMachinesFilesFollowTheClientsVariables) {
    testsupport::ScopedEnv tds("FREETDSCONF", "/x/freetds.conf");
    testsupport::ScopedEnv odbc("ODBCINI", "/x/user.ini");
    testsupport::ScopedEnv odbcSystem("ODBCSYSINI", "/y");
    testsupport::ScopedEnv firebird("FIREBIRD", "/z");
    const ServerSources sources = ServerSources::fromEnvironment();
    EXPECT_EQ(sources.freeTdsFiles, (std::vector<std::string>{"/x/freetds.conf"}));
    EXPECT_EQ(sources.odbcFiles, (std::vector<std::string>{"/x/user.ini", "/y/odbc.ini"}));
    EXPECT_EQ(sources.firebirdAliasFiles,
              (std::vector<std::string>{"/z/databases.conf", "/etc/firebird/3.0/databases.conf"}));

    // A ScopedEnv given only a name unsets the variable for its scope. The file under HOME then
    // comes before the file under /etc, for both FreeTDS and ODBC.
    testsupport::ScopedEnv noTds("FREETDSCONF");
    testsupport::ScopedEnv noOdbc("ODBCINI");
    testsupport::ScopedEnv noOdbcSystem("ODBCSYSINI");
    testsupport::ScopedEnv home("HOME", "/home/u");
    const ServerSources defaults = ServerSources::fromEnvironment();
    EXPECT_EQ(defaults.freeTdsFiles,
              (std::vector<std::string>{"/home/u/.freetds.conf", "/etc/freetds/freetds.conf"}));
    EXPECT_EQ(defaults.odbcFiles, (std::vector<std::string>{"/home/u/.odbc.ini", "/etc/odbc.ini"}));
}

} // namespace
} // namespace update::wizard

// The Firebird backend through a real server (the tests' private instance): locations with a
// server part, texts and accounts in windows-1251 and UTF-8 across the wire, the servers that
// refuse or never answer, and a server that stops under an open connection.

#include "tests/support/FirebirdServer.h"

#include "platform/db/ConnectionString.h"
#include "tests/platform/db/TestDatabase.h"
#include "tests/support/ServerFaults.h"
#include "tests/support/TextMatch.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace platform::db;
using dbtest::scalar;
using testsupport::FirebirdServer;

namespace {

using testsupport::contains;

std::string messageOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const DbError& e) {
        return e.what();
    }
    return "<no error>";
}

// A database file made through the server, in the server's data folder.
class ServerDatabase : public ::testing::Test {
protected:
    void SetUp() override {
        const auto c = createFirebirdDatabase(server.connectionString(path));
        c->execute("CREATE TABLE NAMES (ID INTEGER, NAME VARCHAR(40))");
    }
    void TearDown() override { std::filesystem::remove(path); }

    std::string connectionString(const std::string& location, const std::string& extra = "") {
        return "Provider=LCPI.IBProvider.2;Location=" + location +
               ";User Id=SYSDBA;Password=" + server.password() + extra;
    }

    FirebirdServer& server = FirebirdServer::shared();
    std::string path = server.dataFolder() + "/" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".fdb";
};

} // namespace

// Every form of a server location reaches the same database, over TCP: "host/port:path" and
// an alias of the server's databases.conf ("host/port:alias").
TEST_F(ServerDatabase, LocationsWithAServerPartReachTheDatabaseThroughTheServer) {
    server.addAlias("names_" + std::to_string(::getpid()), path);
    const std::vector<std::string> locations = {
        server.location(path),
        "localhost/" + std::to_string(server.port()) + ":" + path,
        server.server() + ":names_" + std::to_string(::getpid()),
    };
    int id = 0;
    for (const std::string& location : locations) {
        SCOPED_TRACE(location);
        const auto c = openConnection(connectionString(location));
        c->execute("INSERT INTO NAMES VALUES (" + std::to_string(++id) + ", 'через сервер')");
        EXPECT_EQ(scalar(*c, "SELECT MON$REMOTE_PROTOCOL FROM MON$ATTACHMENTS"
                             " WHERE MON$ATTACHMENT_ID = CURRENT_CONNECTION"),
                  "TCPv4");
        EXPECT_EQ(scalar(*c, "SELECT COUNT(*) FROM NAMES"), std::to_string(id));
    }
}

// The server converts windows-1251 itself (its own character set module): Cyrillic text
// written through it is stored one byte a letter and comes back whole.
TEST_F(ServerDatabase, CyrillicTextCrossesTheServerInWin1251) {
    const auto c = openConnection(connectionString(server.location(path)));
    const std::string name = "Справочник «Ёлки» №5";
    c->execute("INSERT INTO NAMES VALUES (1, '" + name + "')");
    EXPECT_EQ(scalar(*c, "SELECT OCTET_LENGTH(NAME) FROM NAMES"), "20");
    EXPECT_EQ(scalar(*c, "SELECT NAME FROM NAMES WHERE UPPER(NAME) = 'СПРАВОЧНИК «ЁЛКИ» №5'"),
              name);
    EXPECT_EQ(scalar(*c, "SELECT TRIM(RDB$CHARACTER_SET_NAME) FROM RDB$DATABASE"), "WIN1251");
}

// The server checks the password: an account with Cyrillic letters and a Cyrillic password
// logs on, and the same account with another password is refused.
TEST_F(ServerDatabase, CyrillicAccountLogsOnThroughTheServer) {
    const std::string user = "Иван_" + std::to_string(::getpid());
    {
        const auto admin = openConnection(connectionString(server.location(path)));
        admin->execute("CREATE OR ALTER USER \"" + user + "\" PASSWORD 'пароль№1'");
    }
    const auto c =
        openConnection(firebirdConnectionString(server.location(path), user, "пароль№1"));
    EXPECT_EQ(scalar(*c, "SELECT CURRENT_USER FROM RDB$DATABASE"), user);
    c->close();
    const std::string refused = messageOf(
        [&] { openConnection(firebirdConnectionString(server.location(path), user, "пароль")); });
    EXPECT_TRUE(contains(refused, "user name and password are not defined")) << refused;
    EXPECT_TRUE(contains(refused, server.server())) << refused;
}

// A connection the server refuses, one to a port where nobody listens and one to a server that
// never answers each fail with a message that names the server, the last one within the
// connection's timeout.
TEST_F(ServerDatabase, ServersThatRefuseOrNeverAnswerAreNamed) {
    const testsupport::SilentServer silent;
    const std::string silentServer = "127.0.0.1/" + std::to_string(silent.port());
    const int closedPort = testsupport::closedPort();
    const struct {
        const char* what;
        std::string connection;
        std::string server;
        const char* reason;
    } cases[] = {
        {"login refused",
         firebirdConnectionString(server.location(path), "SYSDBA", "not-the-password"),
         server.server(), "user name and password are not defined"},
        {"nobody listens", connectionString("127.0.0.1/" + std::to_string(closedPort) + ":" + path),
         "127.0.0.1/" + std::to_string(closedPort), "Unable to complete network request"},
        {"never answers", connectionString(silentServer + ":" + path, ";Connect Timeout=2"),
         silentServer, "did not answer within 2 seconds"},
    };
    for (const auto& x : cases) {
        SCOPED_TRACE(x.what);
        const auto started = std::chrono::steady_clock::now();
        const std::string message = messageOf([&] { openConnection(x.connection); });
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
        EXPECT_TRUE(contains(message, "the Firebird server " + x.server)) << message;
        EXPECT_TRUE(contains(message, x.reason)) << message;
    }
    for (const std::string timeout : {"0", "soon", "3601"}) {
        const std::string message = messageOf([&] {
            openConnection(connectionString(server.location(path), ";Connect Timeout=" + timeout));
        });
        EXPECT_TRUE(contains(message, "\"Connect Timeout\" is \"" + timeout + "\"")) << message;
    }
}

// A server that stops under an open connection: the next use fails with ConnectionLost naming
// the server, the connection counts as closed, and what was committed before is kept.
TEST(FirebirdServerStopped, TheConnectionIsLostAndSaysWhichServer) {
    FirebirdServer own;
    const std::string path = own.dataFolder() + "/lost.fdb";
    const auto c = createFirebirdDatabase(own.connectionString(path));
    c->execute("CREATE TABLE T (N INTEGER)");
    c->execute("INSERT INTO T VALUES (1)");
    c->beginTransaction();
    c->execute("INSERT INTO T VALUES (2)");
    own.kill();
    try {
        c->execute("INSERT INTO T VALUES (3)");
        ADD_FAILURE() << "no error after the server was killed";
    } catch (const ConnectionLost& lost) {
        EXPECT_TRUE(
            contains(lost.what(), "lost the connection to the Firebird server " + own.server()))
            << lost.what();
    }
    EXPECT_FALSE(c->connected());
    EXPECT_FALSE(c->inTransaction());
    EXPECT_NO_THROW(c->close());
    own.restart();
    const auto again = openConnection(own.connectionString(path));
    EXPECT_EQ(scalar(*again, "SELECT LIST(N) FROM T"), "1");
}

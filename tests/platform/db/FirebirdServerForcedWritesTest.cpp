// The forced writes of a database on a Firebird server (the tests' private instance), switched
// through the server's services: SYSDBA and the database's owner may, anyone else is refused and
// changes nothing; the setting holds at once for the attachments open; putting them back on
// flushes the server's file from here (the server runs on this machine) and finds nothing to do
// for a user who may not switch them while they are on already.

#include "platform/db/ConnectionString.h"
#include "tests/platform/db/TestDatabase.h"
#include "tests/support/FirebirdServer.h"
#include "tests/support/ServerFaults.h"
#include "tests/support/TextMatch.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

using namespace platform::db;
using dbtest::scalar;
using testsupport::contains;
using testsupport::FirebirdServer;

namespace {

std::string messageOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const DbError& e) {
        return e.what();
    }
    return "<no error>";
}

// A database on the server made by its owner, with accounts for the owner and a clerk who may
// only read and write its table.
class ServerForcedWrites : public ::testing::Test {
protected:
    void SetUp() override {
        {
            // The accounts, and the right to make databases, live in the server's security
            // database.
            const auto security = openConnection(server.connectionString("security.db"));
            security->execute("CREATE OR ALTER USER KEEPER PASSWORD 'Keeper-1'");
            security->execute("CREATE OR ALTER USER CLERK PASSWORD 'Clerk-1'");
            security->execute("GRANT CREATE DATABASE TO USER KEEPER");
        }
        const auto c = createFirebirdDatabase(as("KEEPER", "Keeper-1"));
        c->execute("CREATE TABLE NAMES (ID INTEGER, NAME VARCHAR(40))");
        c->execute("GRANT ALL ON NAMES TO USER CLERK");
    }
    void TearDown() override { std::filesystem::remove(path); }

    std::string as(const std::string& user, const std::string& password) const {
        return "Provider=LCPI.IBProvider.2;Location=" + server.location(path) + ";User Id=" + user +
               ";Password=" + password;
    }
    std::string sysdba() const { return server.connectionString(path); }
    std::string forcedWrites(Connection& c) const {
        return scalar(c, "SELECT MON$FORCED_WRITES FROM MON$DATABASE");
    }

    FirebirdServer& server = FirebirdServer::shared();
    std::string path = server.dataFolder() + "/" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".fdb";
};

} // namespace

TEST_F(ServerForcedWrites, SysdbaAndTheOwnerSwitchThemThroughTheServicesForEveryAttachment) {
    struct Case {
        const char* who;
        std::string connection;
    };
    for (const Case& c : {Case{"SYSDBA", sysdba()}, Case{"the owner", as("KEEPER", "Keeper-1")}}) {
        SCOPED_TRACE(c.who);
        // The product's programs stay attached while the setting changes.
        const auto attached = openConnection(as("CLERK", "Clerk-1"));
        ASSERT_EQ(forcedWrites(*attached), "1") << "databases are made with forced writes";

        setFirebirdServerForcedWritesOff(c.connection);
        EXPECT_EQ(forcedWrites(*attached), "0");
        EXPECT_EQ(forcedWrites(*openConnection(sysdba())), "0");
        attached->execute("INSERT INTO NAMES VALUES (1, 'written without them')");

        const DiskFlush flush = setFirebirdForcedWritesOn(c.connection);
        EXPECT_EQ(forcedWrites(*attached), "1");
        // The server runs on this machine and its file can be opened here.
        EXPECT_TRUE(flush.flushed) << flush.notFlushed;
        EXPECT_EQ(flush.file, path);
        EXPECT_EQ(flush.notFlushed, "");
        EXPECT_EQ(scalar(*attached, "SELECT NAME FROM NAMES"), "written without them");
        attached->execute("DELETE FROM NAMES");
    }
}

// A clerk may not change the setting: switching them off is refused with the server's reason and
// leaves them on. Putting them on when they are on already leaves nothing to switch (a recovery
// that such a user starts is not refused for it) and still flushes the file; when they are off,
// the refusal stands.
TEST_F(ServerForcedWrites, AUserWhoIsNeitherSysdbaNorTheOwnerChangesNothing) {
    const std::string clerk = as("CLERK", "Clerk-1");
    const std::string refusal = messageOf([&] { setFirebirdServerForcedWritesOff(clerk); });
    EXPECT_TRUE(contains(refusal, "the Firebird server " + server.server())) << refusal;
    EXPECT_TRUE(contains(refusal, "SYSDBA or owner")) << refusal;
    EXPECT_EQ(forcedWrites(*openConnection(sysdba())), "1");

    DiskFlush flush;
    EXPECT_NO_THROW(flush = setFirebirdForcedWritesOn(clerk));
    EXPECT_TRUE(flush.flushed) << flush.notFlushed;

    setFirebirdServerForcedWritesOff(sysdba());
    const std::string stillOff = messageOf([&] { setFirebirdForcedWritesOn(clerk); });
    EXPECT_TRUE(contains(stillOff, "SYSDBA or owner")) << stillOff;
    EXPECT_EQ(forcedWrites(*openConnection(sysdba())), "0");
    EXPECT_TRUE(setFirebirdForcedWritesOn(sysdba()).flushed);
    EXPECT_EQ(forcedWrites(*openConnection(sysdba())), "1");
}

// Only a server's database is switched through services; a local file, or a server that is not
// there, gives an error that says so.
TEST_F(ServerForcedWrites, ALocationWithoutAServerOrAServerThatIsNotThereIsAnError) {
    const std::string local = messageOf([&] {
        setFirebirdServerForcedWritesOff(firebirdConnectionString(path, "SYSDBA", "masterkey"));
    });
    EXPECT_TRUE(contains(local, "is not on a server")) << local;
    const int port = testsupport::closedPort();
    const std::string absent = messageOf([&] {
        setFirebirdServerForcedWritesOff("Provider=LCPI.IBProvider.2;Location=127.0.0.1/" +
                                         std::to_string(port) + ":" + path +
                                         ";User Id=SYSDBA;Password=x");
    });
    EXPECT_TRUE(contains(absent, "the Firebird server 127.0.0.1/" + std::to_string(port)))
        << absent;
    EXPECT_EQ(forcedWrites(*openConnection(sysdba())), "1");
}

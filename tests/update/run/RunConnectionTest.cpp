/*
 * Tests the helpers that keep the run's database connection in the context. runConnectionSlot
 * picks the member of context.connections that DatabaseType maps to. ensureRunConnection opens in
 * that slot only when nothing connected is there, reopenRunConnection closes the connected one
 * before opening anew, and closeRunConnection commits a Firebird transaction before closing.
 * StartTest's factory hands out ScriptedConnection objects whose journals record begin, commit and
 * close, and it counts the opens of each driver. FirebirdRunConnection opens a real embedded
 * database instead, to show that the commit keeps work and that the login's SQL account is used.
 */
#include "update/run/RunConnection.h"

#include "platform/db/ConnectionString.h"
#include "tests/update/run/StartFixture.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace update::run {
namespace {

using starttest::StartTest;
using testsupport::ScriptedConnection;

TEST_F(StartTest, EachTypeHasItsSlot) {
    struct Case {
        const char* type;
        std::unique_ptr<platform::db::Connection>* slot;
    };
    // Only exact upper-case names pick a special slot: FIREBIRD and INTRBASE go to fibDB, ORACLE
    // to oraSession; "Oracle" and an empty type fall to conCX like MSSQL.
    const Case cases[] = {
        {"FIREBIRD", &context.connections.fibDB},    {"INTRBASE", &context.connections.fibDB},
        {"ORACLE", &context.connections.oraSession}, {"MSSQL", &context.connections.conCX},
        {"Oracle", &context.connections.conCX},      {"", &context.connections.conCX},
    };
    for (const Case& c : cases) {
        context.DatabaseType = c.type;
        EXPECT_EQ(&runConnectionSlot(context), c.slot) << c.type;
    }
}

// With the fixture's type the open goes through the MS SQL factory; the second call reuses the
// connected object, and only after it is closed does a new open replace the object in conCX.
TEST_F(StartTest, EnsuringOpensOnlyWhatIsNotConnected) {
    platform::db::Connection& first = ensureRunConnection(context);
    EXPECT_EQ(&ensureRunConnection(context), &first);
    EXPECT_EQ(factory.msSqlCalls.size(), 1u);

    first.close();
    platform::db::Connection& second = ensureRunConnection(context);
    EXPECT_TRUE(second.connected());
    EXPECT_EQ(factory.msSqlCalls.size(), 2u);
    EXPECT_EQ(context.connections.conCX.get(), &second);
}

TEST_F(StartTest, ReopeningClosesTheConnectedOneFirst) {
    context.DatabaseType = "ORACLE";
    context.UpdaterState.RunConnectionString = "Provider=OraOLEDB.Oracle.1;Data Source=ora";
    reopenRunConnection(context);
    ScriptedConnection* first = factory.handedOut.at(0);
    first->beginTransaction();
    std::vector<std::string> journalAtReopen;
    // The prepare hook runs while the factory readies the second connection, so the snapshot shows
    // that the first was closed, its transaction uncommitted, before the new one opened.
    factory.prepare = [&](ScriptedConnection&) { journalAtReopen = first->journal; };
    reopenRunConnection(context);
    // Only Firebird commits before closing.
    EXPECT_EQ(journalAtReopen, (std::vector<std::string>{"begin", "close"}));
    EXPECT_EQ(context.connections.oraSession.get(), factory.handedOut.at(1));
}

TEST_F(StartTest, ClosingAFirebirdConnectionCommitsItsTransaction) {
    context.DatabaseType = "INTRBASE";
    auto fib = std::make_unique<ScriptedConnection>();
    ScriptedConnection* raw = fib.get();
    context.connections.fibDB = std::move(fib);
    // INTRBASE shares fibDB, so it gets the Firebird commit before close; closing again on a
    // closed connection adds nothing to the journal.
    raw->beginTransaction();
    closeRunConnection(context);
    EXPECT_EQ(raw->journal, (std::vector<std::string>{"begin", "commit", "close"}));
    closeRunConnection(context); // not connected: nothing more
    EXPECT_EQ(raw->journal.size(), 3u);

    // A failed commit still closes the connection, and says so.
    auto failing = std::make_unique<ScriptedConnection>();
    failing->fail("commit", "deadlock");
    ScriptedConnection* failingRaw = failing.get();
    context.connections.fibDB = std::move(failing);
    failingRaw->beginTransaction();
    // The commit's DbError reaches the caller, yet the connection is no longer connected.
    EXPECT_THROW(closeRunConnection(context), platform::db::DbError);
    EXPECT_FALSE(failingRaw->connected());
}

TEST_F(StartTest, ClosingWithoutAConnectionDoesNothing) {
    for (const char* type : {"FIREBIRD", "ORACLE", "MSSQL"}) {
        context.DatabaseType = type;
        EXPECT_NO_THROW(closeRunConnection(context)) << type;
    }
    // No type opens anything just to close it.
    EXPECT_TRUE(factory.handedOut.empty());
}

// The Firebird connection of a run, on a real embedded database.
class FirebirdRunConnection : public StartTest {
protected:
    testsupport::TempDir dbDir;
    std::string dbPath = (dbDir / "run.fdb").string();

    // The string's User ID=other is not what opens: the first open carries SYSDBA from
    // SqlUserName.
    FirebirdRunConnection() {
        context.DatabaseType = "FIREBIRD";
        context.UpdaterState.SqlUserName = "SYSDBA";
        context.UpdaterState.SqlPassword = "masterkey";
        context.UpdaterState.RunConnectionString =
            "Provider=LCPI.IBProvider.2;User ID=other;Location=" + dbPath + ";ctype=win1251";
        // The database and its table T exist before any run connection opens.
        platform::db::createFirebirdDatabase(
            platform::db::firebirdConnectionString(dbPath, "SYSDBA", "masterkey"))
            ->execute("CREATE TABLE T (ID INTEGER)");
    }
};

TEST_F(FirebirdRunConnection, WorkOfAnOpenTransactionSurvivesTheReopen) {
    platform::db::Connection& first = reopenRunConnection(context);
    first.beginTransaction();
    first.execute("INSERT INTO T VALUES (1)");
    // Reopening commits the open Firebird transaction, so the new connection starts outside a
    // transaction and still counts the row.
    platform::db::Connection& second = reopenRunConnection(context);
    EXPECT_FALSE(second.inTransaction());
    EXPECT_EQ(second.query("SELECT COUNT(*) FROM T")->integer(0), 1);
    EXPECT_EQ(factory.firebirdCalls.size(), 2u);
    EXPECT_EQ(platform::db::connectionValue(factory.firebirdCalls[0], "User Id"), "SYSDBA");
}

// The SQL account of the login (USERNAMESQL, PASSWORDSQL) opens the run's connection whatever
// letters it holds.
TEST_F(FirebirdRunConnection, TheSqlAccountMayHoldCyrillicLetters) {
    context.UpdaterState.SqlUserName = "Сисдба";
    context.UpdaterState.SqlPassword = "пароль; «ключ»";
    // The Cyrillic name and a password holding ';', a space and guillemets reach the open
    // unchanged, and the server sees the same user.
    platform::db::Connection& c = reopenRunConnection(context);
    EXPECT_EQ(c.query("SELECT CURRENT_USER FROM RDB$DATABASE")->text(0), "Сисдба");
    EXPECT_EQ(platform::db::connectionValue(factory.firebirdCalls.at(0), "Password"),
              "пароль; «ключ»");
}

} // namespace
} // namespace update::run

/*
 * Tests for WriteDbVersion, which adds a row for the finished update to BO_VERSION. Each test
 * picks a database through the EngineTest fixture. useFirebird builds a real database whose
 * BO_VERSION already holds row 1. useScripted hands out recording connections for MSSQL and
 * Oracle, so the exact SQL text sent can be compared. The fixture sets user ADMIN, version 4.1 and
 * next id 2, which is why every expected row carries ID 2. Failures are checked through the
 * recorded run log, since the call only returns false.
 */
#include "update/engine/DbVersion.h"

#include "tests/update/engine/EngineFixture.h"
#include "update/run/RunConnection.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

using enginetest::EngineTest;
using enginetest::scalar;
using update::engine::WriteDbVersion;

using DbVersionTest = EngineTest;

TEST_F(DbVersionTest, FirebirdRowWithAQuoteInTheUserName) {
    useFirebird();
    // Quotes in both values check the escaping; reading them back must return them unchanged.
    context.UpdaterState.UserName = "O'Neil";
    context.UpdaterState.ResultDbVersion = "4.1 'beta'";
    EXPECT_TRUE(WriteDbVersion(engine)) << logText();
    // The run's connections are closed first, so the separate inspection connection reads the
    // database after the run has let it go.
    context.connections.closeAll();
    auto c = inspect();
    // Two rows: the fixture's seed row 1 plus the new row 2.
    EXPECT_EQ(scalar(*c, "SELECT COUNT(*) FROM BO_VERSION"), "2");
    EXPECT_EQ(scalar(*c, "SELECT BDVERSION FROM BO_VERSION WHERE ID = 2"), "4.1 'beta'");
    EXPECT_EQ(scalar(*c, "SELECT UPDATEUSER FROM BO_VERSION WHERE ID = 2"), "O'Neil");
    // The date comes from the database clock and the log column is written as NULL.
    EXPECT_EQ(scalar(*c, "SELECT COUNT(*) FROM BO_VERSION WHERE ID = 2 AND UPDATEDATE IS NOT NULL "
                         "AND UPDATELOG IS NULL"),
              "1");
    EXPECT_TRUE(log().empty());
}

TEST_F(DbVersionTest, FirebirdFailureIsLoggedWithTheStatement) {
    useFirebird("INTRBASE");
    // ID 1 is already the seed row, so the INSERT breaks the primary key and the call must return
    // false.
    context.UpdaterState.NextVersionId = 1; // taken
    EXPECT_FALSE(WriteDbVersion(engine));
    const auto lines = log();
    // The entry is positional: the source heading at index 2, the message at 4, the database error
    // at 5, and later the failing statement.
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines[2], "Источник:");
    EXPECT_EQ(lines[4], "Не удалось записать информацию о версии");
    EXPECT_NE(lines[5].find("PRIMARY"), std::string::npos) << lines[5];
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "INSERT INTO BO_VERSION (ID, BDVERSION, UPDATEUSER, UPDATEDATE,UPDATELOG) "
                        "VALUES (1, '4.1', 'ADMIN', CAST('NOW' AS TIMESTAMP), NULL)"),
              lines.end());
}

TEST_F(DbVersionTest, AlwaysUpdateDbWritesNothing) {
    useFirebird();
    // With AlwaysUpdateDb set, the call succeeds without inserting, so only the seed row remains.
    context.UpdaterState.AlwaysUpdateDb = true;
    EXPECT_TRUE(WriteDbVersion(engine));
    context.connections.closeAll();
    auto c = inspect();
    EXPECT_EQ(scalar(*c, "SELECT COUNT(*) FROM BO_VERSION"), "1");
}

// MSSQL first sends a single batch, joined with CRLF, that wraps the INSERT in IDENTITY_INSERT
// ON/OFF so that an explicit ID can go into an identity column.
TEST_F(DbVersionTest, MsSqlTriesIdentityInsertFirst) {
    useScripted("MSSQL");
    EXPECT_TRUE(WriteDbVersion(engine));
    EXPECT_EQ(factory.last().statements(),
              (std::vector<std::string>{
                  "SET IDENTITY_INSERT BO_VERSION ON;\r\nINSERT INTO BO_VERSION (ID, BDVERSION, "
                  "UPDATEUSER, UPDATEDATE,UPDATELOG) VALUES (2, '4.1', 'ADMIN', GETDATE(), "
                  "NULL);\r\nSET IDENTITY_INSERT BO_VERSION OFF;\r\n"}));
}

TEST_F(DbVersionTest, MsSqlFallsBackAndReportsOnlyTheFallback) {
    useScripted("MSSQL");
    // Every handed-out connection fails any statement matching IDENTITY_INSERT, as a table without
    // an identity column would.
    factory.prepare = [](testsupport::ScriptedConnection& c) {
        c.fail("IDENTITY_INSERT", "Table 'BO_VERSION' does not have the identity property.");
    };
    EXPECT_TRUE(WriteDbVersion(engine));
    EXPECT_EQ(factory.last().statements().back(),
              "INSERT INTO BO_VERSION (ID, BDVERSION, UPDATEUSER, UPDATEDATE,UPDATELOG) VALUES "
              "(2, '4.1', 'ADMIN', GETDATE(), NULL);");
    // The failed first attempt leaves no log entry; only the plain INSERT's outcome counts.
    EXPECT_TRUE(log().empty());

    // The same connection now fails the plain INSERT too, so the log carries the fallback's error
    // and statement, not the identity batch.
    factory.last().fail("INSERT", "permission denied");
    EXPECT_FALSE(WriteDbVersion(engine));
    const auto lines = log();
    ASSERT_GE(lines.size(), 7u);
    EXPECT_EQ(lines[4], "Не удалось записать информацию о версии");
    EXPECT_EQ(lines[5], "permission denied");
    EXPECT_EQ(lines[6], "INSERT INTO BO_VERSION (ID, BDVERSION, UPDATEUSER, UPDATEDATE,UPDATELOG) "
                        "VALUES (2, '4.1', 'ADMIN', GETDATE(), NULL);");
}

// Oracle doubles the quote in O'Neil, uses SYSDATE and has no identity wrapper.
TEST_F(DbVersionTest, OracleOpensTheClosedConnection) {
    useScripted("ORACLE");
    context.UpdaterState.UserName = "O'Neil";
    EXPECT_TRUE(WriteDbVersion(engine));
    ASSERT_EQ(factory.handedOut.size(), 1u);
    EXPECT_EQ(factory.last().statements(),
              (std::vector<std::string>{"INSERT INTO BO_VERSION (ID, BDVERSION, UPDATEUSER, "
                                        "UPDATEDATE,UPDATELOG) VALUES (2, '4.1', 'O''Neil', "
                                        "SYSDATE, NULL)"}));
    // A second call reuses the connection the first one opened, so still only one has been handed
    // out.
    EXPECT_TRUE(WriteDbVersion(engine));
    EXPECT_EQ(factory.handedOut.size(), 1u) << "an open connection is used as it is";
}

} // namespace

// Explicit transactions, and statements that commit on their own without one.

#include "tests/platform/db/TestDatabase.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace platform::db;
using dbtest::scalar;

// Each test gets a fresh database from TestDatabase. In table T, ID is a primary key, so inserting
// the same ID twice makes the database refuse the second insert.
class FirebirdTransaction : public ::testing::Test {
protected:
    void SetUp() override {
        c = db.create();
        c->execute("CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(10))");
        // T was created by c with no transaction open, so it has already committed and exists for
        // this connection.
        other = db.open(); // a second connection sees only what was committed
    }
    // scalar returns text, so counts compare as strings. Each call is a new query on other and
    // shows what has been committed by that time.
    std::string countSeenByOther() { return scalar(*other, "SELECT COUNT(*) FROM T"); }

    dbtest::TestDatabase db;
    std::unique_ptr<Connection> c;
    std::unique_ptr<Connection> other;
};

TEST_F(FirebirdTransaction, WithoutTransactionEveryStatementCommitsOnItsOwn) {
    EXPECT_FALSE(c->inTransaction());
    c->execute("INSERT INTO T VALUES (1, 'a')");
    EXPECT_EQ(countSeenByOther(), "1");
    // A failing statement takes nothing with it, and the next one runs normally.
    EXPECT_THROW(c->execute("INSERT INTO T VALUES (1, 'duplicate')"), DbError);
    // This insert runs after the duplicate was refused. A count of "2" shows the failed statement
    // left no row and no open transaction behind.
    c->execute("INSERT INTO T VALUES (2, 'b')");
    EXPECT_EQ(countSeenByOther(), "2");
    EXPECT_FALSE(c->inTransaction());
}

TEST_F(FirebirdTransaction, CommitMakesTheWorkVisible) {
    c->beginTransaction();
    EXPECT_TRUE(c->inTransaction());
    // The second begin throws, but the first transaction stays open: the insert below still runs
    // in it and stays hidden from other.
    EXPECT_THROW(c->beginTransaction(), DbError);
    c->execute("INSERT INTO T VALUES (1, 'a')");
    EXPECT_EQ(scalar(*c, "SELECT COUNT(*) FROM T"), "1"); // the query runs inside it
    EXPECT_EQ(countSeenByOther(), "0");
    c->commit();
    EXPECT_FALSE(c->inTransaction());
    EXPECT_EQ(countSeenByOther(), "1");
    // Committing with no transaction open is an error, not a no-op.
    EXPECT_THROW(c->commit(), DbError);
}

TEST_F(FirebirdTransaction, AReadOnlyTransactionReadsButTheDatabaseRefusesEveryChange) {
    c->execute("INSERT INTO T VALUES (1, 'a')");
    c->beginReadOnlyTransaction();
    EXPECT_THROW(c->beginReadOnlyTransaction(), DbError);
    EXPECT_EQ(scalar(*c, "SELECT COUNT(*) FROM T"), "1");
    // Each refused change throws without ending the read-only transaction, so the commit below
    // still has a transaction to end.
    EXPECT_THROW(c->execute("INSERT INTO T VALUES (2, 'b')"), DbError);
    EXPECT_THROW(c->execute("UPDATE T SET NAME = 'changed'"), DbError);
    EXPECT_THROW(c->execute("CREATE TABLE U (ID INTEGER)"), DbError);
    EXPECT_THROW(c->execute("CREATE SEQUENCE G"), DbError);
    // Even an open transaction cannot be committed into a change.
    c->commit();
    EXPECT_FALSE(c->inTransaction());
    // One row still named "a" and no table U show that none of the refused changes landed.
    EXPECT_EQ(countSeenByOther(), "1");
    EXPECT_EQ(scalar(*other, "SELECT NAME FROM T"), "a");
    EXPECT_EQ(scalar(*other, "SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'U'"),
              "0");
}

TEST_F(FirebirdTransaction, FailedStatementInsideCanBeRolledBack) {
    c->beginTransaction();
    c->execute("INSERT INTO T VALUES (1, 'a')");
    EXPECT_THROW(c->execute("INSERT INTO T VALUES (1, 'again')"), DbError);
    EXPECT_TRUE(c->inTransaction()); // the failure does not end the transaction
    // The rollback also discards the insert that succeeded before the failure, so neither
    // connection counts any rows.
    c->rollback();
    EXPECT_FALSE(c->inTransaction());
    EXPECT_EQ(scalar(*c, "SELECT COUNT(*) FROM T"), "0");
    EXPECT_EQ(countSeenByOther(), "0");
}

TEST_F(FirebirdTransaction, ClosingRollsBackAnOpenTransaction) {
    c->beginTransaction();
    c->execute("INSERT INTO T VALUES (1, 'a')");
    c->close();
    EXPECT_FALSE(c->connected());
    c->close(); // harmless
    // A closed connection does not reopen itself: any later statement throws DbError.
    EXPECT_THROW(c->execute("SELECT 1 FROM RDB$DATABASE"), DbError);
    // Closing rolled back the open insert, so other sees nothing.
    EXPECT_EQ(countSeenByOther(), "0");
}

TEST_F(FirebirdTransaction, DefinitionsWorkInBothModes) {
    c->execute("CREATE TABLE AUTO_T (A INTEGER)");
    c->execute("ALTER TABLE AUTO_T ADD B VARCHAR(5)");
    c->beginTransaction();
    c->execute("CREATE TABLE TX_T (A INTEGER)");
    c->execute("ALTER TABLE AUTO_T DROP B");
    c->commit();
    // TX_T was created inside the committed transaction and accepts rows afterwards, with no
    // transaction open.
    c->execute("INSERT INTO TX_T VALUES (1)");
    EXPECT_EQ(c->columnNames("AUTO_T"), std::vector<std::string>{"A"});
    EXPECT_EQ(scalar(*c, "SELECT COUNT(*) FROM TX_T"), "1");

    c->beginTransaction();
    c->execute("CREATE TABLE GONE (A INTEGER)");
    // Rolling back drops the table made inside the transaction, so GONE is missing from
    // tableNames.
    c->rollback();
    const auto tables = c->tableNames();
    EXPECT_EQ(std::count(tables.begin(), tables.end(), "GONE"), 0);
}

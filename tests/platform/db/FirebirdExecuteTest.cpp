// Statements without a result run as one execute-immediate call; what they do, how they fail
// and what a lost attachment does to them are those of a prepared statement.

#include "tests/platform/db/TestDatabase.h"

#include <functional>
#include <gtest/gtest.h>

using namespace platform::db;
using dbtest::scalar;

namespace {

std::string messageOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const DbError& e) {
        return e.what();
    }
    return "<no error>";
}

} // namespace

class FirebirdExecute : public ::testing::Test {
protected:
    void SetUp() override {
        c = db.create();
        c->execute("CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(10))");
        other = db.open();
    }
    std::string seenByOther(const std::string& sql) { return scalar(*other, sql); }

    dbtest::TestDatabase db;
    std::unique_ptr<Connection> c;
    std::unique_ptr<Connection> other;
};

TEST_F(FirebirdExecute, DefinitionsAndChangesTakeEffectAndCommit) {
    struct Step {
        const char* statement;
        const char* check; // a query of the other connection
        const char* expected;
    };
    const Step steps[] = {
        {"ALTER TABLE T ADD QTY INTEGER",
         "SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE "
         "RDB$RELATION_NAME = 'T' AND RDB$FIELD_NAME = 'QTY'",
         "1"},
        {"insert into T (ID, NAME, QTY) values (1, 'один', 5)", "SELECT NAME FROM T", "один"},
        {"  -- a comment first\n INSERT INTO T (ID, NAME) VALUES (2, 'b')",
         "SELECT COUNT(*) FROM T", "2"},
        {"UPDATE T SET QTY = COALESCE(QTY, 0) + 1", "SELECT SUM(QTY) FROM T", "7"},
        {"MERGE INTO T USING RDB$DATABASE ON T.ID = 2 WHEN MATCHED THEN UPDATE SET NAME = 'm'",
         "SELECT NAME FROM T WHERE ID = 2", "m"},
        {"UPDATE OR INSERT INTO T (ID, NAME) VALUES (3, 'c') MATCHING (ID)",
         "SELECT COUNT(*) FROM T", "3"},
        {"DELETE FROM T WHERE ID = 3", "SELECT COUNT(*) FROM T", "2"},
        {"CREATE SEQUENCE G", "SELECT GEN_ID(G, 1) FROM RDB$DATABASE", "1"},
        {"COMMENT ON TABLE T IS 'примечание'",
         "SELECT RDB$DESCRIPTION FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'T'", "примечание"},
        {"RECREATE VIEW V AS SELECT ID FROM T", "SELECT COUNT(*) FROM V", "2"},
        {"DROP VIEW V", "SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'V'", "0"},
    };
    for (const Step& step : steps) {
        c->execute(step.statement);
        EXPECT_FALSE(c->inTransaction()) << step.statement;
        EXPECT_EQ(seenByOther(step.check), step.expected) << step.statement;
    }
}

TEST_F(FirebirdExecute, StatementsWithOutputsStillRun) {
    c->execute("INSERT INTO T (ID, NAME) VALUES (1, 'a') RETURNING ID");
    c->execute("UPDATE T SET NAME = 'returning' WHERE ID = 1");
    c->execute("DELETE FROM T WHERE ID = 1 RETURNING NAME");
    EXPECT_EQ(seenByOther("SELECT COUNT(*) FROM T"), "0");
    // A selectable procedure after a comment is still fetched to its end.
    c->execute("CREATE PROCEDURE FILL RETURNS (N INTEGER) AS BEGIN N = 1;"
               " WHILE (N <= 3) DO BEGIN INSERT INTO T VALUES (:N, 'p'); SUSPEND; N = N + 1; END"
               " END");
    c->execute("/* INSERT */ SELECT * FROM FILL");
    EXPECT_EQ(seenByOther("SELECT COUNT(*) FROM T"), "3");
}

TEST_F(FirebirdExecute, InsideATransactionTheWorkWaitsForTheCommit) {
    c->beginTransaction();
    c->execute("INSERT INTO T VALUES (1, 'a')");
    c->execute("CREATE TABLE U (A INTEGER)");
    EXPECT_TRUE(c->inTransaction());
    EXPECT_EQ(seenByOther("SELECT COUNT(*) FROM T"), "0");
    // A failure leaves the transaction open with the work before it.
    EXPECT_THROW(c->execute("INSERT INTO T VALUES (1, 'again')"), DbError);
    EXPECT_TRUE(c->inTransaction());
    c->commit();
    EXPECT_EQ(seenByOther("SELECT COUNT(*) FROM T"), "1");
    EXPECT_EQ(seenByOther("SELECT COUNT(*) FROM U"), "0");
}

TEST_F(FirebirdExecute, FailuresCarryTheMessageAPreparedStatementGets) {
    c->execute("INSERT INTO T VALUES (1, 'a')");
    // query() prepares every statement: its message is the reference.
    const char* failing[] = {
        "INSERT INTO NO_SUCH_TABLE VALUES (1)",
        "INSERT INTO T VALUES (1, 'duplicate')",
        "INSERT INTO T VALUES (2, 'far too long a name')",
        "UPDATE T SET NO_SUCH_COLUMN = 1",
        "DELETE FROM \"Таблица\"",
        "CREATE TABLE T (A INTEGER)",
        "CREATE TABLE BROKEN (A INTEGER",
        "DROP TABLE NO_SUCH_TABLE",
    };
    for (const char* statement : failing) {
        const std::string executed = messageOf([&] { c->execute(statement); });
        const std::string prepared = messageOf([&] { c->query(statement); });
        EXPECT_NE(executed, "<no error>") << statement;
        EXPECT_EQ(executed, prepared) << statement;
    }
    EXPECT_NE(messageOf([&] { c->execute("DELETE FROM \"Таблица\""); }).find("Таблица"),
              std::string::npos);
    // Nothing of it reached the table, and the connection works on.
    c->execute("INSERT INTO T VALUES (2, 'b')");
    EXPECT_EQ(seenByOther("SELECT LIST(NAME) FROM (SELECT NAME FROM T ORDER BY ID)"), "a,b");
}

// The attachment is ended from outside (as a database administrator or a server shutdown
// does): the statement fails with the engine's message instead of seeming to succeed, nothing
// of it is stored, and the connection can still be closed.
TEST_F(FirebirdExecute, AStatementOnALostAttachmentFails) {
    for (const bool inTransaction : {false, true}) {
        SCOPED_TRACE(inTransaction ? "in a transaction" : "on its own");
        auto victim = db.open();
        const std::string id = scalar(*victim, "SELECT CURRENT_CONNECTION FROM RDB$DATABASE");
        if (inTransaction) {
            victim->beginTransaction();
            victim->execute("INSERT INTO T VALUES (1, 'before')");
        }
        other->execute("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = " + id);
        const std::string message =
            messageOf([&] { victim->execute("INSERT INTO T VALUES (2, 'after')"); });
        EXPECT_NE(message.find("connection shutdown"), std::string::npos) << message;
        EXPECT_NE(messageOf([&] { victim->execute("CREATE TABLE U (A INTEGER)"); }), "<no error>");
        try {
            victim->close();
        } catch (const DbError&) {
            // Detaching a lost attachment may report the loss once more.
        }
        EXPECT_FALSE(victim->connected());
        EXPECT_EQ(seenByOther("SELECT COUNT(*) FROM T"), "0");
        EXPECT_EQ(seenByOther("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'U'"),
                  "0");
    }
}

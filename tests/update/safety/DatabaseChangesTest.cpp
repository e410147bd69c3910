// The rehearsal's report of changes, read from real Firebird databases made by the test.

#include "update/safety/DatabaseChanges.h"

#include "platform/db/ConnectionString.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using update::safety::DatabaseSnapshot;

// Each test gets a new, empty Firebird database in its own temporary folder. Each helper opens a
// connection of its own and closes it before it returns, so no connection stays open from one step
// to the next.
class DatabaseChangesTest : public ::testing::Test {
protected:
    DatabaseChangesTest() { platform::db::createFirebirdDatabase(connectionString)->close(); }

    // Runs the statements in order on one connection, then closes it. Because snapshot opens a new
    // connection, it sees whatever these statements left behind.
    void execute(const std::vector<std::string>& statements) {
        const auto connection = platform::db::openConnection(connectionString);
        for (const std::string& statement : statements) {
            connection->execute(statement);
        }
        connection->close();
    }

    DatabaseSnapshot snapshot() {
        const auto connection = platform::db::openConnection(connectionString);
        DatabaseSnapshot result = update::safety::takeSnapshot(*connection);
        connection->close();
        return result;
    }

    testsupport::TempDir dir;
    // dir is declared first, so it is initialised before this string is built from its path. The
    // constructor body, which makes the database file, runs after both.
    std::string connectionString = platform::db::firebirdConnectionString(
        (dir / "changes.fdb").string(), "SYSDBA", "masterkey");
};

// Each column is reported with the type its definition gave, as an administrator reads and
// writes it, whatever code the catalogue keeps it under.
TEST_F(DatabaseChangesTest, ColumnsAreReportedWithTheirSqlTypes) {
    struct Case {
        const char* definition;
        const char* reported;
    };
    const Case cases[] = {
        {"SMALLINT", "SMALLINT"},
        {"INTEGER NOT NULL", "INTEGER NOT NULL"},
        {"BIGINT", "BIGINT"},
        {"NUMERIC(15,2)", "NUMERIC(15,2)"},
        {"NUMERIC(4,1)", "NUMERIC(4,1)"},
        {"DECIMAL(9,3)", "DECIMAL(9,3)"},
        {"DECIMAL(18,4)", "DECIMAL(18,4)"},
        {"FLOAT", "FLOAT"},
        {"DOUBLE PRECISION", "DOUBLE PRECISION"},
        {"DATE", "DATE"},
        {"TIME", "TIME"},
        {"TIMESTAMP", "TIMESTAMP"},
        {"BOOLEAN", "BOOLEAN"},
        {"CHAR(5)", "CHAR(5)"},
        {"VARCHAR(200)", "VARCHAR(200)"},
        {"VARCHAR(10) CHARACTER SET UTF8", "VARCHAR(10)"},
        {"BLOB SUB_TYPE TEXT", "BLOB SUB_TYPE TEXT"},
        {"BLOB SUB_TYPE BINARY", "BLOB SUB_TYPE BINARY"},
    };
    // Builds one table whose columns C0, C1, ... take the definitions in order. For example, the
    // second case adds "C1 INTEGER NOT NULL" to both the statement and the expected list. The
    // comparison is of whole vectors, so the snapshot must list the columns in the order they were
    // defined.
    std::string create = "CREATE TABLE T_TYPES (";
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const std::string name = "C" + std::to_string(i);
        // Only the first column goes without a leading comma, giving "CREATE TABLE T_TYPES (C0
        // SMALLINT, C1 INTEGER NOT NULL, ..." before the closing parenthesis is added.
        create += (i == 0 ? "" : ", ") + name + " " + cases[i].definition;
        expected.push_back(name + " " + cases[i].reported);
    }
    execute({create + ")"});
    EXPECT_EQ(snapshot().tables["T_TYPES"], expected);
}

// A column whose type changed is expected twice: its new definition under "new or changed" and its
// old one under "dropped or changed". A new table is reported only by its count of columns.
TEST_F(DatabaseChangesTest, TheReportNamesNewAndChangedColumnsWithTheirTypes) {
    execute({"CREATE TABLE T_PRICES (ID INTEGER NOT NULL, PRICE NUMERIC(15,2))"});
    const DatabaseSnapshot before = snapshot();
    execute({"ALTER TABLE T_PRICES ADD NOTE VARCHAR(200)",
             "ALTER TABLE T_PRICES ALTER PRICE TYPE NUMERIC(18,4)",
             "CREATE TABLE T_TEXTS (BODY BLOB SUB_TYPE TEXT, STAMP TIMESTAMP)"});
    const std::string report = update::safety::describeChanges(before, snapshot());
    for (const char* line : {"  table T_PRICES: new or changed column NOTE VARCHAR(200)\n",
                             "  table T_PRICES: new or changed column PRICE NUMERIC(18,4)\n",
                             "  table T_PRICES: dropped or changed column PRICE NUMERIC(15,2)\n",
                             "  new table T_TEXTS (2 columns)\n"}) {
        // Each expected line is searched for in the whole report, so the lines may come in any
        // order. On failure, both the missing line and the full report are printed.
        EXPECT_NE(report.find(line), std::string::npos) << line << "in\n" << report;
    }
    EXPECT_EQ(report.find("type 37"), std::string::npos) << report;
}

} // namespace

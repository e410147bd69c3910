/*
 * Tests varnex::DoIt run against a scripted connection, plus the connection-string lookup
 * GetConnectionParam. The tests cover how the database type picks the table definitions, how the
 * connection string reaches the opener, how failures are collected in errorStr, how the progress
 * ends, and how the user name is read. The fixture prepares the test library before each test and
 * clears the library's state after it. That state lasts between calls: tests read errorStr,
 * procPercent and userName after DoIt has returned.
 */
#include "varnex/DoIt.h"

#include "tests/support/ScriptedConnection.h"
#include "tests/varnex/ProgressRecorder.h"
#include "tests/varnex/ScriptedLibrary.h"
#include "varnex/GetConnectionParam.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testsupport::ScriptedConnection;

class DoItTest : public testing::Test {
protected:
    void SetUp() override { varnextest::resetLibrary(); }
    // The opener, error text and progress live in the library between calls, so they are cleared
    // to keep one test from affecting the next.
    void TearDown() override { varnex::resetState(); }
};

// Only the four exact upper-case names select a routine. A different case, an empty string or a
// leading blank falls through to the NUMBER layout that ORACLE uses: "Firebird" gives "ID NUMBER",
// not "ID INTEGER".
TEST_F(DoItTest, DatabaseTypeChoosesTheRoutineExactlyAndWithCase) {
    const struct {
        const char* databaseType;
        const char* createStart;
    } cases[] = {
        {"FIREBIRD", "create table REG_LOK18 (ID INTEGER NOT NULL"},
        {"INTRBASE", "create table REG_LOK18 (ID INTEGER NOT NULL"},
        {"MSSQL", "create table REG_LOK18 (ID INT IDENTITY(1, 1)"},
        {"ORACLE", "create table REG_LOK18 (ID NUMBER NOT NULL"},
        {"Firebird", "create table REG_LOK18 (ID NUMBER NOT NULL"},
        {"mssql", "create table REG_LOK18 (ID NUMBER NOT NULL"},
        {"", "create table REG_LOK18 (ID NUMBER NOT NULL"},
        {" MSSQL", "create table REG_LOK18 (ID NUMBER NOT NULL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.databaseType);
        // Each case runs a full DoIt, and the fixture's SetUp runs only once per test, so the
        // reset is repeated for each case.
        varnextest::resetLibrary();
        ScriptedConnection db;
        varnextest::useScriptedConnection(db);
        EXPECT_EQ(varnex::DoIt("Provider=X;", c.databaseType), 0) << varnex::errorStr();
        ASSERT_GE(db.statements().size(), 1u);
        // rfind with start position 0 can match only at position 0, so this checks that the first
        // statement starts with createStart.
        EXPECT_EQ(db.statements()[0].rfind(c.createStart, 0), 0u) << db.statements()[0];
    }
}

TEST_F(DoItTest, ConnectionStringReachesTheOpenerUnchanged) {
    std::string seen;
    ScriptedConnection db;
    varnex::setConnectionOpener([&](const std::string& s) {
        seen = s;
        return std::make_unique<varnextest::LentConnection>(db, false);
    });
    // Leading and trailing blanks and a non-ASCII path show that the text is passed byte for byte,
    // not trimmed or reparsed.
    const char* const text = " Provider=LCPI.IBProvider.2;Location=/srv/Справочник.fdb; ";
    EXPECT_EQ(varnex::DoIt(text, "FIREBIRD"), 0);
    EXPECT_EQ(seen, text);
    // The lent connection forwards close, so the scripted connection being unconnected shows that
    // DoIt closed what it opened.
    EXPECT_FALSE(db.connected());
}

TEST_F(DoItTest, EntryFromARoutineThatSucceededFailsTheCall) {
    ScriptedConnection db;
    varnextest::scriptOneForm(db);
    db.fail("insert into REG_LOK_VALUES", "value does not fit");
    varnextest::useScriptedConnection(db);
    // The failing insert makes DoIt return 1, but the run still ends with progress at 100.
    EXPECT_EQ(varnex::DoIt("Provider=X;", "MSSQL"), 1);
    EXPECT_THAT(varnex::errorStr(), HasSubstr("value does not fit"));
    EXPECT_EQ(varnex::procPercent(), 100.0);
}

TEST_F(DoItTest, FailureWhileClosingIsTheFinalEntry) {
    ScriptedConnection db;
    varnextest::useScriptedConnection(db, true);
    EXPECT_EQ(varnex::DoIt("Provider=X;", "MSSQL"), 1);
    // A failure while closing is framed like the other entries: CR CR LF before the message, then
    // CR LF and the routine name.
    EXPECT_EQ(varnex::errorStr(), "\r\r\nconnection lost while closing\r\nDoIt.");
    EXPECT_EQ(varnextest::recordedProgress().back(), 100.0);
}

TEST_F(DoItTest, FailedCommitOfTheLastColumnIsRolledBackByTheFrame) {
    ScriptedConnection db;
    varnextest::scriptOneForm(db);
    db.fail("commit", "commit refused");
    varnextest::useScriptedConnection(db);
    EXPECT_EQ(varnex::DoIt("Provider=X;", "FIREBIRD"), 1);
    // The column step's failed commit leaves the transaction open; the frame rolls it back,
    // then the connection is closed.
    ASSERT_GE(db.journal.size(), 2u);
    EXPECT_EQ(db.journal[db.journal.size() - 2], "rollback");
    EXPECT_EQ(db.journal.back(), "close");
    EXPECT_THAT(varnex::errorStr(), HasSubstr("commit refused"));
}

// The first, successful run leaves procPercent at 100. The failed connection then returns
// kConnectionFailed, with the bare exception text and no framing, and reports no new progress.
TEST_F(DoItTest, ConnectionFailureReturnsMinusOneWithTheMessageAndKeepsTheProgress) {
    ScriptedConnection db;
    varnextest::useScriptedConnection(db);
    ASSERT_EQ(varnex::DoIt("Provider=X;", "MSSQL"), 0);
    varnextest::recordedProgress().clear();
    varnex::setConnectionOpener(
        [](const std::string&) -> std::unique_ptr<platform::db::Connection> {
            throw platform::db::DbError("I/O error during \"open\" of file \"/x.fdb\"");
        });
    EXPECT_EQ(varnex::DoIt("Provider=X;", "FIREBIRD"), varnex::kConnectionFailed);
    EXPECT_EQ(varnex::errorStr(), "I/O error during \"open\" of file \"/x.fdb\"");
    EXPECT_EQ(varnex::procPercent(), 100.0);
    EXPECT_TRUE(varnextest::recordedProgress().empty());
}

TEST_F(DoItTest, ProgressIsKeptWithoutACallback) {
    // With no callback, progress is still tracked in procPercent, from 0 before the call to 100
    // after it, but nothing reaches the recorder.
    varnex::setCallBackPercent(nullptr);
    ScriptedConnection db;
    varnextest::useScriptedConnection(db);
    EXPECT_EQ(varnex::procPercent(), 0.0);
    EXPECT_EQ(varnex::DoIt("Provider=X;", "MSSQL"), 0);
    EXPECT_EQ(varnex::procPercent(), 100.0);
    EXPECT_TRUE(varnextest::recordedProgress().empty());
}

// The key matches in any case and with blanks around it. The value is trimmed and upper-cased,
// Cyrillic too. A missing key gives "", and so does a value with no closing ';', as the last case
// shows.
TEST_F(DoItTest, UserNameIsTheUpperCasedUserIdOfTheConnectionString) {
    const struct {
        const char* connectionString;
        const char* userName;
    } cases[] = {
        {"Provider=OraOLEDB.Oracle.1;User ID=scott;Data Source=x;", "SCOTT"},
        {"Provider=OraOLEDB.Oracle.1;user id =  Scott  ;", "SCOTT"},
        {"Provider=OraOLEDB.Oracle.1;USER ID=пётр;", "ПЁТР"},
        {"Provider=OraOLEDB.Oracle.1;Data Source=x;", ""},
        {"Provider=OraOLEDB.Oracle.1;User ID=scott", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.connectionString);
        ScriptedConnection db;
        varnextest::useScriptedConnection(db);
        varnex::DoIt(c.connectionString, "ORACLE");
        EXPECT_EQ(varnex::userName(), c.userName);
    }
}

// "source" matches inside "Data Source", and "User ID" is first found inside "Old User ID", so the
// value is "x" and not "y".
TEST(GetConnectionParam, FindsTheKeyAsAPlainSubstringIgnoringCase) {
    const struct {
        const char* s;
        const char* key;
        const char* value;
    } cases[] = {
        {"Provider=SQLOLEDB.1;User ID=sa;Password=x;", "User ID", "sa"},
        {"  provider=a; USER ID =  sa  ; ", "user id", "sa"},
        {"Provider=SQLOLEDB.1;User ID=sa", "User ID", ""},
        {"Provider=SQLOLEDB.1;", "User ID", ""},
        {"Provider=SQLOLEDB.1;User ID", "User ID", ""},
        // A plain substring: the first occurrence wins, inside another key too.
        {"Provider=a;Old User ID=x;User ID=y;", "User ID", "x"},
        {"Provider=a;Data Source=db;", "source", "db"},
        {"Location=/srv/Справочник.fdb;", "location", "/srv/Справочник.fdb"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(varnex::GetConnectionParam(c.s, c.key), c.value) << c.s;
    }
}

} // namespace

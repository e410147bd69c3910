/*
 * Tests ExecuteScriptFile, which runs an XML script of groups of E statements in document order.
 * Each group's and element's CONDITION is checked against the database as it stands at that
 * moment. STOP_ON_EXCEPTION decides whether a failure ends its group and fails the call, and
 * LOG_ERROR whether the failure is logged. The EngineTest fixture supplies the engine, host,
 * context and connection factory. useFirebird runs against an embedded database whose rows are
 * read back with rowsOfT and scalar, while useScripted records the statements and journal of a
 * scripted connection. Progress goes to the host's bar, and failures and skipped conditions go to
 * the host's log.
 */
#include "update/engine/ScriptFile.h"

#include "tests/update/engine/EngineFixture.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <utility>

namespace {

using enginetest::EngineTest;
using enginetest::scalar;
using update::engine::ExecuteScriptFile;

class ScriptFileTest : public EngineTest {
protected:
    // CurrentItemShare is how far the bar moves for the whole file: ProgressSplitsTheShare starts
    // at 10 and ends at 10 + 100 = 110.
    ScriptFileTest() {
        host.setBarMaximum(100);
        context.CurrentItemShare = 100;
    }
    // The rows of T(A) as text, in order.
    std::string rowsOfT() {
        auto c = inspect();
        std::string out;
        // Ordered by A so the text does not depend on insertion order; each value is followed by
        // ';', so an empty table gives "" and rows 1 and 2 can't be mistaken for a single 12.
        for (auto q = c->query("SELECT A FROM T ORDER BY A"); !q->eof(); q->next()) {
            out += q->text(0) + ";";
        }
        return out;
    }
};

// The CREATE guard finds T missing and runs; element conditions are checked after the statements
// before them, so EXIST_FIELD(T, A) already sees the new table. When AGAIN is reached T exists, so
// its guard fails; had its CREATE TABLE run, it would have failed and been logged, and the log is
// empty.
TEST_F(ScriptFileTest, GroupsRunInOrderAndConditionsSeeEarlierStatements) {
    useFirebird();
    const std::string path = writeScript("s.xml", R"(
<CREATE CONDITION="NOT_EXIST_TABLE(T);">
  <E STOP_ON_EXCEPTION="1" LOG_ERROR="1">CREATE TABLE T (A INTEGER, B VARCHAR(40))</E>
  <E CONDITION="EXIST_FIELD(T, A);" STOP_ON_EXCEPTION="1" LOG_ERROR="1">INSERT INTO T (A, B) VALUES (1, '&lt;USER&gt;')</E>
  <E CONDITION="NOT_EXIST_FIELD(T, C);" STOP_ON_EXCEPTION="1" LOG_ERROR="1"><![CDATA[INSERT INTO T (A, B) VALUES (2, 'Привет; мир')]]></E>
</CREATE>
<AGAIN CONDITION="NOT_EXIST_TABLE(T);">
  <E STOP_ON_EXCEPTION="1" LOG_ERROR="1">CREATE TABLE T (A INTEGER)</E>
</AGAIN>
)");
    EXPECT_TRUE(ExecuteScriptFile(engine, path));
    EXPECT_EQ(rowsOfT(), "1;2;");
    auto c = inspect();
    // The escaped '&lt;USER&gt;' reaches the engine as <USER>, which is replaced by the login name
    // before the statement runs.
    EXPECT_EQ(scalar(*c, "SELECT B FROM T WHERE A = 1"), "ADMIN");
    // The semicolon in the CDATA text stays in the value: a statement is sent whole, not split at
    // ';', and its Cyrillic letters survive.
    EXPECT_EQ(scalar(*c, "SELECT B FROM T WHERE A = 2"), "Привет; мир");
    EXPECT_TRUE(log().empty());
    // One Firebird open serves every statement of the file.
    EXPECT_EQ(factory.firebirdCalls.size(), 1u);
    ASSERT_TRUE(context.connections.fibDB);
    // The run's connection in context.connections is still open after ExecuteScriptFile returns.
    EXPECT_TRUE(context.connections.fibDB->connected()) << "the driver closes it";
}

// The stop ends only its own group: rows 4 and 5 are never inserted, yet the third group still
// runs and inserts 6, while the stopping failure makes the whole call return false.
TEST_F(ScriptFileTest, FailuresByFlags) {
    useFirebird();
    // " 1 " counts as set despite the spaces; "true" and "yes" do not, so the second NULL insert
    // neither stops its group nor is logged, and the unflagged insert into MISSING fails silently.
    const std::string path = writeScript("s.xml", R"(
<SETUP><E>CREATE TABLE T (A INTEGER NOT NULL)</E></SETUP>
<STOPS>
  <E>INSERT INTO T VALUES (1)</E>
  <E>INSERT INTO T VALUES (2)</E>
  <E STOP_ON_EXCEPTION=" 1 " LOG_ERROR="0">INSERT INTO NOPE VALUES (3)</E>
  <E>INSERT INTO T VALUES (4)</E>
  <E>INSERT INTO T VALUES (5)</E>
</STOPS>
<GOES_ON>
  <E LOG_ERROR="1">INSERT INTO T VALUES (NULL)</E>
  <E STOP_ON_EXCEPTION="true" LOG_ERROR="yes">INSERT INTO T VALUES (NULL)</E>
  <E>INSERT INTO MISSING VALUES (1)</E>
  <E>INSERT INTO T VALUES (6)</E>
</GOES_ON>
)");
    EXPECT_FALSE(ExecuteScriptFile(engine, path));
    EXPECT_EQ(rowsOfT(), "1;2;6;");
    const auto lines = log();
    // Two entries: the stopping failure and the logged one, each with its statement as detail.
    ASSERT_EQ(std::count(lines.begin(), lines.end(), "/*"), 4);
    // A stopping failure is logged even with LOG_ERROR="0"; its entry names the 1-based group and
    // element, then the script file, then the error heading.
    EXPECT_EQ(lines[1], "Операция:группа 2, элемент 3");
    EXPECT_EQ(lines[2], "Источник:" + path);
    EXPECT_EQ(lines[3], "Ошибка:");
    const auto detail = std::find(lines.begin(), lines.end(), "INSERT INTO NOPE VALUES (3)");
    ASSERT_NE(detail, lines.end());
    EXPECT_EQ(*(detail - 1), "*/");
    EXPECT_EQ(*(detail + 1), "/*");
    // The logged NULL failure is the first element of the third group.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Операция:группа 3, элемент 1"), lines.end());
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "INSERT INTO T VALUES (NULL)"), 1);
}

TEST_F(ScriptFileTest, LoggedFailureAloneKeepsTheScriptSuccessful) {
    useFirebird();
    const std::string path = writeScript("s.xml", R"(
<G><E LOG_ERROR="1">INSERT INTO NOPE VALUES (1)</E></G>)");
    EXPECT_TRUE(ExecuteScriptFile(engine, path));
    EXPECT_FALSE(log().empty());
}

// The hook records, at each process-messages call, whether the Firebird connection then holds an
// open transaction: a failure leaves it open, the next successful statement (element 3) ends it,
// and the one left by element 4 is gone by the BLOB-field phase.
TEST_F(ScriptFileTest, AFailedStatementLeavesTheTransactionOpenUntilTheNextSuccess) {
    useFirebird();
    std::vector<std::pair<std::string, bool>> seen;
    host.onProcessMessages = [&] {
        const auto& c = context.connections.fibDB;
        seen.emplace_back(host.statusCaption(), c && c->connected() && c->inTransaction());
    };
    const std::string path = writeScript("s.xml", R"(
<G>
  <E>CREATE TABLE T (A INTEGER)</E>
  <E>INSERT INTO NOPE VALUES (1)</E>
  <E>INSERT INTO T VALUES (7)</E>
  <E>INSERT INTO NOPE VALUES (2)</E>
</G>)");
    // Failures without flags neither stop anything nor fail the call.
    EXPECT_TRUE(ExecuteScriptFile(engine, path));
    // Before each statement runs, then after its progress step.
    const std::vector<std::pair<std::string, bool>> expected = {
        {"выполнение скриптов", false},   {"группа 1, элемент 1", false},
        {"группа 1, элемент 1", false},   {"группа 1, элемент 2", false},
        {"группа 1, элемент 2", true},    {"группа 1, элемент 3", true},
        {"группа 1, элемент 3", false},   {"группа 1, элемент 4", false},
        {"группа 1, элемент 4", true},    {"заполнение BLOB-полей", false},
        {"заполнение BLOB-полей", false},
    };
    EXPECT_EQ(seen, expected);
    // Only the row of element 3 remains.
    EXPECT_EQ(rowsOfT(), "7;");
}

// T is created on a separate connection that goes out of scope, so only the inserts use the run's
// connection.
TEST_F(ScriptFileTest, ALostConnectionReachesTheCallerAndKeepsWhatWasCommitted) {
    useFirebird();
    {
        auto c = enginetest::openDatabase(dbPath);
        c->execute("CREATE TABLE T (A INTEGER)");
    }
    factory.loseAfter = 2;
    const std::string path = writeScript("s.xml", R"(
<G>
  <E>INSERT INTO T VALUES (1)</E>
  <E>INSERT INTO T VALUES (2)</E>
  <E>INSERT INTO T VALUES (3)</E>
  <E>INSERT INTO T VALUES (4)</E>
</G>)");
    // A lost connection is not a statement failure that the flags govern: the DbError leaves
    // ExecuteScriptFile, and with loseAfter at 2 rows 1 and 2 stay in T.
    EXPECT_THROW(ExecuteScriptFile(engine, path), platform::db::DbError);
    context.connections.closeAll();
    EXPECT_EQ(rowsOfT(), "1;2;");
}

TEST_F(ScriptFileTest, AConnectionThatCannotBeOpenedLeaves) {
    useFirebird();
    // The location names a database file that does not exist; failing to open it throws out of
    // ExecuteScriptFile instead of returning false.
    context.UpdaterState.RunConnectionString =
        "Provider=LCPI.IBProvider.2;Location=" + programDir.str() + "/none.fdb";
    const std::string path = writeScript("s.xml", "<G><E>SELECT 1 FROM RDB$DATABASE</E></G>");
    EXPECT_THROW(ExecuteScriptFile(engine, path), platform::db::DbError);
}

// Only a statement whose whole text is the word commit, in any letter case, is dropped; a trailing
// semicolon or a leading space makes it an ordinary statement, and the text is sent untrimmed,
// trailing newline included.
TEST_F(ScriptFileTest, CommitWordIsNotSent) {
    useScripted("MSSQL");
    const std::string path = writeScript("s.xml", R"(
<G>
  <E STOP_ON_EXCEPTION="1">commit</E>
  <E STOP_ON_EXCEPTION="1">CoMmIt</E>
  <E>COMMIT;</E>
  <E> commit</E>
  <E>UPDATE X SET Y = :Z;
</E>
</G>)");
    EXPECT_TRUE(ExecuteScriptFile(engine, path));
    EXPECT_EQ(factory.last().statements(),
              (std::vector<std::string>{"COMMIT;", " commit", "UPDATE X SET Y = :Z;\n"}));
}

TEST_F(ScriptFileTest, ProgressSplitsTheShare) {
    useScripted("MSSQL");
    host.setBarMaximum(200);
    host.setBarPosition(10);
    const std::string path = writeScript("s.xml", R"(
<G1><E>S1</E></G1>
<G2><E>S2</E><E>S3</E><E>S4</E><E>S5</E><E>S6</E></G2>
<G3 CONDITION="EXIST_TABLE(NOPE);"><E>S7</E></G3>
<G4><E CONDITION="EXIST_TABLE(NOPE);">S8</E></G4>
<G5></G5>
)");
    host.onProcessMessages = nullptr;
    // Positions recorded before the call are cut off, so the history holds only this run.
    const auto before = host.barPositionHistory().size();
    EXPECT_TRUE(ExecuteScriptFile(engine, path));
    // From 10: the first group adds 16 for 26; the second group's elements add 3.2 each, so 29.2,
    // 32.4, 35.6, 38.8 and 42 round to 29, 32, 36, 39 and 42; one more step of 16 gives 58.
    const std::vector<int> history(host.barPositionHistory().begin() +
                                       static_cast<std::ptrdiff_t>(before),
                                   host.barPositionHistory().end());
    // 80 % of 100 over five groups: 16 per group, 3.2 per element of the second group; the
    // jump to the full share comes at the end.
    EXPECT_EQ(history, (std::vector<int>{26, 29, 32, 36, 39, 42, 58, 110}));
}

// Skipped conditions stay silent until LogCheckErrors is set. Then a failed group guard is logged
// with the group's number and element name. A failed element guard is logged with the group and
// script numbers, then the group name, two spaces and the statement, its entities decoded but
// <USER> left unreplaced.
TEST_F(ScriptFileTest, FailedConditionsAreLoggedOnlyWithTheSwitch) {
    useScripted("ORACLE");
    const std::string path = writeScript("s.xml", R"(
<GROUP_A CONDITION="EXIST_TABLE(NOPE);"><E>S1</E></GROUP_A>
<GROUP_B><E>S2</E><E CONDITION="EXIST_TABLE(NOPE);">INSERT '&lt;USER&gt;'</E></GROUP_B>
)");
    EXPECT_TRUE(ExecuteScriptFile(engine, path));
    EXPECT_TRUE(log().empty());

    context.LogCheckErrors = true;
    EXPECT_TRUE(ExecuteScriptFile(engine, path));
    const auto lines = log();
    EXPECT_NE(
        std::find(lines.begin(), lines.end(), "Не выполнены условия выполнения для группы №1"),
        lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "GROUP_A"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "Не выполнены условия выполнения для группы №2 скрипт №2"),
              lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "GROUP_B  INSERT '<USER>'"), lines.end());
    // The Oracle run's journal holds no commit at all.
    const auto& journal = factory.last().journal;
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "commit"), 0)
        << "Oracle commits on its own";
}

// An unclosed document and one under another root element both end the call with false: the log
// names the script run and a file access error, the bar stays at 5 and no statement is sent.
TEST_F(ScriptFileTest, AFileThatIsNoScriptIsAbandoned) {
    useScripted("MSSQL");
    host.setBarPosition(5);
    for (const std::string content : {"<SCRIPTS><G>", "<OTHER><G><E>S</E></G></OTHER>"}) {
        const auto path = programDir / "bad.xml";
        testsupport::writeFile(path, content);
        // Cleared so that each content is judged by its own log alone.
        host.clearLog();
        EXPECT_FALSE(ExecuteScriptFile(engine, path.string()));
        const auto lines = log();
        ASSERT_GE(lines.size(), 5u);
        EXPECT_EQ(lines[1], "Операция:выполнение скриптов");
        EXPECT_EQ(lines[4], "Ошибка доступа к файлу");
        EXPECT_EQ(host.barPosition(), 5);
        EXPECT_TRUE(factory.last().statements().empty());
    }
}

} // namespace

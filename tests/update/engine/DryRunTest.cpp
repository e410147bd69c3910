/*
 * Tests for the dry run of the DB_UPDATE section, which reports what each configured item would do
 * without changing the database. The fixture sends every connection through a ReadOnlyFactory that
 * wraps the scripted factory. dryRun writes the given DB_UPDATE into updcfg.xml, loads it into the
 * context and returns the text report. An optional SqlScript also collects the statements as a
 * runnable script. Tests then check the journal of each handed-out connection, the report text and
 * JSON, and the generated script.
 */
#include "update/engine/DryRun.h"

#include "tests/support/ParsedJson.h"
#include "tests/support/TextMatch.h"
#include "tests/update/engine/EngineFixture.h"

#include <gtest/gtest.h>
#include <sstream>

namespace {

using enginetest::EngineTest;
using platform::xml::Document;
using testsupport::contains;
using testsupport::ScriptedConnection;
using testsupport::ScriptedRows;
using update::engine::dryRunDatabaseUpdate;
using update::engine::ReadOnlyFactory;
using update::engine::SqlScript;

class DryRunTest : public EngineTest {
protected:
    // Replacing the base fixture's factory means every connection the engine opens in these tests
    // goes through readOnly.
    DryRunTest() { context.factory = &readOnly; }

    std::string dryRun(const std::string& dbUpdate, SqlScript* sql = nullptr) {
        testsupport::writeFile(programDir / "updcfg.xml",
                               "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ROOT>" + dbUpdate +
                                   "</ROOT>");
        // The document is kept in the context, so the DB_UPDATE node passed on belongs to a
        // document that outlives the call.
        context.ConfigDocument.emplace(Document::load((programDir / "updcfg.xml").string()));
        std::ostringstream report;
        dryRunDatabaseUpdate(context, context.ConfigDocument->root().child("DB_UPDATE"), report,
                             sql);
        return report.str();
    }

    // factory is a base-class member, so it is fully built before readOnly takes it.
    ReadOnlyFactory readOnly{factory};
};

TEST_F(DryRunTest, ServerDatabasesReceiveOnlyQueriesThatRead) {
    // The same scenario runs for both server types; handedOut is cleared so each pass checks only
    // its own connections.
    for (const std::string type : {"MSSQL", "ORACLE"}) {
        factory.handedOut.clear();
        useScripted(type);
        // Each scripted connection knows two tables with one column each. Queries matching
        // COUNT(*) return 1, the user_All_tables listing names CX_CATALOG, and the GUID query
        // yields two keys, present and absent.
        factory.prepare = [](ScriptedConnection& c) {
            c.tables = {"CX_CATALOG", "CX_PICTURE"};
            c.tableColumns = {{"CX_CATALOG", "ID"}, {"CX_PICTURE", "IMAGE_GUID"}};
            c.answer("COUNT(*)", ScriptedRows{{"N"}, {}, {{"1"}}});
            c.answer("user_All_tables", ScriptedRows{{"TABLE_NAME"}, {}, {{"CX_CATALOG"}}});
            c.answer("SELECT IMAGE_GUID", ScriptedRows{{"K"}, {}, {{"present"}, {"absent"}}});
        };
        // Only present.lob exists, holding 5 bytes, so the report must show one key with its size
        // and the other as missing.
        std::filesystem::create_directories(programDir / "Data");
        testsupport::writeFile(programDir / "Data" / "present.lob", "12345");
        // The group's condition passes, so its UPDATE would run. The second statement's
        // NOT_EXIST_FIELD check fails because CX_CATALOG has ID, so that DROP must be reported as
        // not running and left out of the script.
        writeScript("s.xml", R"(<G CONDITION="EXIST_TABLE(CX_CATALOG);EXIST_VIEW(V);">
  <E STOP_ON_EXCEPTION="1">UPDATE CX_CATALOG SET ID = ID</E>
  <E CONDITION="NOT_EXIST_FIELD(CX_CATALOG, ID);">DROP TABLE CX_CATALOG</E>
</G>
<P MOVE_BLOB="1" TABLE_NAME="CX_PICTURE" BLOB_FIELD_1="IMAGE" GUID_FIELD_1="IMAGE_GUID">
  <E LOG_ERROR="1">UPDATE CX_PICTURE SET IMAGE = NULL</E>
</P>)");
        SqlScript sql;
        // The second item names a library file that does not exist, which the report lists as
        // missing.
        const std::string report = dryRun(
            R"(<DB_UPDATE><I SUBD="MSSQL,ORACLE" TIME_PERCENT="50" SOURCE="0" FILENAME="s.xml"/>
<I SUBD="MSSQL,ORACLE" TIME_PERCENT="50" SOURCE="1" FILENAME="none.so"/></DB_UPDATE>)",
            &sql);

        ASSERT_FALSE(factory.handedOut.empty()) << type;
        // The read-only rule checked on every connection: nothing executed, no blob written, no
        // commit, and each statement sent began with SELECT in either case.
        for (const ScriptedConnection* c : factory.handedOut) {
            for (const std::string& entry : c->journal) {
                EXPECT_FALSE(entry.starts_with("exec:") || entry.starts_with("blob:") ||
                             entry == "commit")
                    << type << ": " << entry;
            }
            for (const std::string& statement : c->statements()) {
                EXPECT_TRUE(statement.starts_with("SELECT") || statement.starts_with("select"))
                    << type << ": " << statement;
            }
        }
        EXPECT_TRUE(contains(report, "statement: UPDATE CX_CATALOG SET ID = ID\n"
                                     "        STOP_ON_EXCEPTION 1, LOG_ERROR 0\n"
                                     "        would run: yes"))
            << report;
        EXPECT_TRUE(contains(report, "DROP TABLE CX_CATALOG\n        STOP_ON_EXCEPTION 0, "
                                     "LOG_ERROR 0\n        would run: no"))
            << report;
        // Lob paths are the program folder's Data directory plus the key and .lob.
        EXPECT_TRUE(
            contains(report, "present: " + programDir.str() + "/Data/present.lob (5 bytes)"))
            << report;
        EXPECT_TRUE(contains(report, "absent: " + programDir.str() + "/Data/absent.lob (missing)"));
        EXPECT_TRUE(contains(report, "none.so (missing)"));
        // The version row the run would write appears too, with the dialect's date function.
        EXPECT_TRUE(contains(report, type == "ORACLE" ? "SYSDATE" : "GETDATE()"));
        // The connection string's password must not leak into the report.
        EXPECT_FALSE(contains(report, "Password=p")) << report;

        // Each statement ends with the dialect's separator: a slash line for Oracle and GO for
        // MSSQL.
        const std::string script = sql.text(update::engine::dialectOf(type));
        const std::string end = type == "ORACLE" ? "\n/\n" : "\nGO\n";
        EXPECT_TRUE(contains(script, "UPDATE CX_CATALOG SET ID = ID" + end)) << script;
        // The MOVE_BLOB item shows up as dropping the GUID column, with a comment marking where
        // the update would load the blob.
        EXPECT_TRUE(contains(script, "ALTER TABLE CX_PICTURE DROP COLUMN IMAGE_GUID" + end));
        EXPECT_FALSE(contains(script, "DROP TABLE"));
        EXPECT_TRUE(contains(script, "/* here the update loads CX_PICTURE.IMAGE"));
    }
}

TEST_F(DryRunTest, AMissingScriptFileAndAStatementOfAnUnreadableFileAreReported) {
    useScripted("MSSQL");
    testsupport::writeFile(programDir / "bad.xml", "<NOT_SCRIPTS/>");
    // gone.xml does not exist and bad.xml has the wrong root, so one is reported as missing and
    // the other as unreadable, each on an indented line under its name.
    const std::string report = dryRun(
        R"(<DB_UPDATE><I SUBD="MSSQL" TIME_PERCENT="1" SOURCE="0" FILENAME="gone.xml"/><I SUBD="MSSQL" TIME_PERCENT="1" SOURCE="0" FILENAME="bad.xml"/></DB_UPDATE>)");
    EXPECT_TRUE(contains(report, "gone.xml\n    missing: ")) << report;
    EXPECT_TRUE(contains(report, "bad.xml\n    unreadable: ")) << report;
}

// scriptTerminator picks a terminator no statement contains. Traced through the cases: ^ by
// default, !! when a statement holds ^, ^^ when ^ and !! are both taken, ~~ when ^^, !!, #$# and
// @@@ all appear, and ~~~ when ~~ appears as well.
TEST(SqlScriptTerminator, IsHeldByNoStatement) {
    const struct {
        std::vector<std::string> statements;
        std::string terminator;
    } cases[] = {
        {{}, "^"},
        {{"SELECT 'a^b' FROM T"}, "!!"},
        {{"x ^", "y !!"}, "^^"},
        {{"^^ !! #$# @@@"}, "~~"},
        {{"^^ !! #$# @@@ ~~"}, "~~~"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(update::engine::scriptTerminator(c.statements), c.terminator);
    }
}

} // namespace

namespace {

// A catalogue query that fails stops the dry run: what was found before it stays in the report,
// which says that it did not finish, in its text and in its JSON alike.
TEST_F(DryRunTest, AStoppedDryRunKeepsWhatItFoundAndSaysItDidNotFinish) {
    useScripted("MSSQL");
    factory.prepare = [](ScriptedConnection& c) {
        c.tables = {"CX_CATALOG"};
        c.answer("user_All_tables", ScriptedRows{{"TABLE_NAME"}, {}, {{"CX_CATALOG"}}});
        // Both view lookups fail, so checking EXIST_VIEW(V) for group B throws DbError and the dry
        // run stops there.
        c.fail("INFORMATION_SCHEMA.VIEWS", "the catalogue is gone");
        c.fail("sysobjects", "the catalogue is gone");
    };
    writeScript("s.xml", R"(<A><E>UPDATE CX_CATALOG SET ID = ID</E></A>
<B CONDITION="EXIST_VIEW(V);"><E>DROP VIEW V</E></B>)");
    testsupport::writeFile(programDir / "updcfg.xml",
                           R"(<?xml version="1.0" encoding="UTF-8"?><ROOT><DB_UPDATE>
<I SUBD="MSSQL" TIME_PERCENT="100" SOURCE="0" FILENAME="s.xml"/></DB_UPDATE></ROOT>)");
    context.ConfigDocument.emplace(Document::load((programDir / "updcfg.xml").string()));
    // Filling a DryRunReport rather than a stream keeps the partial results readable after the
    // throw.
    update::engine::DryRunReport report;
    EXPECT_THROW(update::engine::dryRunDatabaseUpdate(
                     context, context.ConfigDocument->root().child("DB_UPDATE"), report, nullptr),
                 platform::db::DbError);
    EXPECT_FALSE(report.finished);
    ASSERT_EQ(report.items.size(), 1U);
    ASSERT_EQ(report.items[0].groups.size(), 1U) << "the group whose check failed is left out";
    // Group A has no condition, so its element is kept and marked to run.
    EXPECT_TRUE(report.items[0].groups[0].elements.at(0).wouldRun);

    std::ostringstream text;
    update::engine::writeDryRun(report, text);
    EXPECT_TRUE(contains(text.str(), "statement: UPDATE CX_CATALOG SET ID = ID")) << text.str();
    // The version row belongs only to a finished run, so it is absent from the text and null in
    // the JSON.
    EXPECT_FALSE(contains(text.str(), "BO_VERSION")) << text.str();
    const testsupport::ParsedJson json(update::engine::dryRunJson(report).dump());
    EXPECT_EQ(json.scalar("finished"), "false");
    EXPECT_EQ(json.size("items.0.groups"), 1U);
    EXPECT_EQ(json.text("items.0.groups.0.elements.0.statement"), "UPDATE CX_CATALOG SET ID = ID");
    EXPECT_EQ(json.scalar("version_row"), "null");
}

} // namespace

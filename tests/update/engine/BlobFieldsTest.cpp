/*
 * Tests how BLOB columns are filled from data files. collectBlobDescriptions turns a group's
 * numbered BLOB_FIELD_n and GUID_FIELD_n attributes into engine.BlobDescrList. When a group has
 * MOVE_BLOB set, running its script looks up each row's key as Data/<key>.lob under programDir,
 * stores that file's bytes in the BLOB column, and then drops the key column. The fixture gives
 * the item the whole of a 100-step bar, writes data files and builds a DOCS table script. Firebird
 * tests check the stored values, the log, the bar, forced writes and peak memory, while scripted
 * MSSQL and Oracle connections show the statements sent and how failures are handled in each
 * dialect.
 */
#include "update/engine/BlobFields.h"

#include "tests/support/ForcedWrites.h"
#include "tests/update/engine/EngineFixture.h"
#include "update/engine/ScriptFile.h"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <random>

namespace {

using enginetest::EngineTest;
using enginetest::scalar;
using platform::xml::Document;
using update::engine::collectBlobDescriptions;
using update::engine::ExecuteScriptFile;
using update::engine::TBlobDescr;

// The seeded mt19937 makes the bytes the same for a given seed; each byte is the low eight bits of
// one draw.
std::string randomBytes(std::size_t size, unsigned seed) {
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) {
        c = static_cast<char>(generator() & 0xFF);
    }
    return bytes;
}

// Peak resident memory of this process in KiB.
long peakResidentKiB() {
    // Linux only: VmHWM in /proc/self/status is the peak resident set size. The function returns 0
    // when the file or the line is missing.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            // substr(6) skips "VmHWM:", and stol skips the leading spaces and stops at the " kB"
            // unit.
            return std::stol(line.substr(6));
        }
    }
    return 0;
}

class BlobFieldsTest : public EngineTest {
protected:
    BlobFieldsTest() {
        // With a bar maximum of 100 and a share of 100 for the item, a finished fill leaves the
        // bar at exactly 100.
        host.setBarMaximum(100);
        context.CurrentItemShare = 100;
        std::filesystem::create_directories(programDir / "Data");
    }
    void dataFile(const std::string& id, const std::string& bytes) {
        // Data files are named by the row's key plus ".lob" and sit directly in programDir/Data.
        testsupport::writeFile(programDir / "Data" / (id + ".lob"), bytes);
    }
    // DOCS with keys and two BLOB columns, rows a, b and e.
    std::string docsScript(const std::string& groupAttributes) {
        // MOVE_BLOB=" 1 " has spaces around the value and still turns filling on. Rows 1 to 3
        // carry the keys a, b and e, with rows 2 and 3 already holding 'old'. Row 4 has a NULL
        // key, so it is never looked up and keeps 'kept'.
        return writeScript("s.xml", R"(
<DOCS_TABLE>
  <E STOP_ON_EXCEPTION="1">CREATE TABLE DOCS (ID INTEGER, KEYF VARCHAR(38), CONTENT BLOB SUB_TYPE 0, CONTENT2 BLOB SUB_TYPE 0)</E>
</DOCS_TABLE>
<DOCS_ROWS MOVE_BLOB=" 1 " TABLE_NAME="DOCS" )" +
                                        groupAttributes + R"(>
  <E STOP_ON_EXCEPTION="1">INSERT INTO DOCS VALUES (1, 'a', NULL, NULL)</E>
  <E STOP_ON_EXCEPTION="1">INSERT INTO DOCS VALUES (2, 'b', 'old', NULL)</E>
  <E STOP_ON_EXCEPTION="1">INSERT INTO DOCS VALUES (3, 'e', 'old', NULL)</E>
  <E STOP_ON_EXCEPTION="1">INSERT INTO DOCS VALUES (4, NULL, 'kept', NULL)</E>
</DOCS_ROWS>
)");
    }
    std::string blobOf(const std::string& column, int id) {
        auto c = inspect();
        return scalar(*c, "SELECT " + column + " FROM DOCS WHERE ID = " + std::to_string(id));
    }
};

// A bare Engine without the fixture: descriptors follow the order of the attributes, so index 2
// comes before index 1, and each BLOB_FIELD_n is paired with the GUID_FIELD_n of the same index.
// The lowercase blob_field_X still adds a third descriptor, but with empty column names.
TEST(BlobCollection, OnePerBlobFieldAttributeInOrder) {
    testsupport::RecordingHost host;
    update::run::RunContext context(host);
    update::engine::Engine engine(context);
    const Document doc = Document::parse(
        R"(<G TABLE_NAME="T" GUID_FIELD_2="K2" BLOB_FIELD_2="B2" BLOB_FIELD_1="B1" GUID_FIELD_1="K1" blob_field_X="b"/>)",
        "g.xml");
    collectBlobDescriptions(engine, doc.root());
    const std::vector<TBlobDescr> expected = {{"T", "B2", "K2"}, {"T", "B1", "K1"}, {"T", "", ""}};
    EXPECT_EQ(engine.BlobDescrList, expected);

    engine.BlobDescrList.clear();
    // A group that has TABLE_NAME but no BLOB_FIELD attributes adds no descriptor.
    collectBlobDescriptions(engine, Document::parse(R"(<G TABLE_NAME="T"/>)", "g.xml").root());
    EXPECT_TRUE(engine.BlobDescrList.empty());
}

TEST_F(BlobFieldsTest, FillsFromDataFilesAndDropsTheKey) {
    useFirebird();
    const std::string a = randomBytes(200000, 1);
    dataFile("a", a);
    dataFile("e", "");
    const std::string path = docsScript(R"(BLOB_FIELD_1="CONTENT" GUID_FIELD_1="KEYF")");
    // The run as a whole fails because b's file is missing, yet rows a and e are still filled.
    EXPECT_FALSE(ExecuteScriptFile(engine, path)) << "b has no data file";
    // The run's connections are closed before a separate connection inspects the results.
    context.connections.closeAll();

    EXPECT_EQ(blobOf("CONTENT", 1), a);
    EXPECT_EQ(blobOf("CONTENT", 2), "old") << "a row without its file keeps its value";
    EXPECT_EQ(blobOf("CONTENT", 3), "") << "an empty file stores an empty value";
    EXPECT_EQ(blobOf("CONTENT", 4), "kept");
    auto c = inspect();
    // KEYF is gone after the fill, while both BLOB columns remain.
    EXPECT_EQ(c->columnNames("DOCS"), (std::vector<std::string>{"ID", "CONTENT", "CONTENT2"}));

    const auto lines = log();
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[1], "Операция:заполнение BLOB-полей");
    EXPECT_EQ(lines[2], "Источник:" + path);
    EXPECT_EQ(lines[4],
              "Не найден файл " + programDir.str() + "/Data/b.lob с данными из BLOB-поля");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "/*"), 1);
    EXPECT_EQ(host.barPosition(), 100);
}

// The values are written with the database's forced writes off, and are on the disk, with
// forced writes back on, when the file ends: a copy of the database file taken while the run's
// connection is still open holds them.
TEST_F(BlobFieldsTest, FilledValuesAreOnTheDiskWhenTheFileEnds) {
    useFirebird();
    const std::string a = randomBytes(3u << 20, 3);
    dataFile("a", a);
    dataFile("b", "B");
    dataFile("e", "E");
    const std::string path = docsScript(R"(BLOB_FIELD_1="CONTENT" GUID_FIELD_1="KEYF")");
    std::vector<bool> whileFilling;
    // The callback records the file's forced-writes flag only while descriptors exist and a BLOB
    // id has been set, that is, during the filling.
    host.onProcessMessages = [&] {
        if (!engine.BlobDescrList.empty() && engine.lastBlobId) {
            whileFilling.push_back(testsupport::forcedWrites(dbPath));
        }
    };
    EXPECT_TRUE(ExecuteScriptFile(engine, path)) << logText();
    host.onProcessMessages = nullptr;
    // One call per row (a, b, e); those after the filling see forced writes back on.
    ASSERT_GE(whileFilling.size(), 3u);
    // The first three records, one per row, must all show forced writes off.
    EXPECT_EQ(std::vector<bool>(whileFilling.begin(), whileFilling.begin() + 3),
              std::vector<bool>(3, false));
    EXPECT_TRUE(testsupport::forcedWrites(dbPath));

    const std::string copy = (programDir / "copy.fdb").string();
    // The copy is taken while the run's connection is still open, so it can only hold the values
    // if they have already reached the disk.
    std::filesystem::copy_file(dbPath, copy);
    context.connections.closeAll();
    auto c = enginetest::openDatabase(copy);
    // Comparing with == and expecting true keeps a 3 MiB mismatch out of the failure message.
    EXPECT_EQ(scalar(*c, "SELECT CONTENT FROM DOCS WHERE ID = 1") == a, true);
    EXPECT_EQ(scalar(*c, "SELECT CONTENT FROM DOCS WHERE ID = 3"), "E");
    EXPECT_EQ(c->columnNames("DOCS"), (std::vector<std::string>{"ID", "CONTENT", "CONTENT2"}));
}

// A key cannot reach outside the Data folder: a key holding a path delimiter names no data
// file, even when the file it would lead to exists.
TEST_F(BlobFieldsTest, AKeyWithAPathDelimiterNamesNoDataFile) {
    useFirebird();
    // Real files sit where '../outside' and 'sub/x' would lead, so a lookup that followed them
    // would find data.
    testsupport::writeFile(programDir / "outside.lob", "secret");
    std::filesystem::create_directories(programDir / "Data" / "sub");
    testsupport::writeFile(programDir / "Data" / "sub" / "x.lob", "nested");
    const std::string path = writeScript("s.xml", R"(
<DOCS_TABLE>
  <E STOP_ON_EXCEPTION="1">CREATE TABLE DOCS (ID INTEGER, KEYF VARCHAR(38), CONTENT BLOB SUB_TYPE 0)</E>
</DOCS_TABLE>
<DOCS_ROWS MOVE_BLOB="1" TABLE_NAME="DOCS" BLOB_FIELD_1="CONTENT" GUID_FIELD_1="KEYF">
  <E STOP_ON_EXCEPTION="1">INSERT INTO DOCS VALUES (1, '../outside', 'old')</E>
  <E STOP_ON_EXCEPTION="1">INSERT INTO DOCS VALUES (2, 'sub/x', 'old')</E>
</DOCS_ROWS>
)");
    EXPECT_FALSE(ExecuteScriptFile(engine, path));
    context.connections.closeAll();
    EXPECT_EQ(blobOf("CONTENT", 1), "old");
    EXPECT_EQ(blobOf("CONTENT", 2), "old");
    const std::string text = logText();
    // The logged paths are Data/ plus the key as written, showing the key is used without being
    // resolved and that no file was accepted.
    EXPECT_NE(text.find("Не найден файл " + programDir.str() + "/Data/../outside.lob"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Не найден файл " + programDir.str() + "/Data/sub/x.lob"),
              std::string::npos)
        << text;
}

// Both descriptors use KEYF: the first fills CONTENT and then drops KEYF, so the second cannot
// select its keys.
TEST_F(BlobFieldsTest, TwoDescriptorsForOneKeyColumn) {
    useFirebird();
    dataFile("a", "A");
    dataFile("b", "B");
    dataFile("e", "E");
    const std::string path = docsScript(
        R"(BLOB_FIELD_1="CONTENT" GUID_FIELD_1="KEYF" BLOB_FIELD_2="CONTENT2" GUID_FIELD_2="KEYF")");
    EXPECT_TRUE(ExecuteScriptFile(engine, path)) << logText();
    context.connections.closeAll();
    EXPECT_EQ(blobOf("CONTENT", 2), "B");
    // scalar renders NULL as "<null>", so CONTENT2 was never written.
    EXPECT_EQ(blobOf("CONTENT2", 2), "<null>");
    const auto lines = log();
    ASSERT_GE(lines.size(), 6u);
    // The second finds its key column gone; the identifier is the one read last.
    EXPECT_EQ(lines[4], "Не могу вставить данные в поле CONTENT2 таблицы DOCS по идентификатору "
                        "'e' из поля KEYF");
    EXPECT_EQ(lines[5], "Dynamic SQL Error") << "the database's message follows directly";
}

TEST_F(BlobFieldsTest, AGroupWhoseConditionFailsAsksForNothing) {
    useFirebird();
    // G's condition fails, so its descriptors are never collected, and H has MOVE_BLOB="0", so no
    // fill starts: nothing is logged and the list stays empty.
    const std::string path = writeScript("s.xml", R"(
<G MOVE_BLOB="1" TABLE_NAME="NOPE" BLOB_FIELD_1="B" GUID_FIELD_1="K" CONDITION="EXIST_TABLE(NOPE);"><E>X</E></G>
<H MOVE_BLOB="0" TABLE_NAME="NOPE" BLOB_FIELD_1="B" GUID_FIELD_1="K"></H>
)");
    EXPECT_TRUE(ExecuteScriptFile(engine, path));
    EXPECT_TRUE(engine.BlobDescrList.empty());
    EXPECT_TRUE(log().empty());
}

TEST_F(BlobFieldsTest, ALargeFileIsStreamedNotHeld) {
    useFirebird();
    // A 48 MiB file makes any in-memory copy show clearly in the peak resident size.
    constexpr std::size_t kSize = 48u << 20;
    const std::string bytes = randomBytes(kSize, 7);
    dataFile("a", bytes);
    dataFile("b", "");
    dataFile("e", "");
    const std::string path = docsScript(R"(BLOB_FIELD_1="CONTENT" GUID_FIELD_1="KEYF")");
    // Warm the engine up first, so that its own caches do not count.
    {
        const std::string warm =
            writeScript("warm.xml", "<G><E>SELECT 1 FROM RDB$DATABASE</E></G>");
        // Its result does not matter; the run only loads whatever the engine loads on first use.
        ExecuteScriptFile(engine, warm);
    }
    const long before = peakResidentKiB();
    EXPECT_TRUE(ExecuteScriptFile(engine, path)) << logText();
    const long grown = peakResidentKiB() - before;
    context.connections.closeAll();
    // The allowed growth is 48 MiB / 1024 / 2 = 24576 KiB, half the file, so reading the whole
    // file into memory would fail the test.
    EXPECT_LT(grown, static_cast<long>(kSize / 1024 / 2)) << "peak grew by " << grown << " KiB";
    auto c = inspect();
    // OCTET_LENGTH confirms that all 50331648 bytes were stored.
    EXPECT_EQ(scalar(*c, "SELECT OCTET_LENGTH(CONTENT) FROM DOCS WHERE ID = 1"),
              std::to_string(kSize));
    EXPECT_EQ(blobOf("CONTENT", 1) == bytes, true);
}

TEST_F(BlobFieldsTest, MsSqlSelectsTheKeyOnlyAndKeepsTheResultWhenTheDropFails) {
    useScripted("MSSQL");
    dataFile("k1", "12345");
    factory.prepare = [](testsupport::ScriptedConnection& c) {
        // The SELECT on the key column is answered with one row, k1, and dropping the column is
        // made to fail with "cannot drop".
        c.answer("SELECT GUIDF FROM", {{"GUIDF"}, {}, {{"k1"}}});
        c.fail("DROP COLUMN", "cannot drop");
    };
    const std::string path = writeScript("s.xml", R"(
<G MOVE_BLOB="1" TABLE_NAME="T" BLOB_FIELD_1="DATA" GUID_FIELD_1="GUIDF"></G>)");
    EXPECT_TRUE(ExecuteScriptFile(engine, path));
    auto& journal = factory.last().journal;
    // The journal shows only the key column being selected, with NULL keys filtered out, then a
    // 5-byte BLOB write for k1, and then the attempted drop.
    EXPECT_EQ(journal,
              (std::vector<std::string>{"query: SELECT GUIDF FROM T WHERE GUIDF IS NOT NULL",
                                        "blob: T.DATA GUIDF=k1 bytes=5",
                                        "exec: ALTER TABLE T DROP COLUMN GUIDF"}));
    const auto lines = log();
    ASSERT_GE(lines.size(), 7u);
    // The drop failure is logged with the database message and the statement, but the run still
    // returns true.
    EXPECT_EQ(lines[4], "Ошибка при удалении BLOB-полей");
    EXPECT_EQ(lines[5], "cannot drop");
    EXPECT_EQ(lines[6], "ALTER TABLE T DROP COLUMN GUIDF");
}

TEST_F(BlobFieldsTest, SaveFailuresByDialect) {
    for (const std::string type : {"MSSQL", "ORACLE"}) {
        host.clearLog();
        useScripted(type);
        dataFile("k1", "1");
        dataFile("k2", "2");
        factory.prepare = [](testsupport::ScriptedConnection& c) {
            c.answer("SELECT GUIDF FROM", {{"GUIDF"}, {}, {{"k1"}, {"k2"}}});
            // Every BLOB write to T fails, so each dialect's error path is exercised with two
            // keys.
            c.fail("blob: T", "no space");
        };
        const std::string path = writeScript("s.xml", R"(
<G MOVE_BLOB="1" TABLE_NAME="T" BLOB_FIELD_1="DATA" GUID_FIELD_1="GUIDF"></G>)");
        const bool result = ExecuteScriptFile(engine, path);
        const auto& journal = factory.last().journal;
        const auto lines = log();
        ASSERT_GE(lines.size(), 5u) << type;
        if (type == "MSSQL") {
            // Each row is reported, the script fails, the key column is dropped.
            EXPECT_FALSE(result);
            EXPECT_EQ(lines[4], "Ошибка заполнения BLOB-поля с идентификатором k1 в таблице T");
            EXPECT_EQ(std::count(lines.begin(), lines.end(), "/*"), 2);
            EXPECT_EQ(journal.back(), "exec: ALTER TABLE T DROP COLUMN GUIDF");
        } else {
            // The descriptor ends at the first row, without the drop; the result stays.
            EXPECT_TRUE(result);
            EXPECT_EQ(lines[4], "Не могу вставить данные в поле DATA таблицы T по идентификатору "
                                "'k1' из поля GUIDF");
            EXPECT_EQ(lines[5], "no space");
            // On Oracle the last journal entry is k1's write, so k2 is never tried and no drop is
            // sent.
            EXPECT_EQ(journal.back().rfind("blob: T.DATA GUIDF=k1", 0), 0u);
        }
    }
}

} // namespace

// BLOB values written from streams.

#include "tests/platform/db/ChildProcess.h"
#include "tests/platform/db/RandomBytes.h"
#include "tests/platform/db/TestDatabase.h"

#include <gtest/gtest.h>
#include <sstream>

using namespace platform::db;
using dbtest::scalar;

namespace {

dbtest::Fnv1a hashOf(std::string_view bytes) {
    dbtest::Fnv1a h;
    h.add(bytes);
    return h;
}

} // namespace

class FirebirdBlob : public ::testing::Test {
protected:
    void SetUp() override {
        c = db.create();
        c->execute("CREATE TABLE BLOBS (ID INTEGER NOT NULL, GUID CHAR(8), DATA BLOB SUB_TYPE 0,"
                   " NOTE BLOB SUB_TYPE TEXT)");
        c->execute("INSERT INTO BLOBS (ID, GUID) VALUES (1, 'g1')");
        c->execute("INSERT INTO BLOBS (ID, GUID) VALUES (2, 'g2')");
        c->execute("INSERT INTO BLOBS (ID, GUID) VALUES (2, 'g2b')");
    }
    dbtest::TestDatabase db;
    std::unique_ptr<Connection> c;
};

TEST_F(FirebirdBlob, KeyComparedAsTextAndRowsCounted) {
    std::string bytes("\0\x01\xff binary \r\n", 13);
    struct Case {
        const char* keyColumn;
        const char* key;
        std::int64_t rows;
    };
    const Case cases[] = {
        {"ID", "1", 1},    {"ID", "2", 2},   {"ID", "3", 0},
        {"GUID", "g2", 1}, {"GUID", "g", 0}, {"GUID", "G1", 0},
    };
    for (const auto& cs : cases) {
        std::istringstream in(bytes);
        EXPECT_EQ(c->writeBlob("BLOBS", "DATA", cs.keyColumn, cs.key, in), cs.rows)
            << cs.keyColumn << "=" << cs.key;
    }
    const auto q = c->query("SELECT ID, GUID, DATA FROM BLOBS ORDER BY GUID");
    for (; !q->eof(); q->next()) {
        EXPECT_EQ(q->text("DATA"), bytes) << q->text("GUID");
    }
    // A key that cannot be compared with the column's type is the database's error.
    std::istringstream in(bytes);
    EXPECT_THROW(c->writeBlob("BLOBS", "DATA", "ID", "not a number", in), DbError);
    EXPECT_THROW(c->writeBlob("BLOBS", "NO_SUCH", "ID", "1", in), DbError);
}

TEST_F(FirebirdBlob, EmptySourceGivesAnEmptyValueAndTextBlobsTakeBytes) {
    std::istringstream empty("");
    ASSERT_EQ(c->writeBlob("BLOBS", "DATA", "ID", "1", empty), 1);
    EXPECT_EQ(scalar(*c, "SELECT DATA FROM BLOBS WHERE ID = 1"), "");
    EXPECT_EQ(scalar(*c, "SELECT OCTET_LENGTH(DATA) FROM BLOBS WHERE ID = 1"), "0");

    // A text BLOB gets the file's bytes; they read back as windows-1251 text.
    std::istringstream note(std::string("\xcf\xf0\xe8\xe2\xe5\xf2")); // "Привет"
    ASSERT_EQ(c->writeBlob("BLOBS", "NOTE", "ID", "1", note), 1);
    EXPECT_EQ(scalar(*c, "SELECT NOTE FROM BLOBS WHERE ID = 1"), "Привет");
}

TEST_F(FirebirdBlob, WritingJoinsTheOpenTransaction) {
    c->beginTransaction();
    std::istringstream in("value");
    ASSERT_EQ(c->writeBlob("BLOBS", "DATA", "ID", "1", in), 1);
    c->rollback();
    EXPECT_EQ(scalar(*c, "SELECT DATA FROM BLOBS WHERE ID = 1"), "<null>");
}

TEST_F(FirebirdBlob, LargeValueStreamsThroughWithoutFillingMemory) {
    constexpr std::uint64_t size = 64ULL * 1024 * 1024;
    constexpr std::uint64_t seed = 20240229;
    // The write runs in a process of its own, so that its peak memory is its own; the engine
    // admits one process per database at a time.
    c->close();
    const auto child = dbtest::runChild({dbtest::childProgram(), "write-blob", db.path(),
                                         std::to_string(size), std::to_string(seed)});
    ASSERT_EQ(child.exitCode, 0) << child.output;
    long rows = -1;
    long growthKib = -1;
    ASSERT_EQ(std::sscanf(child.output.c_str(), "rows=%ld growth_kib=%ld", &rows, &growthKib), 2)
        << child.output;
    EXPECT_EQ(rows, 1);
    EXPECT_LT(growthKib, 32 * 1024) << "the writer's peak memory grew by " << growthKib << " KiB";

    dbtest::RandomBytesStream expected(size, seed);
    const dbtest::Fnv1a want = dbtest::hashOfStream(expected);
    const auto back = db.open();
    EXPECT_EQ(scalar(*back, "SELECT OCTET_LENGTH(DATA) FROM BLOBS WHERE ID = 1"),
              std::to_string(size));
    const auto q = back->query("SELECT DATA FROM BLOBS WHERE ID = 1");
    const dbtest::Fnv1a got = hashOf(q->text(0));
    EXPECT_EQ(got.size(), want.size());
    EXPECT_EQ(got.hash(), want.hash());
}

// A writer for many rows updates what writeBlob's keyed update would, row for row: the same
// rows changed and the same values stored, whether a row's key is its own or shared with other
// rows (in its text, or only as the database compares keys: trailing blanks, a timestamp whose
// text drops the fraction).
class FirebirdBlobWriter : public ::testing::Test {
protected:
    void SetUp() override {
        c = db.create();
        for (const char* table : {"BY_WRITER", "BY_KEY"}) {
            c->execute(std::string("CREATE TABLE ") + table +
                       " (ID INTEGER, K VARCHAR(10), STAMP TIMESTAMP, DATA BLOB SUB_TYPE 0)");
            const char* rows[] = {
                "1, 'a', '2024-01-01 10:00:00.5'",
                "2, 'b', '2024-01-01 10:00:00'",
                "3, 'dup', NULL",
                "4, 'dup', NULL",
                "5, 'pad', NULL",
                "6, 'pad ', NULL",
                "7, NULL, '2024-01-02 00:00:00'",
                "8, 'c', NULL",
            };
            for (const char* row : rows) {
                c->execute(std::string("INSERT INTO ") + table + " (ID, K, STAMP) VALUES (" + row +
                           ")");
            }
        }
    }
    // The keys as the relocation reads them, in the database's order.
    std::vector<std::string> keys(const std::string& table, const std::string& column) {
        std::vector<std::string> out;
        const auto q = c->query("SELECT " + column + " FROM " + table + " WHERE " + column +
                                " IS NOT NULL ORDER BY ID");
        for (; !q->eof(); q->next()) {
            out.push_back(q->text(0));
        }
        return out;
    }
    std::string contents(const std::string& table) {
        std::string out;
        const auto q = c->query("SELECT ID, DATA FROM " + table + " ORDER BY ID");
        for (; !q->eof(); q->next()) {
            out += q->text(0) + "=" + (q->isNull(1) ? "<null>" : q->text(1)) + ";";
        }
        return out;
    }
    dbtest::TestDatabase db;
    std::unique_ptr<Connection> c;
};

TEST_F(FirebirdBlobWriter, UpdatesTheRowsTheKeyedUpdateWould) {
    for (const char* column : {"K", "STAMP"}) {
        SCOPED_TRACE(column);
        c->beginTransaction();
        std::vector<std::int64_t> byKey;
        for (const std::string& key : keys("BY_KEY", column)) {
            std::istringstream in("value of " + key);
            byKey.push_back(c->writeBlob("BY_KEY", "DATA", column, key, in));
        }
        std::vector<std::int64_t> byWriter;
        {
            const auto writer = c->blobWriter("BY_WRITER", "DATA", column);
            for (const std::string& key : keys("BY_WRITER", column)) {
                std::istringstream in("value of " + key);
                byWriter.push_back(writer->write(key, in));
            }
            // A key no row holds, and one that is not a value of the column's type.
            const bool text = std::string(column) == "K";
            std::istringstream none("x");
            EXPECT_EQ(writer->write(text ? "zz" : "2030-01-01", none), 0);
            if (!text) {
                std::istringstream bad("x");
                EXPECT_THROW(writer->write("never", bad), DbError);
            }
        }
        c->commit();
        EXPECT_EQ(byWriter, byKey);
        EXPECT_EQ(contents("BY_WRITER"), contents("BY_KEY"));
    }
    // Shared keys changed every row sharing them; the writer is gone, so the key column can
    // be dropped.
    EXPECT_EQ(scalar(*c, "SELECT DATA FROM BY_WRITER WHERE ID = 3"), "value of dup");
    EXPECT_EQ(scalar(*c, "SELECT DATA FROM BY_WRITER WHERE ID = 5"), "value of pad ");
    c->execute("ALTER TABLE BY_WRITER DROP K");
}

TEST_F(FirebirdBlobWriter, WorksOutsideTheTransactionItWasMadeIn) {
    c->beginTransaction();
    const auto writer = c->blobWriter("BY_WRITER", "DATA", "K");
    std::istringstream first("first");
    EXPECT_EQ(writer->write("a", first), 1);
    c->commit();
    // Rows changed since: a new row with a known key, a row whose key moved to another row.
    c->execute("INSERT INTO BY_WRITER (ID, K) VALUES (9, 'a')");
    c->execute("UPDATE BY_WRITER SET K = 'b2' WHERE ID = 2");
    c->execute("UPDATE BY_WRITER SET K = 'b' WHERE ID = 8");
    std::istringstream a("a again");
    EXPECT_EQ(writer->write("a", a), 2); // each in a transaction of its own
    c->beginTransaction();
    std::istringstream b("b");
    EXPECT_EQ(writer->write("b", b), 1);
    c->rollback();
    std::istringstream b2("b after all");
    EXPECT_EQ(writer->write("b", b2), 1);
    EXPECT_EQ(contents("BY_WRITER"),
              "1=a again;2=<null>;3=<null>;4=<null>;5=<null>;6=<null>;7=<null>;8=b after all;"
              "9=a again;");
}

TEST_F(FirebirdBlobWriter, AStreamThatFailsChangesNothing) {
    c->beginTransaction();
    const auto writer = c->blobWriter("BY_WRITER", "DATA", "K");
    std::istringstream broken("never read");
    broken.setstate(std::ios::badbit);
    EXPECT_THROW(writer->write("a", broken), DbError);
    std::istringstream good("good");
    EXPECT_EQ(writer->write("c", good), 1);
    c->commit();
    EXPECT_EQ(scalar(*c, "SELECT COUNT(*) FROM BY_WRITER WHERE DATA IS NOT NULL"), "1");
}

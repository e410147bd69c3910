// ForwardingConnection passes every virtual function of Connection, with its arguments and its
// result, to the connection it wraps: the table below holds one row per virtual function.

#include "platform/db/ForwardingConnection.h"

#include "platform/db/BufferedQuery.h"

#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

using platform::db::Connection;
using platform::db::ForeignKey;
using platform::db::ForwardingConnection;

// Records each call with its arguments and answers with what tells it apart. Overrides every
// virtual function, so that none reaches Connection's own default.
class RecordingConnection : public Connection {
public:
    // One entry per call, in call order: the function's name followed by its arguments, joined by
    // spaces.
    std::vector<std::string> calls;
    // When set, the destructor writes true through it, so a test can see which connection was
    // destroyed. The bool must outlive this object.
    bool* destroyedFlag = nullptr;

    ~RecordingConnection() override {
        if (destroyedFlag != nullptr) {
            *destroyedFlag = true;
        }
    }

    bool connected() const override {
        record("connected");
        return true;
    }
    void close() override { record("close"); }
    void execute(const std::string& sql) override { record("execute " + sql); }
    // The answer is built from the statement, so results from different statements differ. The
    // table then compares what comes back through the wrapper with what a direct call returns.
    std::unique_ptr<platform::db::Query> query(const std::string& sql) override {
        record("query " + sql);
        return std::make_unique<platform::db::BufferedQuery>(
            "answer to " + sql, std::vector<platform::db::ColumnInfo>{},
            std::vector<platform::db::Row>{});
    }
    void beginTransaction() override { record("beginTransaction"); }
    void beginReadOnlyTransaction() override { record("beginReadOnlyTransaction"); }
    void commit() override { record("commit"); }
    void rollback() override { record("rollback"); }
    bool inTransaction() const override {
        record("inTransaction");
        return true;
    }
    std::vector<std::string> tableNames() override {
        record("tableNames");
        return {"T"};
    }
    std::vector<std::string> columnNames(const std::string& table) override {
        record("columnNames " + table);
        return {"C"};
    }
    std::vector<ForeignKey> foreignKeysOf(const std::string& table) override {
        record("foreignKeysOf " + table);
        // The table argument goes into the key, so a forwarded argument shows up in the result:
        // foreignKeysOf("T") gives name FK_OF, table T, referenced table R.
        return {{"FK_OF", table, "R"}};
    }
    std::vector<ForeignKey> foreignKeysTo(const std::string& table) override {
        record("foreignKeysTo " + table);
        return {{"FK_TO", "R", table}};
    }
    std::int64_t writeBlob(const std::string& table, const std::string& blobColumn,
                           const std::string& keyColumn, const std::string& keyValue,
                           std::istream& data) override {
        // Reads the whole stream. With table T, blob column B, key ID=5 and the data "bytes", this
        // records "writeBlob T.B ID=5 bytes" and returns 7, which the table turns into "7".
        std::string bytes(std::istreambuf_iterator<char>(data), {});
        record("writeBlob " + table + "." + blobColumn + " " + keyColumn + "=" + keyValue + " " +
               bytes);
        return 7;
    }
    std::unique_ptr<platform::db::BlobWriter> blobWriter(const std::string& table,
                                                         const std::string& blobColumn,
                                                         const std::string& keyColumn) override {
        record("blobWriter " + table + "." + blobColumn + " " + keyColumn);
        // The matching row checks only that the result is null, which to_string turns into "1".
        return nullptr;
    }
    void beginBulkWrites() override { record("beginBulkWrites"); }
    void endBulkWrites() override { record("endBulkWrites"); }

private:
    // The const_cast lets the const overrides connected and inTransaction record their calls too.
    void record(const std::string& call) const {
        const_cast<RecordingConnection*>(this)->calls.push_back(call);
    }
};

// Each row names the only call the inner connection may record, plus a lambda that makes that call
// on any Connection and turns its result into text. Void calls give an empty string through the
// comma operator.
TEST(ForwardingConnection, PassesEveryVirtualFunctionWithItsArgumentsAndResult) {
    const struct {
        std::string call; // what the inner connection must see, and nothing else
        std::function<std::string(Connection&)> make;
    } cases[] = {
        {"connected", [](Connection& c) { return std::to_string(c.connected()); }},
        {"close", [](Connection& c) { return c.close(), std::string(); }},
        {"execute DELETE FROM T", [](Connection& c) { return c.execute("DELETE FROM T"), ""; }},
        {"query SELECT 1", [](Connection& c) { return c.query("SELECT 1")->sql(); }},
        {"beginTransaction", [](Connection& c) { return c.beginTransaction(), ""; }},
        {"beginReadOnlyTransaction",
         [](Connection& c) { return c.beginReadOnlyTransaction(), ""; }},
        {"commit", [](Connection& c) { return c.commit(), ""; }},
        {"rollback", [](Connection& c) { return c.rollback(), ""; }},
        {"inTransaction", [](Connection& c) { return std::to_string(c.inTransaction()); }},
        {"tableNames", [](Connection& c) { return c.tableNames().at(0); }},
        {"columnNames T", [](Connection& c) { return c.columnNames("T").at(0); }},
        {"foreignKeysOf T",
         [](Connection& c) {
             const ForeignKey key = c.foreignKeysOf("T").at(0);
             return key.name + " " + key.table + " " + key.referencedTable;
         }},
        {"foreignKeysTo T",
         [](Connection& c) {
             const ForeignKey key = c.foreignKeysTo("T").at(0);
             return key.name + " " + key.table + " " + key.referencedTable;
         }},
        {"writeBlob T.B ID=5 bytes",
         [](Connection& c) {
             std::istringstream data("bytes");
             return std::to_string(c.writeBlob("T", "B", "ID", "5", data));
         }},
        {"blobWriter T.B ID",
         [](Connection& c) { return std::to_string(c.blobWriter("T", "B", "ID") == nullptr); }},
        {"beginBulkWrites", [](Connection& c) { return c.beginBulkWrites(), ""; }},
        {"endBulkWrites", [](Connection& c) { return c.endBulkWrites(), ""; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        RecordingConnection direct;
        const std::string expected = c.make(direct);
        // Each row is checked first against a plain RecordingConnection. A wrong row then fails
        // here and stops, instead of showing up as a wrapper failure below.
        ASSERT_EQ(direct.calls, std::vector<std::string>{c.call}) << "the table's own mistake";

        RecordingConnection inner;
        // A fresh inner connection per row means calls holds only this row's call. The wrapper is
        // given the inner connection by reference.
        ForwardingConnection wrapper(inner);
        EXPECT_EQ(c.make(wrapper), expected);
        // Exactly one call must reach the inner connection. An extra call made before forwarding,
        // such as a connected() check, would make this fail.
        EXPECT_EQ(inner.calls, std::vector<std::string>{c.call});
    }
}

// A wrapper built from a unique_ptr takes ownership of that connection. One built from a reference
// only uses it.
TEST(ForwardingConnection, OwnsTheConnectionItIsGivenAndOnlyThatOne) {
    bool ownedGone = false;
    auto owned = std::make_unique<RecordingConnection>();
    owned->destroyedFlag = &ownedGone;
    // Each flag is declared before its connection so that it is destroyed after it. The lent
    // connection's destructor writes lentGone at the end of the test, after the checks below.
    bool lentGone = false;
    RecordingConnection lent;
    lent.destroyedFlag = &lentGone;
    {
        // std::move leaves owned empty, so the wrapper now holds the only pointer to that
        // connection.
        ForwardingConnection owning(std::move(owned));
        ForwardingConnection borrowing(lent);
    }
    // Both wrappers were destroyed when the inner block ended. Only the owning one destroyed its
    // connection.
    EXPECT_TRUE(ownedGone);
    // lent still lives on the stack here. Its flag turns true only when the test returns.
    EXPECT_FALSE(lentGone);
}

} // namespace

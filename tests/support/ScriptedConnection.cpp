/*
 * A fake database connection for tests. Each database call first records itself in journal. All
 * but columnNames then pass through checkFailure, which throws DbError when the connection is
 * closed or when a pattern registered with fail is a substring of the SQL or of the call's tag
 * ("begin", "tables", "fk of: X"). A query gets its rows from the newest answer whose pattern the
 * SQL contains, wrapped in a BufferedQuery, or an empty result. Transaction state follows begin,
 * commit and rollback, and also plain COMMIT and ROLLBACK statements; close clears it.
 */
#include "tests/support/ScriptedConnection.h"

#include "platform/db/BufferedQuery.h"
#include "platform/text/Text.h"
#include "tests/support/TextMatch.h"

namespace testsupport {
namespace {

using platform::db::ColumnKind;
using platform::db::DbError;

// The test's rows as the rows a backend would have read.
std::unique_ptr<platform::db::Query> makeQuery(const std::string& sql, const ScriptedRows& rows) {
    // With no kinds every column is Character. Otherwise kinds needs an entry for each column,
    // since at() throws std::out_of_range past its end.
    std::vector<platform::db::ColumnInfo> columns;
    for (std::size_t i = 0; i < rows.columns.size(); ++i) {
        columns.push_back(
            {rows.columns[i], rows.kinds.empty() ? ColumnKind::Character : rows.kinds.at(i)});
    }
    // Each missing optional becomes a cell whose first field is true and whose text is empty; a
    // present value gives false and its text.
    std::vector<platform::db::Row> buffered;
    for (const auto& row : rows.rows) {
        platform::db::Row cells;
        for (const auto& value : row) {
            cells.push_back({!value.has_value(), value.value_or("")});
        }
        buffered.push_back(std::move(cells));
    }
    return std::make_unique<platform::db::BufferedQuery>(sql, std::move(columns),
                                                         std::move(buffered));
}

} // namespace

// Duplicate patterns are kept. query searches from the back, so the answer registered last wins.
void ScriptedConnection::answer(const std::string& pattern, ScriptedRows rows) {
    answers_.emplace_back(pattern, std::move(rows));
}

// As with answers, failures are searched newest first, so a later fail for the same pattern
// overrides the message.
void ScriptedConnection::fail(const std::string& pattern, const std::string& message) {
    failures_.emplace_back(pattern, message);
}

std::vector<platform::db::ForeignKey> ScriptedConnection::keysWhere(
    const std::function<bool(const platform::db::ForeignKey&)>& matches) const {
    std::vector<platform::db::ForeignKey> out;
    for (const auto& fk : foreignKeys) {
        if (matches(fk)) {
            out.push_back(fk);
        }
    }
    return out;
}

// The closed check comes before any pattern, so every checked call on a closed connection throws.
void ScriptedConnection::checkFailure(const std::string& sql) const {
    if (!connected_) {
        throw DbError("the database connection is closed");
    }
    for (auto it = failures_.rbegin(); it != failures_.rend(); ++it) {
        if (contains(sql, it->first)) {
            throw DbError(it->second);
        }
    }
}

// Only the first close of an open connection is journaled; further closes change nothing visible.
void ScriptedConnection::close() {
    if (connected_) {
        journal.push_back("close");
    }
    connected_ = false;
    inTransaction_ = false;
}

// The journal entry comes before checkFailure, so a statement that throws still appears in
// statements(). Example: " commit " trims and uppercases to "COMMIT" and ends the transaction,
// while "COMMIT WORK" does not.
void ScriptedConnection::execute(const std::string& sql) {
    journal.push_back("exec: " + sql);
    checkFailure(sql);
    // The statements that end a transaction end the open one (Connection.h).
    const std::string statement = platform::text::asciiUpper(platform::text::trimBlanks(sql));
    if (statement == "COMMIT" || statement == "ROLLBACK") {
        inTransaction_ = false;
    }
}

// When no answer matches, the result has neither columns nor rows.
std::unique_ptr<platform::db::Query> ScriptedConnection::query(const std::string& sql) {
    journal.push_back("query: " + sql);
    checkFailure(sql);
    for (auto it = answers_.rbegin(); it != answers_.rend(); ++it) {
        if (contains(sql, it->first)) {
            return makeQuery(sql, it->second);
        }
    }
    return makeQuery(sql, ScriptedRows{});
}

// When fail("begin", ...) throws here, inTransaction_ keeps its old value, because the throw comes
// before the assignment.
void ScriptedConnection::beginTransaction() {
    journal.push_back("begin");
    checkFailure("begin");
    inTransaction_ = true;
}

// If the failure check throws, inTransaction_ stays true.
void ScriptedConnection::commit() {
    journal.push_back("commit");
    checkFailure("commit");
    inTransaction_ = false;
}

void ScriptedConnection::rollback() {
    journal.push_back("rollback");
    checkFailure("rollback");
    inTransaction_ = false;
}

std::vector<std::string> ScriptedConnection::tableNames() {
    journal.push_back("tables");
    checkFailure("tables");
    return tables;
}

// Names match without regard to case, and columns come back in tableColumns order, one per pair.
// This call is never checked for failures.
std::vector<std::string> ScriptedConnection::columnNames(const std::string& table) {
    journal.push_back("columns: " + table);
    std::vector<std::string> out;
    for (const auto& [t, c] : tableColumns) {
        if (platform::text::equalsNoCase(t, table)) {
            out.push_back(c);
        }
    }
    return out;
}

// The table name is compared exactly here, unlike the case-insensitive match in columnNames.
std::vector<platform::db::ForeignKey> ScriptedConnection::foreignKeysOf(const std::string& table) {
    journal.push_back("fk of: " + table);
    checkFailure("fk of: " + table);
    return keysWhere([&](const platform::db::ForeignKey& fk) { return fk.table == table; });
}

std::vector<platform::db::ForeignKey> ScriptedConnection::foreignKeysTo(const std::string& table) {
    journal.push_back("fk to: " + table);
    checkFailure("fk to: " + table);
    return keysWhere(
        [&](const platform::db::ForeignKey& fk) { return fk.referencedTable == table; });
}

// The stream is drained only to count its bytes. The gcount() test keeps the last partial chunk
// that read() fails on: 5000 bytes give 4096 plus 904.
std::int64_t ScriptedConnection::writeBlob(const std::string& table, const std::string& blobColumn,
                                           const std::string& keyColumn,
                                           const std::string& keyValue, std::istream& data) {
    std::size_t size = 0;
    char buffer[4096];
    while (data.read(buffer, sizeof buffer) || data.gcount() > 0) {
        size += static_cast<std::size_t>(data.gcount());
    }
    journal.push_back("blob: " + table + "." + blobColumn + " " + keyColumn + "=" + keyValue +
                      " bytes=" + std::to_string(size));
    checkFailure("blob: " + table);
    return 1;
}

// rfind(prefix, 0) == 0 tests for a prefix. Entries such as "begin", "close" or "blob: ..." are
// skipped, and the prefix is cut off the rest.
std::vector<std::string> ScriptedConnection::statements() const {
    std::vector<std::string> out;
    for (const auto& entry : journal) {
        for (const char* prefix : {"exec: ", "query: "}) {
            if (entry.rfind(prefix, 0) == 0) {
                out.push_back(entry.substr(std::char_traits<char>::length(prefix)));
            }
        }
    }
    return out;
}

} // namespace testsupport

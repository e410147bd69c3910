/*
 * Dry-run wrapper: execute and BLOB writes throw through refuse, query passes only SELECT text on,
 * and the transaction calls just flip inTransaction_. A held inner transaction is started by the
 * constructor and rolled back by close, which the destructor calls.
 */
#include "platform/db/ReadOnlyConnection.h"

#include "platform/text/Text.h"

namespace platform::db {

namespace {

[[noreturn]] void refuse(const std::string& what) {
    throw DbError("a dry run changes nothing; refused: " + what);
}

} // namespace

// Checks that the first six characters after leading blanks read SELECT in any letter case and are
// followed by the end of the text, a blank, '(' or '*'. So "  select*from t" passes, while
// "SELECTED" and an empty or all-blank text do not.
bool isSelect(const std::string& sql) {
    const auto start = sql.find_first_not_of(" \t\r\n");
    if (start == std::string::npos) {
        return false;
    }
    const std::string word = platform::text::asciiUpper(sql.substr(start, 6));
    const std::size_t after = start + 6;
    return word == "SELECT" &&
           (after >= sql.size() || sql.find_first_of(" \t\r\n(*", after) == after);
}

ReadOnlyConnection::ReadOnlyConnection(std::unique_ptr<Connection> connection, bool holdTransaction)
    : ForwardingConnection(std::move(connection)) {
    if (holdTransaction) {
        // Goes to inner() directly, because this class's own beginReadOnlyTransaction would only
        // set the flag.
        inner().beginReadOnlyTransaction();
    }
}

ReadOnlyConnection::~ReadOnlyConnection() {
    try {
        close();
    } catch (const std::exception&) {
        // Closing ignores every error: nothing was changed.
    }
}

void ReadOnlyConnection::close() {
    // Cleared first, so the flag is false even when the inner connection was closed already.
    inTransaction_ = false;
    if (!inner().connected()) {
        return;
    }
    try {
        inner().rollback();
    } catch (const DbError&) {
        // The connection closes all the same, and closing rolls back.
    }
    inner().close();
}

void ReadOnlyConnection::execute(const std::string& sql) {
    refuse(sql);
}

std::unique_ptr<Query> ReadOnlyConnection::query(const std::string& sql) {
    if (!isSelect(sql)) {
        refuse(sql);
    }
    return inner().query(sql);
}

void ReadOnlyConnection::beginTransaction() {
    if (inTransaction_) {
        throw DbError("a transaction is open already");
    }
    if (!inner().connected()) {
        throw DbError("the database connection is closed");
    }
    inTransaction_ = true;
}

void ReadOnlyConnection::commit() {
    if (!inTransaction_) {
        throw DbError("no transaction is open");
    }
    inTransaction_ = false;
}

void ReadOnlyConnection::rollback() {
    inTransaction_ = false;
}

std::int64_t ReadOnlyConnection::writeBlob(const std::string& table, const std::string& blobColumn,
                                           const std::string&, const std::string&, std::istream&) {
    refuse("writing " + table + "." + blobColumn);
}

std::unique_ptr<BlobWriter> ReadOnlyConnection::blobWriter(const std::string& table,
                                                           const std::string& blobColumn,
                                                           const std::string& keyColumn) {
    // Skips ForwardingConnection, whose version hands out the inner connection's writer, so that
    // each row goes through this class's writeBlob.
    return Connection::blobWriter(table, blobColumn, keyColumn);
}

} // namespace platform::db

#pragma once

// A connection that lets only reading through, for dry runs: queries that start with SELECT and
// the catalogue lists reach the database; every other statement, every BLOB write, is refused
// with DbError before it is sent. Transactions are kept on this side: beginTransaction, commit
// and rollback change no state of the database, which sees (when asked to hold one) a single
// transaction that is rolled back when the connection closes. Bulk writing changes nothing
// either: the database's setting stays as it is.

#include "platform/db/ForwardingConnection.h"

#include <memory>
#include <string>

namespace platform::db {

class ReadOnlyConnection : public ForwardingConnection {
public:
    // holdTransaction: opens one read-only transaction on inner at once, for the whole life of
    // this connection (Firebird, whose catalogue reads run in transactions, and whose engine
    // then refuses any change that got past this wrapper).
    ReadOnlyConnection(std::unique_ptr<Connection> inner, bool holdTransaction);
    ~ReadOnlyConnection() override;

    void close() override;
    void execute(const std::string& sql) override;
    std::unique_ptr<Query> query(const std::string& sql) override;
    void beginTransaction() override;
    void beginReadOnlyTransaction() override { beginTransaction(); }
    void commit() override;
    void rollback() override;
    bool inTransaction() const override { return inTransaction_; }
    std::int64_t writeBlob(const std::string& table, const std::string& blobColumn,
                           const std::string& keyColumn, const std::string& keyValue,
                           std::istream& data) override;
    // Writes through writeBlob, refused row by row.
    std::unique_ptr<BlobWriter> blobWriter(const std::string& table, const std::string& blobColumn,
                                           const std::string& keyColumn) override;
    void beginBulkWrites() override { refuseInTransaction("begin"); }
    void endBulkWrites() override { refuseInTransaction("end"); }

private:
    bool inTransaction_ = false;
};

// True when the text, after blanks and line breaks, starts with the word SELECT.
bool isSelect(const std::string& sql);

} // namespace platform::db

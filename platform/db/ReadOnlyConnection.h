#pragma once

// A connection that lets only reading through, for dry runs: queries that start with SELECT and
// the catalogue lists reach the database; every other statement, every BLOB write, is refused
// with DbError before it is sent. Transactions are kept on this side: beginTransaction, commit
// and rollback change no state of the database, which sees (when asked to hold one) a single
// transaction that is rolled back when the connection closes.

#include "platform/db/Connection.h"

#include <memory>
#include <string>

namespace platform::db {

class ReadOnlyConnection : public Connection {
public:
    // holdTransaction: opens one read-only transaction on inner at once, for the whole life of
    // this connection (Firebird, whose catalogue reads run in transactions, and whose engine
    // then refuses any change that got past this wrapper).
    ReadOnlyConnection(std::unique_ptr<Connection> inner, bool holdTransaction);
    ~ReadOnlyConnection() override;

    bool connected() const override;
    void close() override;
    void execute(const std::string& sql) override;
    std::unique_ptr<Query> query(const std::string& sql) override;
    void beginTransaction() override;
    void commit() override;
    void rollback() override;
    bool inTransaction() const override { return inTransaction_; }
    std::vector<std::string> tableNames() override;
    std::vector<std::string> columnNames(const std::string& table) override;
    std::vector<ForeignKey> foreignKeysOf(const std::string& table) override;
    std::vector<ForeignKey> foreignKeysTo(const std::string& table) override;
    std::int64_t writeBlob(const std::string& table, const std::string& blobColumn,
                           const std::string& keyColumn, const std::string& keyValue,
                           std::istream& data) override;

private:
    std::unique_ptr<Connection> inner_;
    bool inTransaction_ = false;
};

// True when the text, after blanks and line breaks, starts with the word SELECT.
bool isSelect(const std::string& sql);

} // namespace platform::db

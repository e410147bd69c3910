#pragma once

// A connection that lets only reading through, for dry runs: queries that start with SELECT and
// the catalogue lists reach the database; every other statement, every BLOB write, is refused
// with DbError before it is sent. Transactions are kept on this side: beginTransaction, commit
// and rollback change no state of the database, which sees (when asked to hold one) a single
// transaction that is rolled back when the connection closes.

#include "platform/db/Connection.h"
#include "update/run/EngineConnections.h"

#include <memory>
#include <string>

namespace update::engine {

class ReadOnlyConnection : public platform::db::Connection {
public:
    // holdTransaction: opens one read-only transaction on inner at once, for the whole life of
    // this connection (Firebird, whose catalogue reads run in transactions, and whose engine
    // then refuses any change that got past this wrapper).
    ReadOnlyConnection(std::unique_ptr<platform::db::Connection> inner, bool holdTransaction);
    ~ReadOnlyConnection() override;

    bool connected() const override;
    void close() override;
    void execute(const std::string& sql) override;
    std::unique_ptr<platform::db::Query> query(const std::string& sql) override;
    void beginTransaction() override;
    void commit() override;
    void rollback() override;
    bool inTransaction() const override { return inTransaction_; }
    std::vector<std::string> tableNames() override;
    std::vector<std::string> columnNames(const std::string& table) override;
    std::vector<platform::db::ForeignKey> foreignKeysOf(const std::string& table) override;
    std::vector<platform::db::ForeignKey> foreignKeysTo(const std::string& table) override;
    std::int64_t writeBlob(const std::string& table, const std::string& blobColumn,
                           const std::string& keyColumn, const std::string& keyValue,
                           std::istream& data) override;

private:
    std::unique_ptr<platform::db::Connection> inner_;
    bool inTransaction_ = false;
};

// True when the text, after blanks and line breaks, starts with the word SELECT.
bool isSelect(const std::string& sql);

// Opens the connections of the factory it wraps as ReadOnlyConnection; Firebird connections
// (provider LCPI.IBProvider.2) hold their one transaction.
class ReadOnlyFactory : public run::ConnectionFactory {
public:
    explicit ReadOnlyFactory(run::ConnectionFactory& inner) : inner_(inner) {}
    std::unique_ptr<platform::db::Connection> open(const std::string& connectionString) override;

private:
    run::ConnectionFactory& inner_;
};

} // namespace update::engine

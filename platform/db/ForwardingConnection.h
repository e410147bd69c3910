#pragma once

// The base of every connection that wraps another: each virtual function of Connection is
// passed on to the inner connection unchanged, so that a wrapper overrides only what it
// changes and passes on the rest, also what Connection adds later. A virtual function added to
// Connection is added here and to the table of ForwardingConnectionTest.

#include "platform/db/Connection.h"

#include <memory>

namespace platform::db {

class ForwardingConnection : public Connection {
public:
    // Forwards to inner, which this connection owns.
    explicit ForwardingConnection(std::unique_ptr<Connection> inner);
    // Forwards to inner, which the caller keeps alive for the life of this connection.
    explicit ForwardingConnection(Connection& inner);

    bool connected() const override;
    void close() override;
    void execute(const std::string& sql) override;
    std::unique_ptr<Query> query(const std::string& sql) override;
    void beginTransaction() override;
    void beginReadOnlyTransaction() override;
    void commit() override;
    void rollback() override;
    bool inTransaction() const override;
    std::vector<std::string> tableNames() override;
    std::vector<std::string> columnNames(const std::string& table) override;
    std::vector<ForeignKey> foreignKeysOf(const std::string& table) override;
    std::vector<ForeignKey> foreignKeysTo(const std::string& table) override;
    std::int64_t writeBlob(const std::string& table, const std::string& blobColumn,
                           const std::string& keyColumn, const std::string& keyValue,
                           std::istream& data) override;
    // A wrapper that changes writeBlob changes this as well: the inner connection's writer
    // writes past the wrapper.
    std::unique_ptr<BlobWriter> blobWriter(const std::string& table, const std::string& blobColumn,
                                           const std::string& keyColumn) override;
    void beginBulkWrites() override;
    void endBulkWrites() override;

protected:
    Connection& inner() const { return *inner_; }

private:
    std::unique_ptr<Connection> owned_;
    Connection* inner_;
};

} // namespace platform::db

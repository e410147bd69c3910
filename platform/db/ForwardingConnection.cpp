/*
 * Wraps one Connection and passes each call to it unchanged, so that a subclass overrides only the
 * calls it alters and reaches the wrapped connection through inner(). The wrapped connection is
 * either owned, kept in owned_ and destroyed with the wrapper, or borrowed by reference. In both
 * cases inner_ points at it, and every forward goes through inner_, never through owned_.
 */
#include "platform/db/ForwardingConnection.h"

namespace platform::db {

// owned_ is declared before inner_, so it is filled first and inner_ then takes the pointer it
// holds. Reordering those two fields would make inner_ read owned_ before it holds the connection.
ForwardingConnection::ForwardingConnection(std::unique_ptr<Connection> inner)
    : owned_(std::move(inner)), inner_(owned_.get()) {}

// owned_ stays empty here, so destroying the wrapper leaves the borrowed connection to its caller.
ForwardingConnection::ForwardingConnection(Connection& inner) : inner_(&inner) {}

bool ForwardingConnection::connected() const {
    return inner_->connected();
}

void ForwardingConnection::close() {
    inner_->close();
}

void ForwardingConnection::execute(const std::string& sql) {
    inner_->execute(sql);
}

std::unique_ptr<Query> ForwardingConnection::query(const std::string& sql) {
    return inner_->query(sql);
}

void ForwardingConnection::beginTransaction() {
    inner_->beginTransaction();
}

void ForwardingConnection::beginReadOnlyTransaction() {
    inner_->beginReadOnlyTransaction();
}

void ForwardingConnection::commit() {
    inner_->commit();
}

void ForwardingConnection::rollback() {
    inner_->rollback();
}

bool ForwardingConnection::inTransaction() const {
    return inner_->inTransaction();
}

std::vector<std::string> ForwardingConnection::tableNames() {
    return inner_->tableNames();
}

std::vector<std::string> ForwardingConnection::columnNames(const std::string& table) {
    return inner_->columnNames(table);
}

std::vector<ForeignKey> ForwardingConnection::foreignKeysOf(const std::string& table) {
    return inner_->foreignKeysOf(table);
}

std::vector<ForeignKey> ForwardingConnection::foreignKeysTo(const std::string& table) {
    return inner_->foreignKeysTo(table);
}

std::int64_t ForwardingConnection::writeBlob(const std::string& table,
                                             const std::string& blobColumn,
                                             const std::string& keyColumn,
                                             const std::string& keyValue, std::istream& data) {
    return inner_->writeBlob(table, blobColumn, keyColumn, keyValue, data);
}

std::unique_ptr<BlobWriter> ForwardingConnection::blobWriter(const std::string& table,
                                                             const std::string& blobColumn,
                                                             const std::string& keyColumn) {
    return inner_->blobWriter(table, blobColumn, keyColumn);
}

void ForwardingConnection::beginBulkWrites() {
    inner_->beginBulkWrites();
}

void ForwardingConnection::endBulkWrites() {
    inner_->endBulkWrites();
}

} // namespace platform::db

/*
 * Gives every backend a default Connection::blobWriter: the writer it returns keeps copies of the
 * table, BLOB column and key column names and passes each write straight to the connection's
 * writeBlob, so nothing is prepared once for many rows. A backend that can do better overrides
 * blobWriter.
 */
#include "platform/db/Connection.h"

namespace platform::db {

namespace {

class RowByRowWriter final : public BlobWriter {
public:
    RowByRowWriter(Connection& connection, std::string table, std::string blobColumn,
                   std::string keyColumn)
        : connection_(connection), table_(std::move(table)), blobColumn_(std::move(blobColumn)),
          keyColumn_(std::move(keyColumn)) {}

    std::int64_t write(const std::string& keyValue, std::istream& data) override {
        return connection_.writeBlob(table_, blobColumn_, keyColumn_, keyValue, data);
    }

private:
    // Only a reference: the writer must not outlive the connection it was made from.
    Connection& connection_;
    std::string table_;
    std::string blobColumn_;
    std::string keyColumn_;
};

} // namespace

std::unique_ptr<BlobWriter> Connection::blobWriter(const std::string& table,
                                                   const std::string& blobColumn,
                                                   const std::string& keyColumn) {
    return std::make_unique<RowByRowWriter>(*this, table, blobColumn, keyColumn);
}

} // namespace platform::db

#pragma once

// BLOB values of one column written row by row from streams (FirebirdBlob.cpp). The update of
// each row is the keyed one, "UPDATE table SET blob = ? WHERE key = ?", prepared once. Made
// inside an open transaction, the writer first reads where each row lies (RDB$DB_KEY); a row
// whose key no other row shares, in its text or as the database compares keys, is then updated
// "WHERE RDB$DB_KEY = ? AND key = ?" in that transaction: the same row, without the search of
// the whole table that the keyed update makes for each row in a table without an index on the
// key.

#include "platform/db/Connection.h"
#include "platform/db/firebird/FirebirdHandles.h"

#include <cstdint>
#include <firebird/Interface.h>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform::db::firebird {

class FirebirdConnection;
struct FirebirdContext;

class FirebirdBlobWriter final : public BlobWriter {
public:
    // findRows: read the rows' places when a transaction is open (for many rows; a single write
    // has no use for them).
    FirebirdBlobWriter(FirebirdConnection& connection, std::string table, std::string blobColumn,
                       std::string keyColumn, bool findRows);
    ~FirebirdBlobWriter() override;
    FirebirdBlobWriter(const FirebirdBlobWriter&) = delete;
    FirebirdBlobWriter& operator=(const FirebirdBlobWriter&) = delete;

    std::int64_t write(const std::string& keyValue, std::istream& data) override;

private:
    class KeyedStatement;

    void findRowsOnce();
    // The place of the row with this key, when it may be updated by it in the open transaction.
    const std::string* placeOf(const std::string& keyValue) const;
    KeyedStatement& statement(Status* status, const FirebirdContext& context, bool byPlace);
    // Creates a BLOB from the stream, segment by segment; its id.
    ISC_QUAD storeBlob(Status* status, const FirebirdContext& context, std::istream& data);

    FirebirdConnection& connection_;
    std::string table_;
    std::string blobColumn_;
    std::string keyColumn_;
    // The attachment the statements were prepared on.
    Firebird::IAttachment* preparedOn_ = nullptr;
    std::unique_ptr<KeyedStatement> byKey_;
    std::unique_ptr<KeyedStatement> byPlace_;
    // Key text -> RDB$DB_KEY of its row; empty for a key that must be searched for.
    std::unordered_map<std::string, std::optional<std::string>> places_;
    bool placesKnown_ = false;
    std::uint64_t placesTransaction_ = 0;
    std::vector<char> segment_;
};

} // namespace platform::db::firebird

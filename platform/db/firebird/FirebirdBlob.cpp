// BLOB values written from streams, segment by segment, so that a value of any
// size never sits in memory whole.

#include "platform/db/firebird/FirebirdBlobWriter.h"
#include "platform/db/firebird/FirebirdConnection.h"
#include "platform/db/firebird/FirebirdQuery.h"

#include <cstring>

namespace platform::db::firebird {

namespace {

// The largest segment the client takes in one call is 65535 bytes.
constexpr std::size_t kSegmentSize = 60 * 1024;

} // namespace

// A prepared statement whose last parameter is the key value, sent as text in the connection's
// character set; the engine converts it to the key column's type for the comparison. The
// other parameters keep the types the engine described.
class FirebirdBlobWriter::KeyedStatement {
public:
    KeyedStatement(Status* status, const FirebirdContext& context, const std::string& sql,
                   unsigned parameters)
        : statement_(prepareFirebirdStatement(status, context, context.codec.toDb(sql),
                                              Firebird::IStatement::PREPARE_PREFETCH_METADATA)),
          described_(statement_->getInputMetadata(status)), parameters_(parameters) {
        if (described_->getCount(status) != parameters) {
            throw DbError("the statement does not take " + std::to_string(parameters) +
                          " parameters: " + sql);
        }
    }

    // Makes the message for the key value (in the connection's character set), every
    // parameter not null.
    void bind(Status* status, const FirebirdCodec& codec, const std::string& key) {
        const unsigned keyIndex = parameters_ - 1;
        const Released<Firebird::IMetadataBuilder> builder(described_->getBuilder(status));
        builder->setType(status, keyIndex, SQL_VARYING);
        builder->setCharSet(status, keyIndex, codec.charsetId());
        builder->setLength(status, keyIndex, static_cast<unsigned>(key.empty() ? 1 : key.size()));
        input_.reset(builder->getMetadata(status));
        buffer_.assign(input_->getMessageLength(status), 0);
        for (unsigned i = 0; i < parameters_; ++i) {
            const short notNull = 0;
            std::memcpy(buffer_.data() + input_->getNullOffset(status, i), &notNull,
                        sizeof notNull);
        }
        unsigned char* at = parameter(status, keyIndex);
        const auto length = static_cast<ISC_USHORT>(key.size());
        std::memcpy(at, &length, sizeof length);
        std::memcpy(at + sizeof length, key.data(), key.size());
    }

    unsigned char* parameter(Status* status, unsigned index) {
        return buffer_.data() + input_->getOffset(status, index);
    }
    unsigned length(Status* status, unsigned index) const {
        return described_->getLength(status, index);
    }
    std::int64_t execute(Status* status, Firebird::ITransaction* transaction) {
        statement_->execute(status, transaction, input_.get(), buffer_.data(), nullptr, nullptr);
        return static_cast<std::int64_t>(statement_->getAffectedRecords(status));
    }

private:
    StatementHandle statement_;
    Released<Firebird::IMessageMetadata> described_;
    Released<Firebird::IMessageMetadata> input_;
    unsigned parameters_;
    std::vector<unsigned char> buffer_;
};

FirebirdBlobWriter::FirebirdBlobWriter(FirebirdConnection& connection, std::string table,
                                       std::string blobColumn, std::string keyColumn, bool findRows)
    : connection_(connection), table_(std::move(table)), blobColumn_(std::move(blobColumn)),
      keyColumn_(std::move(keyColumn)) {
    if (findRows && connection_.inTransaction()) {
        findRowsOnce();
    }
}

FirebirdBlobWriter::~FirebirdBlobWriter() = default;

void FirebirdBlobWriter::findRowsOnce() {
    // Each row's place, and how many rows hold a key equal to its key as the database compares
    // them (trailing blanks, the column's collation).
    std::unique_ptr<Query> rows;
    try {
        rows = connection_.query("SELECT " + keyColumn_ +
                                 ", RDB$DB_KEY, COUNT(*) OVER (PARTITION BY " + keyColumn_ +
                                 ") FROM " + table_ + " WHERE " + keyColumn_ + " IS NOT NULL");
    } catch (const DbError&) {
        // A table or key this cannot read (a BLOB key): every row is found by its key.
        return;
    }
    for (; !rows->eof(); rows->next()) {
        const auto [place, added] = places_.try_emplace(rows->text(0), rows->text(1));
        if (!added || rows->text(2) != "1") {
            // Keys of equal text, or equal to another row's key: found by the key alone.
            place->second.reset();
        }
    }
    placesTransaction_ = connection_.transactionSerial_;
    placesKnown_ = true;
}

const std::string* FirebirdBlobWriter::placeOf(const std::string& keyValue) const {
    if (!placesKnown_ || !connection_.inTransaction() ||
        connection_.transactionSerial_ != placesTransaction_) {
        return nullptr;
    }
    const auto found = places_.find(keyValue);
    return found == places_.end() || !found->second ? nullptr : &*found->second;
}

FirebirdBlobWriter::KeyedStatement&
FirebirdBlobWriter::statement(Status* status, const FirebirdContext& context, bool byPlace) {
    if (context.attachment != preparedOn_) {
        // Attached again (bulk writing): the statements of the former attachment are gone.
        byKey_.reset();
        byPlace_.reset();
        preparedOn_ = context.attachment;
    }
    std::unique_ptr<KeyedStatement>& slot = byPlace ? byPlace_ : byKey_;
    if (!slot) {
        const std::string set = "UPDATE " + table_ + " SET " + blobColumn_ + " = ? WHERE ";
        slot = byPlace ? std::make_unique<KeyedStatement>(
                             status, context, set + "RDB$DB_KEY = ? AND " + keyColumn_ + " = ?", 3)
                       : std::make_unique<KeyedStatement>(status, context,
                                                          set + keyColumn_ + " = ?", 2);
    }
    return *slot;
}

ISC_QUAD FirebirdBlobWriter::storeBlob(Status* status, const FirebirdContext& context,
                                       std::istream& data) {
    ISC_QUAD id{};
    BlobHandle blob(context.master,
                    context.attachment->createBlob(status, context.transaction, &id, 0, nullptr));
    segment_.resize(kSegmentSize);
    for (;;) {
        data.read(segment_.data(), static_cast<std::streamsize>(segment_.size()));
        const auto got = static_cast<unsigned>(data.gcount());
        if (got == 0) {
            break;
        }
        blob->putSegment(status, got, segment_.data());
    }
    if (data.bad()) {
        throw DbError("the BLOB value for " + table_ + "." + blobColumn_ +
                      " could not be read from its source");
    }
    blob.finish(status, CloseBlob{});
    return id;
}

std::int64_t FirebirdBlobWriter::write(const std::string& keyValue, std::istream& data) {
    return connection_.inTransactionScope([&](Status* status, Firebird::ITransaction* transaction) {
        const FirebirdContext context = connection_.context(transaction);
        const std::string key = context.codec.toDb(keyValue);
        // A row whose key no other row shares is updated by its place, not by a search of the
        // whole table for its key: the update is the keyed one all the same.
        const std::string* place = placeOf(keyValue);
        KeyedStatement* update = nullptr;
        if (place != nullptr) {
            try {
                update = &statement(status, context, true);
            } catch (const Firebird::FbException&) {
                // A table whose rows have no place of their own (a view the engine refuses to
                // update by one): found by the key from now on.
                placesKnown_ = false;
            }
            if (update != nullptr && update->length(status, 1) != place->size()) {
                update = nullptr;
            }
        }
        if (update == nullptr) {
            place = nullptr;
            update = &statement(status, context, false);
        }
        update->bind(status, context.codec, key);
        if (place != nullptr) {
            std::memcpy(update->parameter(status, 1), place->data(), place->size());
        }
        const ISC_QUAD id = storeBlob(status, context, data);
        std::memcpy(update->parameter(status, 0), &id, sizeof id);
        return update->execute(status, transaction);
    });
}

std::int64_t FirebirdConnection::writeBlob(const std::string& table, const std::string& blobColumn,
                                           const std::string& keyColumn,
                                           const std::string& keyValue, std::istream& data) {
    return FirebirdBlobWriter(*this, table, blobColumn, keyColumn, false).write(keyValue, data);
}

std::unique_ptr<BlobWriter> FirebirdConnection::blobWriter(const std::string& table,
                                                           const std::string& blobColumn,
                                                           const std::string& keyColumn) {
    requireConnected();
    return std::make_unique<FirebirdBlobWriter>(*this, table, blobColumn, keyColumn, true);
}

} // namespace platform::db::firebird

/*
 * Turns Firebird statements into rows of text. prepareFirebirdStatement prepares the bytes in the
 * context's transaction. readFirebirdQuery then reads the output metadata into a RowReader,
 * fetches each row into one message buffer that the reader decodes after every fetch, and returns
 * the rows as a BufferedQuery. runFirebirdStatement runs a statement for its effect and reports
 * which transaction is left open. The handles end the engine's statement, cursor and BLOB objects
 * on every path out, and any failed call throws through the Status wrapper.
 */
#include "platform/db/firebird/FirebirdQuery.h"

#include "platform/db/BufferedQuery.h"
#include "platform/db/Values.h"
#include "platform/db/firebird/FirebirdStatementText.h"

#include <cstring>
#include <vector>

namespace platform::db::firebird {

namespace {

// Copies the bytes instead of casting the pointer, because an offset in the message buffer need
// not be aligned for T; memcpy reads any alignment without undefined behaviour.
template <class T> T load(const unsigned char* at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

class RowReader {
public:
    RowReader(Status* status, const FirebirdContext& context, Firebird::IMessageMetadata* meta)
        : status_(status), context_(context) {
        const unsigned count = meta->getCount(status);
        for (unsigned i = 0; i < count; ++i) {
            Field f;
            // Clearing the low bit drops the flag that marks a nullable column, so a nullable
            // VARCHAR (SQL_VARYING + 1) compares equal to SQL_VARYING in the switch below;
            // nullness is read from nullOffset instead.
            f.type = meta->getType(status, i) & ~1U;
            f.scale = meta->getScale(status, i);
            f.subType = meta->getSubType(status, i);
            f.charSet = meta->getCharSet(status, i);
            f.length = meta->getLength(status, i);
            f.offset = meta->getOffset(status, i);
            f.nullOffset = meta->getNullOffset(status, i);
            fields_.push_back(f);

            ColumnInfo info;
            // An aliased column is named by its alias; when the metadata gives no alias, the field
            // name is used.
            std::string name = meta->getAlias(status, i);
            if (name.empty()) {
                name = meta->getField(status, i);
            }
            info.name = context.codec.fromDb(name);
            info.kind = firebirdColumnKind(f.type, f.scale, f.subType);
            columns_.push_back(std::move(info));
        }
    }

    std::vector<ColumnInfo> columns() const { return columns_; }

    // The buffer must hold a message just filled by a fetch or an execute with this same metadata,
    // since each offset and null offset points into that layout.
    Row read(const unsigned char* buffer) const {
        Row row;
        row.reserve(fields_.size());
        for (const Field& f : fields_) {
            row.push_back(cell(f, buffer));
        }
        return row;
    }

private:
    struct Field {
        unsigned type = 0;
        int scale = 0;
        int subType = 0;
        unsigned charSet = 0;
        unsigned length = 0;
        unsigned offset = 0;
        unsigned nullOffset = 0;
    };

    // Character set 1 is OCTETS: bytes, not text.
    std::string characters(const Field& f, const unsigned char* at, std::size_t size) const {
        const std::string_view bytes(reinterpret_cast<const char*>(at), size);
        return f.charSet == 1 ? std::string(bytes) : context_.codec.fromDb(bytes);
    }

    Cell cell(const Field& f, const unsigned char* buffer) const {
        Cell c;
        // The null indicator is a short at nullOffset, and any nonzero value means NULL. An
        // SQL_NULL column carries no value at all. Either way the cell is returned as it was
        // constructed, before null is set to false.
        if (f.type == SQL_NULL || load<short>(buffer + f.nullOffset) != 0) {
            return c;
        }
        c.null = false;
        const unsigned char* at = buffer + f.offset;
        Firebird::IUtil* util = context_.master->getUtilInterface();
        switch (f.type) {
        case SQL_TEXT:
            // A CHAR value fills its whole declared length, so the trailing blanks the engine pads
            // it with stay in the text.
            c.text = characters(f, at, f.length);
            break;
        case SQL_VARYING:
            // A VARCHAR starts with a 16-bit length and its bytes follow: 'abc' is stored as 3,
            // then a, b, c, from at + 2.
            c.text = characters(f, at + sizeof(ISC_USHORT), load<ISC_USHORT>(at));
            break;
        case SQL_SHORT:
            // A NUMERIC or DECIMAL is stored as a scaled integer (12345 with scale -2 stands for
            // 123.45), so the integer goes to formatScaled together with its scale.
            c.text = formatScaled(load<ISC_SHORT>(at), f.scale);
            break;
        case SQL_LONG:
            c.text = formatScaled(load<ISC_LONG>(at), f.scale);
            break;
        case SQL_INT64:
            c.text = formatScaled(load<ISC_INT64>(at), f.scale);
            break;
        case SQL_FLOAT:
            c.text = formatFloat(load<float>(at));
            break;
        case SQL_DOUBLE:
        case SQL_D_FLOAT:
            c.text = formatDouble(load<double>(at));
            break;
        case SQL_BOOLEAN:
            c.text = load<FB_BOOLEAN>(at) != FB_FALSE ? "TRUE" : "FALSE";
            break;
        case SQL_TYPE_DATE: {
            unsigned y = 0, m = 0, d = 0;
            util->decodeDate(load<ISC_DATE>(at), &y, &m, &d);
            c.text = formatDate(y, m, d);
            break;
        }
        case SQL_TYPE_TIME: {
            unsigned h = 0, mi = 0, s = 0, frac = 0;
            util->decodeTime(load<ISC_TIME>(at), &h, &mi, &s, &frac);
            // The fraction of a second is decoded but not rendered, so the text stops at whole
            // seconds.
            c.text = formatTime(h, mi, s);
            break;
        }
        case SQL_TIMESTAMP: {
            const auto stamp = load<ISC_TIMESTAMP>(at);
            unsigned y = 0, m = 0, d = 0, h = 0, mi = 0, s = 0, frac = 0;
            util->decodeDate(stamp.timestamp_date, &y, &m, &d);
            util->decodeTime(stamp.timestamp_time, &h, &mi, &s, &frac);
            c.text = formatDate(y, m, d) + " " + formatTime(h, mi, s);
            break;
        }
        case SQL_BLOB: {
            std::string bytes;
            // The column holds only the BLOB's id. The content is read through a separate BLOB
            // opened on the same attachment and transaction, while the cursor is still open. Only
            // the text subtype is converted from the connection's character set; any other subtype
            // keeps its raw bytes.
            readFirebirdBlob(status_, context_, load<ISC_QUAD>(at),
                             [&bytes](std::string_view piece) { bytes.append(piece); });
            c.text = f.subType == isc_blob_text ? context_.codec.fromDb(bytes) : std::move(bytes);
            break;
        }
        default:
            // Arrays and types this layer does not render: the value is there but has no text.
            break;
        }
        return c;
    }

    Status* status_;
    const FirebirdContext& context_;
    std::vector<Field> fields_;
    std::vector<ColumnInfo> columns_;
};

} // namespace

// Opens the BLOB by its id in the context's transaction and passes each segment to sink as it
// arrives. If the sink or a read throws, the handle cancels the BLOB on the way out.
void readFirebirdBlob(Status* status, const FirebirdContext& context, ISC_QUAD id,
                      const std::function<void(std::string_view)>& sink) {
    BlobHandle blob(context.master,
                    context.attachment->openBlob(status, context.transaction, &id, 0, nullptr));
    // A segment length is 16 bits wide: a larger buffer would be taken as a smaller one.
    std::vector<char> buffer(60 * 1024);
    for (;;) {
        unsigned got = 0;
        const int result =
            blob->getSegment(status, static_cast<unsigned>(buffer.size()), buffer.data(), &got);
        // Both RESULT_OK and RESULT_SEGMENT (a segment larger than the buffer, handed over in
        // parts) carry data for the sink. Only RESULT_NO_DATA ends the loop.
        if (result == Firebird::IStatus::RESULT_NO_DATA) {
            break;
        }
        sink(std::string_view(buffer.data(), got));
    }
    // On the normal path the BLOB is closed rather than cancelled, so that a failure of the close
    // throws.
    blob.finish(status, CloseBlob{});
}

// SQL_DIALECT_V6 is dialect 3. PREPARE_PREFETCH_METADATA in flags has the output metadata come
// back with the prepare. The handle frees the engine's statement when it goes away.
StatementHandle prepareFirebirdStatement(Status* status, const FirebirdContext& context,
                                         const std::string& bytes, unsigned flags) {
    return StatementHandle(context.master,
                           context.attachment->prepare(status, context.transaction,
                                                       static_cast<unsigned>(bytes.size()),
                                                       bytes.data(), SQL_DIALECT_V6, flags));
}

namespace {

// Fetches every row of a statement that yields a result set, handing each to row.
template <class OnRow>
void fetchAll(Status* status, const FirebirdContext& context, const StatementHandle& statement,
              Firebird::IMessageMetadata* meta, unsigned char* buffer, OnRow&& row) {
    // No input message is given. Each fetch writes one row into buffer over the previous one, so
    // row() has to take what it needs before the next fetch.
    CursorHandle cursor(context.master, statement->openCursor(status, context.transaction, nullptr,
                                                              nullptr, meta, 0));
    // The loop ends on RESULT_NO_DATA, and finish then closes the cursor. If row() or a fetch
    // throws, the CursorHandle closes the cursor quietly instead.
    while (cursor->fetchNext(status, buffer) == Firebird::IStatus::RESULT_OK) {
        row();
    }
    cursor.finish(status);
}

// Only SELECT and SELECT FOR UPDATE open a cursor. An EXECUTE PROCEDURE with outputs returns its
// one row through execute.
bool yieldsResultSet(unsigned type) {
    return type == isc_info_sql_stmt_select || type == isc_info_sql_stmt_select_for_upd;
}

} // namespace

Firebird::ITransaction* runFirebirdStatement(Status* status, const FirebirdContext& context,
                                             const std::string& bytes) {
    // What IAttachment::execute returns is the transaction left open after the statement, so it is
    // passed straight back.
    if (yieldsNoResult(bytes)) {
        // One call: the engine prepares, runs and frees the statement itself.
        return context.attachment->execute(status, context.transaction,
                                           static_cast<unsigned>(bytes.size()), bytes.data(),
                                           SQL_DIALECT_V6, nullptr, nullptr, nullptr, nullptr);
    }
    // The statement is prepared first to learn its type. The engine's statement is freed when this
    // function returns, whichever branch returns.
    const StatementHandle statement = prepareFirebirdStatement(status, context, bytes, 0);
    const unsigned type = statement->getType(status);
    // A statement of these types is not run through the prepared handle. It is re-sent as one
    // execute call, so that the client itself starts or ends the transaction and returns the one
    // that remains.
    if (type == isc_info_sql_stmt_start_trans || type == isc_info_sql_stmt_commit ||
        type == isc_info_sql_stmt_rollback) {
        // The client itself takes care of statements that end or start a transaction.
        return context.attachment->execute(status, context.transaction,
                                           static_cast<unsigned>(bytes.size()), bytes.data(),
                                           SQL_DIALECT_V6, nullptr, nullptr, nullptr, nullptr);
    }
    const Released<Firebird::IMessageMetadata> meta(statement->getOutputMetadata(status));
    std::vector<unsigned char> buffer(meta->getMessageLength(status));
    if (yieldsResultSet(type)) {
        // The rows are fetched to the end and dropped by the empty callback, because a selectable
        // procedure does its work only as its rows are fetched.
        fetchAll(status, context, statement, meta.get(), buffer.data(), [] {});
    } else if (meta->getCount(status) > 0) {
        statement->execute(status, context.transaction, nullptr, nullptr, meta.get(),
                           buffer.data());
    } else {
        statement->execute(status, context.transaction, nullptr, nullptr, nullptr, nullptr);
    }
    // Statements of the other types leave the given transaction as it was.
    return context.transaction;
}

std::unique_ptr<Query> readFirebirdQuery(Status* status, const FirebirdContext& context,
                                         const std::string& sql) {
    // The UTF-8 text is converted into the connection's character set before it is prepared.
    const StatementHandle statement = prepareFirebirdStatement(
        status, context, context.codec.toDb(sql), Firebird::IStatement::PREPARE_PREFETCH_METADATA);
    const Released<Firebird::IMessageMetadata> meta(statement->getOutputMetadata(status));
    // The reader keeps references to status and context, so it is used only inside this call.
    const RowReader reader(status, context, meta.get());
    std::vector<unsigned char> buffer(meta->getMessageLength(status));
    std::vector<Row> rows;

    const unsigned type = statement->getType(status);
    if (yieldsResultSet(type)) {
        // Each row is decoded right after its fetch, while buffer still holds it.
        fetchAll(status, context, statement, meta.get(), buffer.data(),
                 [&] { rows.push_back(reader.read(buffer.data())); });
        return std::make_unique<BufferedQuery>(sql, reader.columns(), std::move(rows));
    }
    if (meta->getCount(status) > 0) {
        statement->execute(status, context.transaction, nullptr, nullptr, meta.get(),
                           buffer.data());
        // A statement with outputs but no cursor gives exactly one row, read from the buffer that
        // execute filled.
        rows.push_back(reader.read(buffer.data()));
        return std::make_unique<BufferedQuery>(sql, reader.columns(), std::move(rows));
    }
    // With no outputs the statement only runs, and the query has neither columns nor rows.
    statement->execute(status, context.transaction, nullptr, nullptr, nullptr, nullptr);
    return std::make_unique<BufferedQuery>(sql, std::vector<ColumnInfo>{}, std::vector<Row>{});
}

} // namespace platform::db::firebird

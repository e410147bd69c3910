/*
 * Moves BLOB content from data files under ProgramFolder + "Data/" into database columns after a
 * script file's statements have run. collectBlobDescriptions turns a group's attributes into
 * descriptors in Engine::BlobDescrList. FillBlobFields then hands each descriptor to BlobFilling,
 * which streams every keyed row's .lob file through a BlobWriter and then drops the key column.
 * Failures are logged against the script path, and some of them clear the caller's result flag;
 * lost connections are rethrown. On Firebird the work runs inside a transaction, optionally in
 * bulk-write mode, and ends with a commit.
 */
#include "update/engine/BlobFields.h"

#include "platform/os/Os.h"
#include "platform/text/Text.h"
#include "update/engine/RunDialect.h"
#include "update/run/RunLog.h"

#include <fstream>

namespace update::engine {

namespace {

using platform::db::Connection;
using platform::db::DbError;
using run::RunContext;
using run::WriteLogEntry;

// A data file that exists but cannot be read.
class DataFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Fills one descriptor at a time. It holds the engine, the script path for log entries and the
// caller's result flag by reference. The dialect is fixed once, when the object is built.
class BlobFilling {
public:
    BlobFilling(Engine& engine, const std::string& scriptPath, bool& result)
        : engine_(engine), context_(engine.context), path_(scriptPath), result_(result),
          dialect_(runDialect(engine.context)) {}

    // Reads every non-null key of the table, fills each row's BLOB, then drops the key column. An
    // exception other than a lost connection is logged with the last key tried and ends only this
    // descriptor, so FillBlobFields goes on with the next one. That catch does not clear result.
    void fill(const TBlobDescr& d) {
        try {
            Connection& connection = runConnection(context_);
            const std::string select = "SELECT " + d.GuidField + " FROM " + d.TableName +
                                       " WHERE " + d.GuidField + " IS NOT NULL";
            // Firebird needs an open transaction for the select and the BLOB writes. A transaction
            // that earlier statements left open is reused.
            if (dialect_ == Dialect::Firebird && !connection.inTransaction()) {
                connection.beginTransaction();
            }
            // The select is kept in the engine's query-text slot for the dialect. The Firebird
            // slot is only set for the drop.
            if (dialect_ == Dialect::Oracle) {
                engine_.queryTexts.oraQ = select;
            } else if (dialect_ == Dialect::MsSql) {
                engine_.queryTexts.qCX = select;
            }
            {
                const auto rows = connection.query(select);
                // Released before the drop: it holds the table in use.
                const auto writer = connection.blobWriter(d.TableName, d.BlobField, d.GuidField);
                for (; !rows->eof(); rows->next()) {
                    fillRow(connection, *writer, d, rows->text(0));
                    // Lets the host handle its messages between rows during a long relocation.
                    context_.host.processMessages();
                }
            }
            dropKey(connection, d);
        } catch (const platform::db::ConnectionLost&) {
            throw; // a lost connection aborts the update, it is no failed row
        } catch (const std::exception& error) {
            WriteLogEntry(context_, path_,
                          "Не могу вставить данные в поле " + d.BlobField + " таблицы " +
                              d.TableName + " по идентификатору " +
                              platform::text::sqlLiteral(engine_.lastBlobId.value_or("")) +
                              " из поля " + d.GuidField + "\r\n" + error.what());
        }
    }

private:
    // A key that holds a path delimiter, or whose file is absent, fails the script but lets the
    // loop go on. An unreadable or partly read file throws DataFileError, which ends the
    // descriptor through fill's catch. A write error is rethrown on Oracle or once the connection
    // is gone; otherwise it is logged for that row and the loop goes on.
    void fillRow(Connection& connection, platform::db::BlobWriter& writer, const TBlobDescr& d,
                 const std::string& id) {
        // Set before anything can throw, so fill's log entry names the key being processed.
        engine_.lastBlobId = id;
        const std::string file = blobDataPath(context_, id);
        if (!namesDataFile(id) || !platform::os::fileExists(file)) {
            result_ = false;
            WriteLogEntry(context_, path_,
                          "Не найден файл " + context_.UpdaterState.ProgramFolder + "Data/" + id +
                              ".lob с данными из BLOB-поля");
            return;
        }
        std::ifstream data(file, std::ios::binary);
        if (!data) {
            throw DataFileError("the data file " + file + " cannot be read");
        }
        try {
            writer.write(id, data);
        } catch (const DbError& error) {
            if (dialect_ == Dialect::Oracle || !connection.connected()) {
                throw;
            }
            result_ = false;
            WriteLogEntry(context_, path_,
                          "Ошибка заполнения BLOB-поля с идентификатором " + id + " в таблице " +
                              d.TableName + "\r\n" + error.what());
            return;
        }
        // Checked after the write, because a read error on the stream only shows once the writer
        // has consumed the file.
        if (data.bad()) {
            throw DataFileError("the data file " + file + " could not be read to its end");
        }
    }

    // Firebird uses ALTER TABLE T DROP F and the others use DROP COLUMN; for table DOCS with key
    // GUID1, MS SQL gets "ALTER TABLE DOCS DROP COLUMN GUID1". A failed drop fails the script only
    // on Firebird; on the other dialects it is only logged.
    void dropKey(Connection& connection, const TBlobDescr& d) {
        const bool firebird = dialect_ == Dialect::Firebird;
        const std::string drop =
            "ALTER TABLE " + d.TableName + (firebird ? " DROP " : " DROP COLUMN ") + d.GuidField;
        try {
            if (firebird) {
                engine_.queryTexts.fibQ = drop;
                executeCommitting(connection, drop);
            } else {
                (dialect_ == Dialect::Oracle ? engine_.queryTexts.oraQ : engine_.queryTexts.qCX) =
                    drop;
                connection.execute(drop);
            }
        } catch (const platform::db::ConnectionLost&) {
            throw;
        } catch (const DbError& error) {
            if (firebird) {
                result_ = false;
            }
            WriteLogEntry(context_, path_,
                          std::string("Ошибка при удалении BLOB-полей\r\n") + error.what() +
                              "\r\n" + drop);
        }
        if (firebird && connection.inTransaction()) {
            try {
                connection.commit();
            } catch (const DbError&) {
                // As after every drop: the next statement or the end of the file commits.
            }
        }
    }

    Engine& engine_;
    RunContext& context_;
    // Refers to FillBlobFields' scriptPath, so a BlobFilling must not outlive that call.
    const std::string& path_;
    bool& result_;
    Dialect dialect_;
};

// The data files are written in few transactions (one per descriptor): the database need not
// wait for the disk on each page of them, only once at the end (Connection::beginBulkWrites).
// Nothing is changed when statements left a transaction open, or when the database cannot do
// it; the relocation then runs as it would without.
bool beginBulkWrites(Engine& engine) {
    // With no descriptors nothing is written, so bulk mode is not entered and FillBlobFields has
    // nothing to end.
    if (engine.BlobDescrList.empty()) {
        return false;
    }
    try {
        Connection& connection = runConnection(engine.context);
        if (connection.inTransaction()) {
            return false;
        }
        // events is optional. A listener hears bulkWritesStarting only on this path, and
        // bulkWritesEnded only when this function returned true.
        if (engine.context.events != nullptr) {
            engine.context.events->bulkWritesStarting(connection);
        }
        connection.beginBulkWrites();
        return true;
    } catch (const DbError&) {
        return false;
    }
}

} // namespace

// The suffix is up to 10 characters after the 11-character prefix "BLOB_FIELD_": attribute
// BLOB_FIELD_2 gives "2", which reads BLOB_FIELD_2 and GUID_FIELD_2. Every descriptor of the group
// takes the same TABLE_NAME.
void collectBlobDescriptions(Engine& engine, const platform::xml::Element& group) {
    for (const auto& [name, value] : group.attributes()) {
        if (platform::text::asciiUpper(name).find("BLOB_FIELD") == std::string::npos) {
            continue;
        }
        const std::string suffix = name.size() > 11 ? name.substr(11, 10) : std::string();
        engine.BlobDescrList.push_back({group.attribute("TABLE_NAME"),
                                        group.attribute("BLOB_FIELD_" + suffix),
                                        group.attribute("GUID_FIELD_" + suffix)});
    }
}

bool namesDataFile(const std::string& id) {
    // The explicit length 3 keeps the NUL character in the set, since a plain literal would end
    // before it. Keys holding '/', '\\' or an embedded NUL are therefore rejected.
    return id.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

std::string blobDataPath(const RunContext& context, const std::string& id) {
    return context.UpdaterState.ProgramFolder + "Data/" + id + ".lob";
}

void FillBlobFields(Engine& engine, const std::string& scriptPath, bool& result) {
    RunContext& context = engine.context;
    context.host.setStatusCaption("заполнение BLOB-полей");
    context.host.processMessages();
    const bool firebird = runDialect(context) == Dialect::Firebird;
    // Short-circuit evaluation means beginBulkWrites is only tried on Firebird.
    const bool bulk = firebird && beginBulkWrites(engine);
    BlobFilling filling(engine, scriptPath, result);
    for (const TBlobDescr& d : engine.BlobDescrList) {
        filling.fill(d);
    }
    if (firebird && !engine.BlobDescrList.empty()) {
        // A descriptor that ended early leaves its rows in the open transaction; they are
        // kept, not rolled back when the connection closes. Bulk writing ends with them on the
        // disk.
        try {
            Connection& connection = runConnection(context);
            if (connection.inTransaction()) {
                connection.commit();
            }
            if (bulk) {
                connection.endBulkWrites();
                if (context.events != nullptr) {
                    context.events->bulkWritesEnded();
                }
            }
        } catch (const platform::db::ConnectionLost&) {
            throw;
        } catch (const DbError&) {
            // A failed final commit fails the script; the log entry names the commit step.
            // endBulkWrites is then not reached.
            result = false;
            WriteLogEntry(context, scriptPath, "подтверждение транзакции");
        }
    }
}

} // namespace update::engine

/*
 * Maps the run's database type code to a dialect and handles statements for each dialect.
 * runConnection hands out the run's open connection or throws. The two committing helpers wrap one
 * statement or query in begin-if-needed and commit. queryObjectText picks the engine's stored SQL
 * text for the dialect.
 */
#include "update/engine/RunDialect.h"

#include "update/run/RunConnection.h"

namespace update::engine {

// The comparison is exact and case-sensitive, so "oracle" or "Firebird" fall through to MsSql.
Dialect dialectOf(std::string_view databaseType) {
    if (databaseType == "ORACLE") {
        return Dialect::Oracle;
    }
    if (databaseType == "FIREBIRD" || databaseType == "INTRBASE") {
        return Dialect::Firebird;
    }
    return Dialect::MsSql;
}

Dialect runDialect(const run::RunContext& context) {
    return dialectOf(context.DatabaseType);
}

platform::db::Connection& runConnection(run::RunContext& context) {
    auto& slot = run::runConnectionSlot(context);
    if (!slot || !slot->connected()) {
        throw platform::db::DbError("the database connection is not open");
    }
    return *slot;
}

void executeCommitting(platform::db::Connection& connection, const std::string& sql) {
    if (!connection.inTransaction()) {
        connection.beginTransaction();
    }
    // If execute throws, commit is skipped and the transaction stays open for the next call to
    // reuse.
    connection.execute(sql);
    connection.commit();
}

std::unique_ptr<platform::db::Query> queryCommitting(platform::db::Connection& connection,
                                                     const std::string& sql) {
    if (!connection.inTransaction()) {
        connection.beginTransaction();
    }
    auto rows = connection.query(sql);
    // The commit follows the opening of the query at once, before the caller reads any row.
    connection.commit();
    return rows;
}

std::string& queryObjectText(Engine& engine) {
    switch (runDialect(engine.context)) {
    case Dialect::Oracle:
        return engine.queryTexts.oraQ;
    case Dialect::MsSql:
        return engine.queryTexts.qCX;
    case Dialect::Firebird:
        break;
    }
    return engine.queryTexts.fibQ;
}

} // namespace update::engine
